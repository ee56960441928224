/*
 * Checks how subtitle text reported per frame becomes an SRT file beside the video. SrtTimeText
 * turns a frame index and frame rate into SRT time text. TWriteSrt turns each change of text into
 * one subtitle that lasts until the next change, and after the end callback it writes nothing
 * more. Its file replaces any existing one only on close. TwriteFile, the line writer underneath,
 * is checked for text that cannot be encoded, and the writer is checked for destinations and frame
 * rates it cannot use.
 */
#include "scenetestsupport.h"

#include "scenes/subtitlewriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Only the frame index is set, and the subtitle times are taken from it.
TFrameInfo Frame(quint32 index)
{
    TFrameInfo f;
    f.frameIndex = index;
    return f;
}

} // namespace

// The time is frame x 1000 / fps milliseconds, rounded half to even. For example, frame 30 at
// 29.97 fps is 1001.0 ms, and 4294967295 at 25 fps is 171798691.8 s, which gives 47721 h 51 min
// 31.8 s. An fps of 0 gives zero time.
TEST(SrtTime, MillisecondsRoundedFromTheFrameRate)
{
    const struct { quint32 frame; double fps; const char *text; } cases[] = {
        {0, 25, "00:00:00,000"},
        {1, 25, "00:00:00,040"},
        {250, 25, "00:00:10,000"},
        {1, 29.97, "00:00:00,033"},
        {30, 29.97, "00:00:01,001"},
        {90000, 25, "01:00:00,000"},
        {4294967295u, 25, "47721:51:31,800"}, // hours are not limited to two digits
        {1, 2000, "00:00:00,000"},             // half a millisecond: to even
        {3, 2000, "00:00:00,002"},
        {10, 0, "00:00:00,000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SrtTimeText(c.frame, c.fps), QString::fromUtf8(c.text)) << c.frame << " at " << c.fps;
}

TEST(SubtitleWriter, FileFromTheTextCallbacksByteForByte)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("tape.avi"));
    // A 1000-byte placeholder tape.srt that must stay as it is until close.
    ASSERT_TRUE(WriteAll(dir.filePath(QStringLiteral("tape.srt")), QByteArray(1000, 'x')));
    {
        TWriteSrt writer(video, 25);
        ASSERT_TRUE(writer.ok());
        TTextCallback onText = writer.textCallback();
        TEndCallback onEnd = writer.endCallback();
        // Each call starts a subtitle at its frame and ends the previous one. At 25 fps, frames 0
        // to 25 give 0 to 1000 ms and frames 25 to 40 give 1000 to 1600 ms.
        onText(Frame(0), QStringLiteral("12/05/2004"), QStringLiteral("10:00:00"));
        onText(Frame(25), QStringLiteral("12/05/2004"), QStringLiteral("10:00:01"));
        onText(Frame(40), QString(), QString());              // text hidden
        onText(Frame(90), QString(), QStringLiteral("0:00:03:15")); // back, first line empty
        onText(Frame(100), QString(), QString());             // flushed at stop
        onEnd();
        EXPECT_TRUE(writer.ok());
        // The hidden stretch from frame 40 to frame 90 yields no subtitle, which leaves three.
        EXPECT_EQ(writer.subtitleCount(), 3);
        onText(Frame(200), QStringLiteral("late"), QString()); // after the end: nothing written
        onText(Frame(210), QString(), QString());
        // The file there is replaced only by the whole new one.
        EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("tape.srt"))), QByteArray(1000, 'x'));
        // Close is what puts the new file in place of the placeholder.
        EXPECT_TRUE(writer.close());
    }
    // Entries are numbered from 1, every line ends in CRLF, a blank line follows each entry, and
    // an empty first line is written as a single space.
    const QByteArray expected = "1\r\n"
                                "00:00:00,000 --> 00:00:01,000\r\n"
                                "12/05/2004\r\n"
                                "10:00:00\r\n"
                                "\r\n"
                                "2\r\n"
                                "00:00:01,000 --> 00:00:01,600\r\n"
                                "12/05/2004\r\n"
                                "10:00:01\r\n"
                                "\r\n"
                                "3\r\n"
                                "00:00:03,600 --> 00:00:04,000\r\n"
                                " \r\n"
                                "0:00:03:15\r\n"
                                "\r\n";
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("tape.srt"))), expected);
}

TEST(SubtitleWriter, TextThatNeverChangesIsOneSubtitleAndAPendingOneIsDropped)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.avi"));
    {
        TWriteSrt writer(video, 25);
        // Frames 0 to 250 at 25 fps make one 10 s subtitle. The text started at frame 300 never
        // gets an end, so it is not written.
        writer.AddSubtitle(0, QStringLiteral("Été"), QStringLiteral("日本"));
        writer.AddSubtitle(250, QString(), QString());
        writer.AddSubtitle(300, QStringLiteral("never ended"), QString());
        EXPECT_TRUE(writer.close());
    }
    // The system encoding here is UTF-8.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("clip.srt"))),
              QByteArray("1\r\n00:00:00,000 --> 00:00:10,000\r\n") + QStringLiteral("Été\r\n日本\r\n\r\n").toUtf8());
}

TEST(SubtitleWriter, UnencodableTextIsReplacedNotDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    {
        // A lone surrogate (0xD800) cannot be encoded as it stands, so the line checks what the
        // writer puts in its place.
        TwriteFile file(path);
        ASSERT_TRUE(file.WriteLine(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")));
        ASSERT_TRUE(file.close());
    }
    const QByteArray bytes = ReadAll(path);
    // Five bytes at least: 'a', at least one replacement byte, and "b\r\n".
    ASSERT_GE(bytes.size(), 5);
    EXPECT_TRUE(bytes.startsWith('a'));
    EXPECT_TRUE(bytes.endsWith("b\r\n"));
    // The bytes decode to valid text, so the surrogate was replaced rather than copied.
    EXPECT_TRUE(QString::fromUtf8(bytes).isValidUtf16());
}

TEST(SubtitleWriter, UnwritableDestinationOrFrameRateIsAFailure)
{
    const struct { const char *video; double fps; } cases[] = {
        {"/dev/null/tape.avi", 25},   // parent is not a folder
        {"/nonexistent-folder/tape.avi", 25},
    };
    for (const auto &c : cases) {
        TWriteSrt writer(QString::fromUtf8(c.video), c.fps);
        writer.AddSubtitle(0, QStringLiteral("a"), QStringLiteral("b"));
        writer.AddSubtitle(10, QString(), QString());
        // ok and errorString already show the failure before close, and close then returns false.
        EXPECT_FALSE(writer.ok()) << c.video;
        EXPECT_FALSE(writer.errorString().isEmpty());
        EXPECT_FALSE(writer.close());
    }

    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("tape.avi"));
    ASSERT_TRUE(WriteAll(dir.filePath(QStringLiteral("tape.srt")), "old"));
    // A frame rate of 0 makes the writer fail straight away, and the existing tape.srt is left
    // unchanged.
    TWriteSrt writer(video, 0);
    EXPECT_FALSE(writer.ok());
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("tape.srt"))), QByteArray("old"));

    // A folder in the way of the file cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("block.srt")));
    // A folder named block.srt stands where the subtitle file would go.
    TWriteSrt blocked(dir.filePath(QStringLiteral("block.avi")), 25);
    EXPECT_FALSE(blocked.ok());
}
