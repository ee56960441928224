// The inlay in the window: the preview (the playback pipeline's inlay stage)
// and "Inlay in the video" each compose their own lines from the same
// settings, and the text burned into a file is the text the preview shows;
// the inlay sliders of the view follow IncrustX and IncrustY.

#include "main_fixture.h"

#include "commands/commandsettings.h"
#include "framework/settingscatalogue.h"
#include "pipelines/bt601.h"
#include "pipelines/dvvideodecoder.h"
#include "pipelines/dvvideoencoder.h"
#include "support/aviframes.h"
#include "ui/uvueframe.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 720, kHeight = 576;

// A PAL DV type 2 file of a bright, gently textured picture (a white text
// without its outline hardly shows on it), made by ffmpeg; empty without ffmpeg.
QString BrightDvFile(const QTemporaryDir &dir, const QString &name)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return {};
    const QString path = dir.filePath(name);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             "color=c=white:s=720x576:r=25:d=0.4,format=yuv420p,geq=lum='205+25*sin(X/23)*sin(Y/17)':cb=128:cr=128",
             "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.4", "-c:v", "dvvideo", "-pix_fmt", "yuv420p",
             "-c:a", "pcm_s16le", path});
    return p.waitForFinished(60000) && p.exitCode() == 0 ? path : QString();
}

using TLuma = std::vector<quint8>;

// The luma (BT.601, limited range as DV has it) of a picture the preview shows.
TLuma LumaOf(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TLuma y(size_t(rgb.width() * rgb.height()));
    for (int row = 0; row < rgb.height(); ++row) {
        const quint8 *p = rgb.constScanLine(row);
        for (int x = 0; x < rgb.width(); ++x, p += 3)
            y[size_t(row * rgb.width() + x)] = bt601::Luma(p[2], p[1], p[0]);
    }
    return y;
}

// The luma of a DV frame as libavcodec decodes it.
TLuma DecodedLuma(const QByteArray &frame)
{
    TDvVideoDecoder decoder(1);
    if (!decoder.decode(reinterpret_cast<const quint8 *>(frame.constData()), frame.size()))
        return {};
    const TPicture &picture = decoder.picture();
    TLuma y(size_t(picture.width() * picture.height()));
    for (int row = 0; row < picture.height(); ++row)
        std::memcpy(&y[size_t(row * picture.width())], picture.plane(0) + row * picture.stride(0), size_t(picture.width()));
    return y;
}

// The preview picture through the DV codec once (BT.601, 4:2:0 as the PAL
// frames): how far the codec alone takes a picture of that text.
TLuma ThroughTheCodec(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TPicture yuv(kWidth, kHeight, AV_PIX_FMT_YUV420P);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            const quint8 *p = rgb.constScanLine(row) + x * 3;
            yuv.plane(0)[row * yuv.stride(0) + x] = bt601::Luma(p[2], p[1], p[0]);
        }
    for (int row = 0; row < kHeight / 2; ++row)
        for (int x = 0; x < kWidth / 2; ++x) {
            int b = 0, g = 0, r = 0;
            for (int k = 0; k < 4; ++k) {
                const quint8 *p = rgb.constScanLine(row * 2 + k / 2) + (x * 2 + k % 2) * 3;
                r += p[0];
                g += p[1];
                b += p[2];
            }
            yuv.plane(1)[row * yuv.stride(1) + x] = bt601::ChromaU((b + 2) / 4, (g + 2) / 4, (r + 2) / 4);
            yuv.plane(2)[row * yuv.stride(2) + x] = bt601::ChromaV((b + 2) / 4, (g + 2) / 4, (r + 2) / 4);
        }
    TDvVideoEncoder encoder({TDvStandard::Pal, false}, TDvEncodeThreads::Calling);
    return encoder.encode(yuv) ? DecodedLuma(encoder.frame()) : TLuma();
}

// Where the text is: the pixels the lines changed (by more than the
// rounding of the trip through RGB), grown by a few pixels for the edges.
QRect TextBox(const TLuma &withText, const TLuma &picture)
{
    QRect box;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(row * kWidth + x);
            if (std::abs(int(withText[i]) - int(picture[i])) > 12)
                box |= QRect(x, row, 1, 1);
        }
    return box.isEmpty() ? box : box.adjusted(-4, -4, 4, 4) & QRect(0, 0, kWidth, kHeight);
}

