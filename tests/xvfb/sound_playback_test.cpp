// The window's sound heard through a real sound server: a recording with a
// known tone plays into the test's PulseAudio null sink, whose monitor is
// recorded; the tone's pitch and level follow the volume, and mute and pause
// silence it.

#include "ui/main_fixture.h"

#include "pipelines/renderers/audiorenderer.h"
#include "support/soundserver.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double ToneHz = 1000;
constexpr double ToneStart = 2.0; // seconds into the file

// The amplitude of the ToneHz component of one channel (Goertzel filter over
// whole periods).
double ToneAmplitude(const std::vector<qint16> &pcm, int channels, int channel, size_t from, size_t frames)
{
    const int rate = TSoundServer::Rate;
    frames -= frames % size_t(rate / ToneHz);
    const double w = 2 * std::numbers::pi * ToneHz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = pcm[(from + i) * size_t(channels) + size_t(channel)] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return frames ? 2 * std::sqrt(std::max(0.0, power)) / double(frames) : 0;
}

// The file's sound as FFmpeg decodes it: interleaved 16-bit stereo at the sink's rate.
std::vector<qint16> DecodeSound(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-vn"),
                                       QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("2"),
                                       QStringLiteral("-ar"), QString::number(TSoundServer::Rate), QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QByteArray bytes = p.readAllStandardOutput();
    std::vector<qint16> pcm(size_t(bytes.size() / 2));
    std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

// The tone's frequency in one channel: the sample rate over the median
// distance between upward zero crossings (placed between samples), which a
// short gap in the sound does not move.
double ToneFrequency(const std::vector<qint16> &pcm, int channels, int channel)
{
    const size_t frames = pcm.size() / size_t(channels);
    std::vector<double> crossings, periods;
    for (size_t i = 1; i < frames; ++i) {
        const double a = pcm[(i - 1) * size_t(channels) + size_t(channel)], b = pcm[i * size_t(channels) + size_t(channel)];
        if (a < 0 && b >= 0)
            crossings.push_back(double(i - 1) + (-a) / (b - a));
    }
    for (size_t k = 1; k < crossings.size(); ++k)
        periods.push_back(crossings[k] - crossings[k - 1]);
    if (periods.empty())
        return 0;
    std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(periods.size() / 2), periods.end());
    return TSoundServer::Rate / periods[periods.size() / 2];
}

int Peak(const std::vector<qint16> &pcm)
{
    int peak = 0;
    for (const qint16 v : pcm)
        peak = std::max(peak, std::abs(int(v)));
    return peak;
}

double Decibels(double amplitude, double reference)
{
    return 20 * std::log10(amplitude / reference);
}

// Runs a program that makes a fixture; its error output when it failed.
QString RunMaker(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
    return {};
}

class SoundThroughServer : public TMainWindowTest, public ::testing::WithParamInterface<int> // the DV type
{
protected:
    // A DV recording of `seconds` with a 1 kHz tone on both channels from
    // ToneStart on (silence before): type 2 straight from FFmpeg, type 1
    // converted from it by the program's own "ConvertirDV1".
    QString MakeToneRecording(int type, int seconds)
    {
        const QString type2 = dir.filePath(QStringLiteral("tone.avi"));
        const QString made = RunMaker(QStringLiteral("ffmpeg"),
                                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                       QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=720x576:rate=25"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(ToneHz), QStringLiteral("-af"),
                                       QStringLiteral("volume=enable='lt(t,%1)':volume=0").arg(ToneStart), QStringLiteral("-t"),
                                       QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("dvvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-ac"),
                                       QStringLiteral("2"), type2});
        EXPECT_TRUE(made.isEmpty()) << made.toStdString();
        if (!made.isEmpty() || type == 2)
            return made.isEmpty() ? type2 : QString();
        const QString converted = RunMaker(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                                           {QStringLiteral("ConvertirDV1"), QStringLiteral("--yes"), type2});
        EXPECT_TRUE(converted.isEmpty()) << converted.toStdString();
        return converted.isEmpty() ? dir.filePath(QStringLiteral("tone_type1.avi")) : QString();
    }

    // Waits ms while the window runs, then records the sink for recordMs.
    std::vector<qint16> Hear(int settleMs, int recordMs)
    {
        PumpUntil([] { return false; }, settleMs);
        EXPECT_TRUE(server->SetAllVolumesFull()) << server->error().toStdString();
        std::vector<qint16> heard = server->Record(recordMs);
        EXPECT_FALSE(heard.empty()) << server->error().toStdString();
        return heard;
    }

    TSoundServer *server = nullptr;
};

