// What the commands of tarvex-cli leave behind them: outputs of files of the
// same name in one run, runs that are killed, outputs without a frame, the
// inlay over damaged frames, and the lines that say where each output went.
// The damage is written at chosen bytes of recordings made by tarvex-sample.

#include "clirun.h"

#include "avi/avisampleindex.h"
#include "avi/bytesource.h"
#include "pipelines/dvsegments.h"
#include "support/aviframes.h"
#include "support/ffprobe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace {

// File offsets of the video frames of an AVI file, as our index reads them.
std::vector<qint64> FrameOffsets(const QString &file)
{
    TFileSource source(file);
    TAviSampleIndex index;
    std::vector<qint64> offsets;
    if (index.build(source) && index.videoStream() >= 0)
        for (const TAviSample &s : index.streams()[size_t(index.videoStream())].samples)
            offsets.push_back(s.offset);
    return offsets;
}

bool Damage(const QString &file, const std::function<void(QByteArray &)> &change)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    change(bytes);
    return f.seek(0) && f.resize(0) && f.write(bytes) == bytes.size();
}

// Zeroes the ID bytes of every DIF block of the frame at offset.
void NoBlockIds(QByteArray &bytes, qint64 offset)
{
    for (qint64 block = 0; block < 144000; block += 80)
        for (int b = 0; b < 3; ++b)
            bytes[offset + block + b] = 0;
}

qint64 Packets(const QString &file)
{
    const std::vector<TProbedStream> streams = Probe(file);
    return streams.empty() ? -1 : streams[0].packets;
}

class Outputs : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString make(const QString &name, const QStringList &options)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        return sample(QStringList(options) << file).exitCode == 0 ? file : QString();
    }
    // The hidden files the writing of outputs left in folder.
    QStringList leftovers(const QString &folder) const
    {
        return QDir(folder).entryList({".*.part-*"}, QDir::Files | QDir::Hidden);
    }
};

// Two sources named clip.avi from different folders, one output folder:
// the second output is numbered, whether the run overwrites or not, and
// each file says where its output went.
TEST_F(Outputs, FilesOfTheSameNameNeverWriteOverEachOther)
{
    const QString first = make("a/clip.avi", {"--frames", "10", "--type", "2"});
    const QString second = make("b/clip.avi", {"--frames", "12", "--type", "2"});
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    struct TCase
    {
        const char *command;
        const char *answer;
        const char *output, *numbered;
    };
    const TCase cases[] = {
        {"ConvertirDV1", "--yes", "clip_type1.avi", "clip_type1_1.avi"},
        {"ConvertirDV1", "--no", "clip_type1.avi", "clip_type1_1.avi"},
        {"ExtraireAudio", "--yes", "clip.wav", "clip_1.wav"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.answer);
        const QString out = path("out");
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        const TRun r = cli({c.command, c.answer, "--set", "SameFolder=false", "--set", "DossierSave=" + out, first, second});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QString output = QDir(out).filePath(c.output), numbered = QDir(out).filePath(c.numbered);
        EXPECT_TRUE(r.err.contains(output.toUtf8() + " was written earlier in this run: the output of " + second.toUtf8()
                                   + " is " + numbered.toUtf8()))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains("Output: " + output.toUtf8() + "\n")) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Output: " + numbered.toUtf8() + "\n")) << r.err.constData();
        if (QByteArray(c.command) == "ConvertirDV1") {
            EXPECT_EQ(FrameRows(output).size(), 10u);
            EXPECT_EQ(FrameRows(numbered).size(), 12u);
        } else {
            EXPECT_LT(QFileInfo(output).size(), QFileInfo(numbered).size());
        }
        EXPECT_TRUE(leftovers(out).isEmpty());
    }
}

// A run killed in the middle of a conversion leaves no file under the final
// name (only its hidden stand-in), so the next run, which overwrites nothing,
// converts the file again.
TEST_F(Outputs, KilledRunLeavesNoShortFileUnderTheFinalName)
{
    const QString src = make("long.avi", {"--frames", "1500", "--type", "1"});
    ASSERT_FALSE(src.isEmpty());
    const QString out = path("long_ntsc.avi");
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"ConvertirNTSC", src});
    ASSERT_TRUE(p.waitForStarted());
    const auto written = [&] {
        qint64 size = QFileInfo(out).size();
        for (const QString &name : leftovers(dir.path()))
            size = qMax(size, QFileInfo(path(name)).size());
        return size;
    };
    for (int i = 0; i < 400 && written() < 2000000 && p.state() == QProcess::Running; ++i)
        QThread::msleep(10);
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(60000));
    if (p.exitStatus() == QProcess::NormalExit)
        GTEST_SKIP() << "the conversion ended before it could be killed";
    EXPECT_FALSE(QFileInfo::exists(out)) << "a short file under the final name";

    const TRun again = cli({"ConvertirNTSC", src});
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    // 60 s of PAL as NTSC frames.
    EXPECT_NEAR(double(Packets(out)), 1500 * 30000.0 / 1001.0 / 25.0, 1.0);
}