double Psnr(const TLuma &a, const TLuma &b, const QRect &box)
{
    double sum = 0;
    for (int row = box.top(); row <= box.bottom(); ++row)
        for (int x = box.left(); x <= box.right(); ++x) {
            const double e = double(a[size_t(row * kWidth + x)]) - double(b[size_t(row * kWidth + x)]);
            sum += e * e;
        }
    const double mse = sum / double(box.width() * box.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class TInlayWindowTest : public TMainWindowTest
{
protected:
    // Lists the files and waits until they are listed.
    void listFiles(const QStringList &paths)
    {
        form->fileList().OpenPaths(paths);
        ASSERT_TRUE(PumpUntil([&] { return !form->fileList().isOpening() && form->fileList().count() >= paths.size(); }));
    }
    int row(const QString &path) const
    {
        for (int i = 0; i < form->fileList().count(); ++i)
            if (form->fileList().record(i)->fullPath() == QFileInfo(path).absoluteFilePath())
                return i;
        return -1;
    }
    // The file becomes the one the window shows, and only it is selected.
    void showAndSelect(const QString &shown, const QString &selected)
    {
        form->fileList().SelectAll(false);
        form->fileList().SetActive(row(shown));
        form->fileList().SelectAll(false);
        form->fileList().setSelected(row(selected), true);
        ASSERT_TRUE(PumpUntil([&] { return playback.path() == QFileInfo(shown).absoluteFilePath() && playback.shown(); }));
    }
    // The preview's picture of the first frame once its first line is `line1`.
    QImage preview(const QString &line1)
    {
        playback.SeekAndShow(0);
        EXPECT_TRUE(PumpUntil([&] { return playback.superposer().line1() == line1; }, 5000))
            << playback.superposer().line1().toStdString() << " instead of " << line1.toStdString();
        PumpUntil([] { return false; }, 300); // the renderer has the picture the stage made
        return playback.currentPicture();
    }
    void set(const char *action, const settings::TValue &value)
    {
        if (auto *a = act<TIntegerAction>(action); a && std::holds_alternative<qint32>(value))
            a->SetValue(std::get<qint32>(value));
    }
    void setText(const char *action, const QString &value)
    {
        if (auto *a = act<TWidestringAction>(action))
            a->SetValue(value);
    }
    // "Inlay in the video" over the selected file; its output.
    QString inlay(const QString &source)
    {
        const QString out = QFileInfo(source).absolutePath() + '/' + QFileInfo(source).completeBaseName() + "_in.avi";
        QFile::remove(out);
        act<TNopeAction>("ccIncruster")->Execute();
        EXPECT_TRUE(PumpUntil([this] { return !form->ce().isRunning(); }, 60000));
        return out;
    }
    // The burned first frame against the preview of the same frame, over the
    // text: at least as close as the codec alone brings the preview, less
    // 3 dB for the burned picture's second generation (the source frame was
    // DV already) and the text blended into 4:2:0 YUV rather than RGB.
    void expectBurnedAsPreviewed(const QString &source, const QString &out, const QImage &shown)
    {
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        const std::vector<QByteArray> sourceFrames = AviVideoFrames(source), burnedFrames = AviVideoFrames(out);
        ASSERT_FALSE(sourceFrames.empty());
        ASSERT_EQ(burnedFrames.size(), sourceFrames.size());
        const TLuma previewed = LumaOf(shown), picture = DecodedLuma(sourceFrames[0]), burned = DecodedLuma(burnedFrames[0]);
        const TLuma coded = ThroughTheCodec(shown);
        ASSERT_EQ(burned.size(), previewed.size());
        ASSERT_EQ(coded.size(), previewed.size());
        const QRect box = TextBox(previewed, picture);
        ASSERT_FALSE(box.isEmpty()) << "the preview shows the text";
        const double codec = Psnr(coded, previewed, box), got = Psnr(burned, previewed, box);
        EXPECT_GE(got, codec - 3.0) << "burned " << got << " dB, the codec alone " << codec << " dB over "
                                     << box.width() << "x" << box.height() << " at " << box.x() << "," << box.y();
    }
};

// What the preview shows is its own: a run of "Inlay in the video" over
// another file prepares that file's lines without touching the preview's,
// and the preview follows WhatIncrust and IncrustPerso1 at once.
TEST_F(TInlayWindowTest, PreviewAndInlayRunEachShowTheirOwnLines)
{
    const QString a = BrightDvFile(dir, QStringLiteral("a.avi")), b = BrightDvFile(dir, QStringLiteral("b.avi"));
    if (a.isEmpty() || b.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed";
    showForm();
    listFiles({a, b});
    act<TCheckAction>("caAfficherIncrustation")->SetValue(true);
    set("iaWhatIncrust", qint32(2));
    setText("waPerso1", QStringLiteral("Tape %F"));
    setText("waperso2", QStringLiteral("%F%E"));
    showAndSelect(b, a);
    EXPECT_EQ(playback.superposer().line2().isEmpty(), false);
    preview(QStringLiteral("Tape b"));
    EXPECT_EQ(playback.superposer().line2(), QStringLiteral("b.avi"));

    const QString out = inlay(a);
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(playback.path(), QFileInfo(b).absoluteFilePath());
    playback.RefreshPicture();
    preview(QStringLiteral("Tape b")); // not the lines the run made for a
    EXPECT_EQ(playback.textSettings().template2, QStringLiteral("b.avi"));

    // The run drew a's lines: those of the preview of a.
    showAndSelect(a, a);
    expectBurnedAsPreviewed(a, out, preview(QStringLiteral("Tape a")));

    // The preview follows the settings as they change.
    setText("waPerso1", QStringLiteral("Reel %F"));
    preview(QStringLiteral("Reel a"));
    set("iaWhatIncrust", qint32(1));
    EXPECT_EQ(playback.textSettings().template2, QStringLiteral("%T"));
    preview(QString());
    set("iaWhatIncrust", qint32(2));
    preview(QStringLiteral("Reel a"));
}

struct TInlayCase
{
    const char *font;
    int size;
    int align;
    int border;
};

// For the same settings the burned text is the previewed one: two fonts,
// the alignments, outlines of several widths (and none).
TEST_F(TInlayWindowTest, BurnedTextEqualsThePreview)
{
    const QString tape = BrightDvFile(dir, QStringLiteral("bright.avi"));
    if (tape.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed";
    showForm();
    listFiles({tape});
    act<TCheckAction>("caAfficherIncrustation")->SetValue(true);
    set("iaWhatIncrust", qint32(2));
    setText("waPerso1", QStringLiteral("Summer 1998 %F"));
    setText("waperso2", QStringLiteral("Lake %E"));
    showAndSelect(tape, tape);

    // Alignment -1: as both start, from the catalogue's default.
    const TInlayCase cases[] = {
        {"Arial", 16, -1, 2}, {"Courier New", 20, 2, 3}, {"Arial", -21, 1, 0}, {"Courier New", 14, 3, 1},
    };
    for (const TInlayCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " " << c.size << ", align " << c.align << ", border " << c.border);
        TFontValue font = settings::DefaultFont(u"IncrustFont");
        font.name = QString::fromLatin1(c.font);
        font.size = c.size;
        act<TFontAction>("faIncrustFont")->SetValue(font);
        set("iaBorderSize", qint32(c.border));
        // The alignment has no action in the window (the inlay editor's
        // choice): both the preview and the commands are given it.
        if (c.align >= 0) {
            ASSERT_TRUE(ApplyCommandSetting(actions, settings::Get(u"Align"), qint32(c.align)));
            playback.superposer().SetAlign(c.align);
        }
        const QImage shown = preview(QStringLiteral("Summer 1998 bright"));
        const QString out = inlay(tape);
        ASSERT_TRUE(QFileInfo::exists(out));
        expectBurnedAsPreviewed(tape, out, shown);
    }
}

// The inlay sliders show IncrustX and 1000 - IncrustY, from the stored
// values at start and whenever either changes; moving one slider sets its
// own setting only.
TEST_F(TMainWindowTest, InlaySlidersFollowTheInlayPosition)
{
    showForm();
    const QSlider *horizontal = form->vueFrame().inlaySliderX(), *vertical = form->vueFrame().inlaySliderY();
    auto *x = act<TIntegerAction>("iaIncrustX");
    auto *y = act<TIntegerAction>("iaIncrustY");
    EXPECT_EQ(horizontal->value(), settings::DefaultInteger(u"IncrustX"));
    EXPECT_EQ(vertical->value(), 1000 - settings::DefaultInteger(u"IncrustY"));
    x->SetValue(300);
    y->SetValue(250);
    EXPECT_EQ(horizontal->value(), 300);
    EXPECT_EQ(vertical->value(), 750);

    form->vueFrame().inlaySliderX()->setValue(600);
    EXPECT_EQ(x->value(), 600);
    EXPECT_EQ(y->value(), 250);
    form->vueFrame().inlaySliderY()->setValue(900);
    EXPECT_EQ(x->value(), 600);
    EXPECT_EQ(y->value(), 100);

    form->gp().SetMode(TSavePreferences::spRegistre);
    form->close();
    makeForm({});
    showForm();
    EXPECT_EQ(form->vueFrame().inlaySliderX()->value(), 600);
    EXPECT_EQ(form->vueFrame().inlaySliderY()->value(), 900);
}

} // namespace