TEST_P(SoundThroughServer, TheToneIsHeardInTimeAtTheVolumeSetAndMuteAndPauseSilenceIt)
{
    if (!TSoundServer::Installed())
        GTEST_SKIP() << "pulseaudio is not installed (package pulseaudio): the sound is not checked";
    server = TestSoundServer();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->running()) << "the test's sound server: " << server->error().toStdString();

    const int type = GetParam();
    const QString file = MakeToneRecording(type, 14);
    ASSERT_FALSE(file.isEmpty());
    const std::vector<qint16> source = DecodeSound(file);
    ASSERT_GE(source.size(), size_t(TSoundServer::Rate) * 2 * 5);
    // The file's tone, a second after it starts.
    const size_t toneStart = size_t(ToneStart * TSoundServer::Rate);
    ASSERT_LT(ToneAmplitude(source, 2, 0, 0, toneStart), 1) << "the file starts with silence";
    const double fileLevel[2] = {ToneAmplitude(source, 2, 0, toneStart + TSoundServer::Rate, TSoundServer::Rate),
                                 ToneAmplitude(source, 2, 1, toneStart + TSoundServer::Rate, TSoundServer::Rate)};
    ASSERT_GT(fileLevel[0], 1000);
    ASSERT_GT(fileLevel[1], 1000);

    makeForm({file});
    showForm();
    ASSERT_TRUE(PumpUntil([this] { return form->fileList().count() == 1 && playback.shown(); }));
    ASSERT_TRUE(playback.hasAudio());
    auto *volume = act<TIntegerAction>("iaVolume");
    volume->SetValue(10000);
    ASSERT_GE(server->streamCount(), 1) << "no sound stream reached the server";

    // The sound keeps with the picture: the tone is heard when the
    // pipeline's clock (which paces the pictures) reaches ToneStart, no later
    // than the renderer's lag allows (and a little for this measure). The
    // recording starts after play, as the sink plays alone at first: its time
    // on that clock is the position when its first sound came in, less that
    // sound's length.
    act("caPlayPause")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return playback.state() == TPipeline::TState::Running; }, 3000));
    ASSERT_TRUE(playback.framesFormat());
    ASSERT_GT(playback.frameRate(), 0);
    PumpUntil([] { return false; }, int(ToneStart * 500));
    double recordedFrom = -1;
    const std::vector<qint16> start = server->Record(int(ToneStart * 500) + 2000, [&](qint64 frames) {
        recordedFrom = playback.currentPosition() / playback.frameRate() - double(frames) / TSoundServer::Rate;
    });
    ASSERT_GE(recordedFrom, 0) << server->error().toStdString();
    const size_t step = TSoundServer::Rate / 100;
    size_t onset = 0;
    while (onset + step <= start.size() / 2 && ToneAmplitude(start, 2, 0, onset, step) < fileLevel[0] / 2)
        onset += step;
    ASSERT_LT(onset + step, start.size() / 2) << "the tone is not heard";
    ASSERT_GT(onset, 0u) << "the tone was heard before the recording";
    const double late = recordedFrom + double(onset) / TSoundServer::Rate - ToneStart;
    std::printf("type %d: the tone is heard %.3f s after its time\n", type, late);
    EXPECT_GT(late, -0.05);
    EXPECT_LT(late, TAudioRendererElement::MaxLagMs / 1000.0 + 0.05) << "the sound lags the picture";
    ASSERT_TRUE(playback.state() == TPipeline::TState::Running);

    // Each level is the tone's in a stretch recorded after the change has
    // had time to pass the server's buffers: the median of its 20 ms parts,
    // so that a short gap in the sound (the streaming threads late on a busy
    // machine) does not move it.
    const auto expectLevel = [&](const std::vector<qint16> &heard, double expectedDb, double toleranceDb, const char *what) {
        ASSERT_FALSE(heard.empty());
        const size_t frames = heard.size() / 2, part = TSoundServer::Rate / 50;
        for (int channel = 0; channel < 2; ++channel) {
            std::vector<double> parts;
            for (size_t at = 0; at + part <= frames; at += part)
                parts.push_back(Decibels(ToneAmplitude(heard, 2, channel, at, part), fileLevel[channel]));
            ASSERT_FALSE(parts.empty());
            const auto off = std::count_if(parts.begin(), parts.end(), [&](double db) { return std::abs(db - expectedDb) > 1; });
            std::nth_element(parts.begin(), parts.begin() + std::ptrdiff_t(parts.size() / 2), parts.end());
            const double level = parts[parts.size() / 2], hz = ToneFrequency(heard, 2, channel);
            std::printf("type %d, %s, channel %d: %.3f dB, %.2f Hz (%d of %d parts of 20 ms off by more than 1 dB)\n", type, what,
                        channel, level, hz, int(off), int(parts.size()));
            EXPECT_NEAR(level, expectedDb, toleranceDb) << what << ", channel " << channel;
            EXPECT_NEAR(hz, ToneHz, 1.0) << what << ", channel " << channel;
            EXPECT_LE(off * 10, std::ptrdiff_t(parts.size())) << what << ", channel " << channel << ": the sound has gaps";
        }
    };
    // The recording must still be playing when it is heard.
    const auto playing = [this] { return playback.state() == TPipeline::TState::Running; };
    expectLevel(Hear(200, 1000), 0.0, 0.1, "volume 10000");
    ASSERT_TRUE(playing());

    volume->SetValue(5000);
    expectLevel(Hear(500, 1000), -7.52, 0.5, "volume 5000");
    ASSERT_TRUE(playing());

    act<TCheckAction>("caMute")->SetValue(true);
    std::vector<qint16> heard = Hear(500, 500);
    std::printf("type %d, muted: peak %d\n", type, Peak(heard));
    EXPECT_EQ(Peak(heard), 0) << "muted";
    ASSERT_TRUE(playing());

    act<TCheckAction>("caMute")->SetValue(false);
    expectLevel(Hear(500, 500), -7.52, 0.5, "sound on again");
    ASSERT_TRUE(playing());

    act("caPlayPause")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return playback.state() == TPipeline::TState::Paused; }, 3000));
    heard = Hear(500, 500);
    std::printf("type %d, paused: peak %d\n", type, Peak(heard));
    EXPECT_EQ(Peak(heard), 0) << "paused";
}

INSTANTIATE_TEST_SUITE_P(DvTypes, SoundThroughServer, ::testing::Values(1, 2),
                         [](const auto &info) { return "Type" + std::to_string(info.param); });

} // namespace