// An output without a single frame is a failure with its reason: nothing is
// left of it, and a file it would have replaced stays as it was.
TEST_F(Outputs, OutputWithoutAFrameIsAFailureAndReplacesNothing)
{
    struct TCase
    {
        const char *what;
        const char *type;
        const char *command;
        const char *suffix;
        bool cutInFirstFrame; // else every frame loses its DIF block IDs
        const char *reason;
    };
    const TCase cases[] = {
        {"no frame decodes", "2", "ConvertirNTSC", "_ntsc.avi", false, "none of its 10 frames can be decoded"},
        {"no frame decodes", "2", "Incruster", "_in.avi", false, "none of its 10 frames can be inlaid"},
        {"cut in frame 0", "1", "ConvertirNTSC", "_ntsc.avi", true, "its only frame cannot be decoded"},
        {"cut in frame 0", "1", "Incruster", "_in.avi", true, "its only frame is not a whole DV frame"},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", " + c.what);
        const QString name = QStringLiteral("v%1").arg(++n);
        const QString src = make(name + ".avi", {"--frames", "10", "--type", c.type});
        ASSERT_FALSE(src.isEmpty());
        const std::vector<qint64> frames = FrameOffsets(src);
        ASSERT_EQ(frames.size(), 10u);
        ASSERT_TRUE(Damage(src, [&](QByteArray &bytes) {
            if (c.cutInFirstFrame)
                bytes.truncate(frames[0] + 50000);
            else
                for (qint64 offset : frames)
                    NoBlockIds(bytes, offset);
        }));
        const QString out = path(name + QLatin1String(c.suffix));
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier output");
        old.close();
        const TRun r = cli({c.command, "--yes", src});
        EXPECT_EQ(r.exitCode, 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.constData();
        EXPECT_FALSE(r.err.contains("Output:")) << r.err.constData();
        QFile kept(out);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("an earlier output"));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

// The inlay over frames it cannot draw into (a 4:1:1 PAL frame of a DVCPRO
// camera, a frame without DIF block IDs): they go into the output as they
// came, the rest is inlaid, and the file's message counts them.
TEST_F(Outputs, InlayPassesTheFramesItCannotDrawInto)
{
    for (const char *type : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const QString name = QStringLiteral("tape%1").arg(QLatin1String(type));
        const QString src = make(name + ".avi", {"--frames", "10", "--type", type});
        ASSERT_FALSE(src.isEmpty());
        const std::vector<qint64> frames = FrameOffsets(src);
        ASSERT_EQ(frames.size(), 10u);
        ASSERT_TRUE(Damage(src, [&](QByteArray &bytes) {
            bytes[frames[3] + 4] = char(quint8(bytes[frames[3] + 4]) | 1);
            NoBlockIds(bytes, frames[6]);
        }));
        const TRun r = cli({"Incruster", "--yes", src});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QString out = path(name + "_in.avi");
        EXPECT_TRUE(r.err.contains(out.toUtf8() + ": 2 frames could not be inlaid and are copied as they came"))
            << r.err.constData();
        EXPECT_EQ(Packets(out), 10);
        // The video segments of each frame, their DIF block IDs left aside
        // (the frame's packs and sound blocks are the muxer's).
        const std::vector<QByteArray> before = AviVideoFrames(src), after = AviVideoFrames(out);
        ASSERT_EQ(after.size(), 10u);
        for (size_t k = 0; k < after.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(after[k].size(), before[k].size());
            int changed = 0;
            for (int segment = 0; segment < dvseg::SegmentCount(TDvStandard::Pal); ++segment)
                for (qsizetype block = 0; block < dvseg::SegmentSize; block += 80) {
                    const qsizetype at = dvseg::SegmentOffset(TDvStandard::Pal, segment) + block + 3;
                    changed += after[k].mid(at, 77) != before[k].mid(at, 77) ? 1 : 0;
                }
            if (k == 3 || k == 6) {
                EXPECT_EQ(changed, 0);
            } else {
                EXPECT_GT(changed, 0);
            }
        }
    }
}

// Each command that writes a file names it; the overwrite of a datecode
// starts its line with what it does.
TEST_F(Outputs, EachFileSaysWhereItsOutputWent)
{
    const QString src = make("tape.avi", {"--frames", "10", "--type", "2"});
    ASSERT_FALSE(src.isEmpty());
    struct TCase
    {
        QStringList args;
        const char *output;
    };
    const TCase cases[] = {
        {{"IntroduireDatecode", "--param=2010-01-02 03:04:05"}, "tape_datecode.avi"},
        {{"CreerSrt"}, "tape.srt"},
        {{"CreerScnByDate"}, "tape.scn"},
        {{"CreerScnByIntervalle", "--param=1"}, "tape.scn"},
        {{"ExtraireAudio"}, "tape.wav"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = cli(c.args + QStringList{"--yes", src});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Output: " + path(c.output).toUtf8() + "\n")) << r.err.constData();
        EXPECT_TRUE(QFileInfo(path(c.output)).isFile());
    }
    const TRun r = cli({"IntroduireDatecode", "--yes", "--param=2010-01-02 03:04:05", src});
    EXPECT_TRUE(r.err.startsWith("Overwriting a datecode in tape.avi\n")) << r.err.constData();
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

} // namespace
