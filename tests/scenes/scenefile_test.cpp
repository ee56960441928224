/*
 * Tests for writing and reading scene files: scenes written with TwriteScene are compared byte for
 * byte with layouts built by TBytes, read back with ReadScnFile, and probed with truncated,
 * corrupted and hand-built inputs. The SceneFile fixture owns a temporary directory in which
 * clip.avi is named but never created. Each write goes through a hidden part file that is complete
 * after every AddScene and only replaces clip.scn on close(). Reading stops at the first damaged
 * record, keeps the scenes read before it, and reports failure.
 */
#include "scenetestsupport.h"

#include "avi/bytesource.h"
#include "scenes/scenefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Builds a scene with the given frames and texts; a thumbnail of 0 means the record gets no
// thumbnail field.
TSceneClass Scene(quint32 start, quint32 end, const char *caption = "", const char *subtitle = "", quint32 thumbnail = 0)
{
    TSceneClass s(start, end);
    s.Caption = QString::fromUtf8(caption);
    s.SubTitle = QString::fromUtf8(subtitle);
    s.ThumbnailOffset = thumbnail;
    return s;
}

TBytes Header(const QString &videoPath)
{
    TBytes b;
    b.raw({0x63, 0x26, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00});
    b.raw({0xFF, 0xFF, 0x03, 0x00, 0x0A, 0x00}).ascii("SourceTape");
    b.wide(videoPath);
    b.raw({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00});
    return b;
}

struct ReadBack
{
    bool ok = false;
    std::vector<TSceneItem> items;
};

// ReadScnFile may fill items before it fails, so the items are kept alongside the result.
ReadBack Read(const QByteArray &bytes)
{
    ReadBack r;
    r.ok = ReadScnFile(TMemorySource(bytes), r.items);
    return r;
}

class SceneFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString video() const { return dir.filePath(QStringLiteral("clip.avi")); }
    QString scn() const { return dir.filePath(QStringLiteral("clip.scn")); }

    // EXPECT rather than ASSERT, so a failed add still leaves whatever file was written for the
    // caller to compare.
    QByteArray write(const std::vector<TSceneClass> &scenes)
    {
        TwriteScene writer(video());
        for (const TSceneClass &s : scenes)
            EXPECT_TRUE(writer.AddScene(s));
        EXPECT_TRUE(writer.close());
        return ReadAll(scn());
    }
};

} // namespace

// A three-scene file: the first record is long and carries the video path, later ones are short.
TEST_F(SceneFile, LayoutOfHeaderFirstAndLaterRecords)
{
    const QByteArray file = write({Scene(0, 250, "A"), Scene(250, 400), Scene(400, 500, "Beach", "Sun", 7)});
    const QString path = video();

    TBytes expected = Header(path);
    const qsizetype countOffset = expected.size();
    EXPECT_EQ(countOffset, 36 + 2 * path.size());
    expected.u16(3);

    // The first record stores its frames twice, as 0 and 250, with the path between them.
    const qsizetype firstStart = expected.size();
    expected.raw({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}).ascii("Clip").raw({0x50, 0x80, 0x00, 0x00});
    expected.raw({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}).ascii("Scene").raw({0x00});
    expected.u32(0).u32(250).raw({0x00, 0x00, 0x00, 0x00, 0x01, 0x80}).wide(path);
    // The record text is caption, CRLF, subtitle; an empty subtitle still leaves the CRLF.
    expected.u32(0).u32(0).u32(250).wide(QStringLiteral("A\r\n"));

    // Later records store the start and the length, here 250 and 400 − 250 = 150, with the start
    // repeated.
    const qsizetype secondStart = expected.size();
    expected.raw({0x03, 0x80, 0xF0, 0x00, 0x00, 0x00, 0x05, 0x80, 0xFF, 0xFE, 0xFF, 0x00});
    expected.u32(250).u32(150).raw({0x00, 0x00, 0x00, 0x00, 0x07, 0x00}).u32(250).u32(150).u32(250);
    const qsizetype thirdStart = expected.size();
    // 12 fixed bytes plus six 4-byte fields give 38.
    EXPECT_EQ(thirdStart - secondStart, 38); // no text, no thumbnail

    expected.raw({0x03, 0x80, 0xF0, 0x80, 0x40, 0x00, 0x05, 0x80, 0xFF, 0xFE, 0xFF, 0x00});
    expected.u32(400).u32(100).raw({0x00, 0x00, 0x00, 0x00, 0x07, 0x00}).u32(400).u32(100).u32(400);
    expected.u32(7).wide(QStringLiteral("Beach\r\nSun"));
    // 38 + the 4-byte thumbnail 7 = 42, then 4 + 2 × 10 for "Beach\r\nSun".
    EXPECT_EQ(expected.size() - thirdStart, 42 + 4 + 2 * 10);

    // Field by field first, for a readable failure, then as a whole.
    const QByteArray want = expected.data();
    // Checked first, so the slices below compare equal-length pieces.
    ASSERT_EQ(file.size(), want.size());
    EXPECT_EQ(file.left(countOffset), want.left(countOffset)) << "header";
    EXPECT_EQ(file.mid(countOffset, 2), want.mid(countOffset, 2)) << "count";
    EXPECT_EQ(file.mid(firstStart, secondStart - firstStart), want.mid(firstStart, secondStart - firstStart)) << "first";
    EXPECT_EQ(file.mid(secondStart, thirdStart - secondStart), want.mid(secondStart, thirdStart - secondStart)) << "second";
    EXPECT_EQ(file.mid(thirdStart), want.mid(thirdStart)) << "third";
}

// Scene(10, 250) is written with start 0; the thumbnail 5 goes ahead of the text "\r\nB", which an
// empty caption opens with CRLF.
TEST_F(SceneFile, FirstRecordAlwaysStartsAtZeroAndKeepsItsThumbnailOffset)
{
    const QByteArray file = write({Scene(10, 250, "", "B", 5)});
    TBytes expected = Header(video());
    expected.u16(1);
    expected.raw({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}).ascii("Clip").raw({0x50, 0x80, 0x40, 0x00});
    expected.raw({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}).ascii("Scene").raw({0x00});
    expected.u32(0).u32(250).raw({0x00, 0x00, 0x00, 0x00, 0x01, 0x80}).wide(video());
    expected.u32(0).u32(0).u32(250).u32(5).wide(QStringLiteral("\r\nB"));
    EXPECT_EQ(file, expected.data());
}

// End 4000000000 checks the full unsigned 32-bit range, and the last texts check non-ASCII and a
// surrogate pair.
TEST_F(SceneFile, RoundTripKeepsFramesTextsAndNumbers)
{
    const std::vector<TSceneClass> scenes = {Scene(0, 250), Scene(250, 251, "A"), Scene(251, 900, "", "B", 3),
                                             Scene(900, 4000000000u, "Été à la plage", "日本 😀", 1)};
    const ReadBack r = Read(write(scenes));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i) {
        const TSceneClass &got = *r.items[i].scene;
        SCOPED_TRACE(i);
        EXPECT_EQ(got.StartFrame, scenes[i].StartFrame);
        EXPECT_EQ(got.EndFrame, scenes[i].EndFrame);
        // Numbers come from the position in the file, counting from 1.
        EXPECT_EQ(got.Number, int(i) + 1);
        EXPECT_EQ(got.Caption, scenes[i].Caption);
        EXPECT_EQ(got.SubTitle, scenes[i].SubTitle);
        EXPECT_EQ(got.ThumbnailOffset, scenes[i].ThumbnailOffset);
        EXPECT_EQ(r.items[i].text, got.ListText());
    }
    // An empty caption still gives the "Scene n: " prefix.
    EXPECT_EQ(r.items[0].text, QStringLiteral("Scene 1: "));
}

// The reader splits the text at the first line break, so "two" becomes the subtitle and "lost" is
// never read back.
TEST_F(SceneFile, CaptionWithALineBreakPushesItsSecondLineIntoTheSubtitle)
{
    const ReadBack r = Read(write({Scene(0, 10, "one\ntwo", "lost")}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.items[0].scene->Caption, QStringLiteral("one"));
    EXPECT_EQ(r.items[0].scene->SubTitle, QStringLiteral("two"));
}

// The file is written under a hidden name beside the scene file, complete
// after every AddScene; the scene file an earlier run wrote stays as it was
// until close() gives the new one its name.
TEST_F(SceneFile, CompleteAfterEveryAddScene)
{
    ASSERT_TRUE(WriteAll(scn(), "earlier"));
    TwriteScene writer(video());
    // Exactly one part file exists as soon as the writer is constructed.
    const QStringList hidden = QDir(dir.path()).entryList({".clip.scn.part-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(hidden.size(), 1);
    const qsizetype countOffset = 36 + 2 * video().size();
    for (quint32 n = 1; n <= 4; ++n) {
        ASSERT_TRUE(writer.AddScene(Scene((n - 1) * 100, n * 100, n == 2 ? "x" : "")));
        EXPECT_EQ(ReadAll(scn()), QByteArray("earlier"));
        const QByteArray now = ReadAll(dir.filePath(hidden[0]));
        ASSERT_GT(now.size(), countOffset + 1);
        // The count is a little-endian 16-bit value right after the header, and it is rewritten
        // after every add.
        EXPECT_EQ(quint8(now[countOffset]) | (quint8(now[countOffset + 1]) << 8), int(n));
        const ReadBack r = Read(now);
        EXPECT_TRUE(r.ok) << n;
        EXPECT_EQ(r.items.size(), size_t(n));
        EXPECT_EQ(r.items.back().scene->EndFrame, n * 100);
    }
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(Read(ReadAll(scn())).items.size(), 4u);
    // After close() the part file is gone and only clip.scn is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.scn"});

    // Dropped: the scene file keeps what it held.
    TwriteScene dropped(video());
    dropped.AddScene(Scene(0, 1));
    // discard() drops the part file without touching the earlier clip.scn.
    dropped.discard();
    EXPECT_EQ(Read(ReadAll(scn())).items.size(), 4u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.scn"});
}

TEST_F(SceneFile, ReplacesAnExistingFile)
{
    // The old 5000 bytes must not survive beyond the new, shorter file.
    ASSERT_TRUE(WriteAll(scn(), QByteArray(5000, 'x')));
    const QByteArray file = write({Scene(0, 1)});
    // With no text or thumbnail the first record is 52 bytes plus the wide path, 4 + 2 × path
    // length.
    EXPECT_EQ(file.size(), Header(video()).size() + 2 + 52 + 4 + 2 * video().size());
    EXPECT_TRUE(Read(file).ok);
}

// Only the low byte of the count is cleared, since the count was 1; the first record is still read
// although the count is 0.
TEST_F(SceneFile, CountOfZeroReadsOneSceneHeaderOnlyIsAnError)
{
    QByteArray file = write({Scene(0, 250, "A")});
    const qsizetype countOffset = 36 + 2 * video().size();
    file[countOffset] = 0;
    const ReadBack zero = Read(file);
    EXPECT_TRUE(zero.ok);
    ASSERT_EQ(zero.items.size(), 1u);
    EXPECT_EQ(zero.items[0].scene->EndFrame, 250u);

    // A writer closed with no scenes leaves only the header, which the reader refuses.
    TwriteScene({video()}).close();
    const QByteArray headerOnly = ReadAll(scn());
    EXPECT_EQ(headerOnly, Header(video()).data());
    const ReadBack r = Read(headerOnly);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.items.empty());
}

TEST_F(SceneFile, EveryCutKeepsTheEarlierScenesAndFails)
{
    const QByteArray file = write({Scene(0, 100, "A", "B", 2), Scene(100, 200), Scene(200, 300, "C", "", 9)});
    const ReadBack whole = Read(file);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.items.size(), 3u);

    // The length of each prefix that holds n complete records.
    const qsizetype header = 36 + 2 * video().size() + 2;
    // 52 + 4 + 2n for the bare first record, then 4 for thumbnail 2 and 4 + 2 × 4 for "A\r\nB".
    const qsizetype first = 56 + 2 * video().size() + 4 + 4 + 2 * 4; // thumbnail, "A\r\nB"
    const qsizetype second = 38;
    const qsizetype ends[] = {header + first, header + first + second, file.size()};
    // The third record: 38 + 4 for thumbnail 9, then 4 + 2 × 3 for "C\r\n".
    ASSERT_EQ(ends[2], header + first + second + 42 + 4 + 2 * 3);

    // Each cut is shorter than the file, so every prefix fails, and at most two records are
    // complete.
    for (qsizetype cut = 0; cut < file.size(); ++cut) {
        const ReadBack r = Read(file.left(cut));
        SCOPED_TRACE(cut);
        EXPECT_FALSE(r.ok);
        size_t complete = 0;
        for (qsizetype e : ends)
            if (cut >= e)
                ++complete;
        EXPECT_EQ(r.items.size(), complete);
    }
}

// Each case must be refused; the long length fields check that the reader never reads past the
// end.
TEST(SceneFileReader, GarbageIsUnreadableAndNeverCrashes)
{
    const QString path = QStringLiteral("/v/clip.avi");
    // A valid header for path followed by the given bytes.
    auto withPath = [&](const TBytes &afterPath) { return Header(path).bytes(afterPath.data()).data(); };
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"empty", {}},
        {"23 bytes", QByteArray(23, '\0')},
        {"zeros, too short for a first record", QByteArray(80, '\0')},
        {"all FF", QByteArray(4096, char(0xFF))},
        {"path field of 16-bit length 1024", TBytes().bytes(QByteArray(24, 0)).raw({0xFF}).u16(1024).bytes(QByteArray(2000, 'a')).data()},
        {"path field of 16-bit length FFFF", TBytes().bytes(QByteArray(24, 0)).raw({0xFF}).u16(0xFFFF).bytes(QByteArray(64, 'a')).data()},
        {"wide path longer than the file", TBytes().bytes(QByteArray(24, 0)).raw({0xFF, 0xFE, 0xFF, 0xFF}).u16(0xFFFF).u32(0x7FFFFFFF).data()},
        {"byte path longer than the file", TBytes().bytes(QByteArray(24, 0)).raw({200}).ascii("short").data()},
        {"count 65535, one record", withPath(TBytes().u16(0xFFFF).bytes(QByteArray(200, 0)))},
        {"text flag set, text missing",
         withPath(TBytes().u16(1).raw({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}).ascii("Clip").raw({0x50, 0x80, 0, 0, 0xFF, 0xFF, 1, 0, 5, 0}).ascii("Scene").raw({0}).u32(0).u32(9).raw({0, 0, 0, 0, 1, 0x80}).wide(path).u32(0).u32(0).u32(9))},
    };
    for (const auto &c : cases) {
        std::vector<TSceneItem> items;
        EXPECT_FALSE(ReadScnFile(TMemorySource(c.bytes), items)) << c.what;
    }

    // Every single byte of a valid file flipped: whatever comes out, no crash
    // and no more scenes than the count allows.
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("v.avi"));
    {
        TwriteScene w(video);
        w.AddScene(Scene(0, 5, "T", "S", 1));
        w.AddScene(Scene(5, 9, "U"));
        ASSERT_TRUE(w.close());
    }
    const QByteArray good = ReadAll(SceneFilePath(video));
    // XOR with 0xA5 changes every bit pattern of the byte, so each byte takes a value it did not
    // have.
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ 0xA5);
        std::vector<TSceneItem> items;
        ReadScnFile(TMemorySource(bad), items);
        // The 16-bit count bounds what a flipped count could claim.
        EXPECT_LE(items.size(), 65535u);
    }
}

TEST(SceneFileReader, WideFieldsWithA16BitLengthAreRead)
{
    // A length byte of 255 announces a 16-bit length of code units.
    const QString caption = QString(300, QLatin1Char('c'));
    const QString path = QStringLiteral("/v/clip.avi");
    TBytes b = Header(path);
    b.u16(1).raw({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}).ascii("Clip").raw({0x50, 0x80, 0x00, 0x00});
    b.raw({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}).ascii("Scene").raw({0x00});
    b.u32(0).u32(77).raw({0, 0, 0, 0, 1, 0x80}).wide(path).u32(0).u32(0).u32(77);
    // The length 303 counts the 300 letters plus "\r\nS" in code units.
    b.raw({0xFF, 0xFE, 0xFF, 0xFF}).u16(quint16(caption.size() + 3));
    for (QChar c : caption + QStringLiteral("\r\nS"))
        b.u16(c.unicode());
    std::vector<TSceneItem> items;
    ASSERT_TRUE(ReadScnFile(TMemorySource(b.data()), items));
    EXPECT_EQ(items[0].scene->Caption, caption);
    EXPECT_EQ(items[0].scene->SubTitle, QStringLiteral("S"));
    EXPECT_EQ(items[0].scene->EndFrame, 77u);
}

TEST(SceneFileReader, ByteStringFieldsInTheSystemEncoding)
{
    // The path as a byte string, the text as a byte string with a 16-bit length.
    TBytes b;
    // A plain length byte 4 gives a byte-string path; the 24 leading zeros take the place of the
    // header's fixed bytes.
    b.bytes(QByteArray(24, 0)).raw({4}).ascii("/v/x");
    b.raw({0, 0, 0, 0, 0, 0, 0x0C, 0}).u16(1).raw({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}).ascii("Clip").raw({0x50, 0x80, 0x00, 0x00});
    b.raw({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}).ascii("Scene").raw({0x00}).u32(0).u32(12);
    // 0xFF with a 16-bit length of 0 is an empty byte-string path inside the first record.
    b.raw({0, 0, 0, 0, 1, 0x80}).raw({0xFF}).u16(0).u32(0).u32(0).u32(12);
    // A lone CR also ends the caption, and the "x" after the second break is dropped.
    b.raw({0xFF}).u16(9).ascii("Cap\rSub\nx");
    std::vector<TSceneItem> items;
    ASSERT_TRUE(ReadScnFile(TMemorySource(b.data()), items));
    EXPECT_EQ(items[0].scene->Caption, QStringLiteral("Cap"));
    EXPECT_EQ(items[0].scene->SubTitle, QStringLiteral("Sub"));
}

TEST_F(SceneFile, LongPathAndTextAreCutToWhatTheFieldHolds)
{
    // 253 letters then a surrogate pair: the cut must not split the pair.
    const QString caption = QString(253, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("tail");
    // The next scene reading back intact shows that the shortened record keeps its layout.
    const ReadBack r = Read(write({Scene(0, 10, caption.toUtf8().constData()), Scene(10, 20, "next")}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), 2u);
    // The pair is dropped whole along with "tail", leaving only the 253 letters.
    EXPECT_EQ(r.items[0].scene->Caption, QString(253, QLatin1Char('a')));
    EXPECT_EQ(r.items[1].scene->Caption, QStringLiteral("next"));

    QTemporaryDir deep;
    // Directories of 11 characters each are added until the path is at least 300 characters long.
    QString longVideo = deep.path();
    while (longVideo.size() < 300)
        longVideo += QStringLiteral("/abcdefghij");
    ASSERT_TRUE(QDir().mkpath(longVideo));
    longVideo += QStringLiteral("/clip.avi");
    {
        TwriteScene w(longVideo);
        ASSERT_TRUE(w.ok()) << w.errorString().toStdString();
        w.AddScene(Scene(0, 33));
        ASSERT_TRUE(w.close());
    }
    std::vector<TSceneItem> items;
    ASSERT_TRUE(ReadScnFile(SceneFilePath(longVideo), items));
    EXPECT_EQ(items[0].scene->EndFrame, 33u);
}

TEST(SceneFileWriter, UnwritableDestinationIsAFailure)
{
    // /dev/null is not a directory, so the part file cannot be created and every later call fails.
    TwriteScene writer(QStringLiteral("/dev/null/clip.avi"));
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.errorString().isEmpty());
    // The scene file name is derived from the video path even when it cannot be written.
    EXPECT_EQ(writer.fileName(), QStringLiteral("/dev/null/clip.scn"));
    EXPECT_FALSE(writer.AddScene(Scene(0, 10)));
    EXPECT_FALSE(writer.close());
}

TEST(SceneFileReader, MissingFileIsUnreadable)
{
    std::vector<TSceneItem> items;
    EXPECT_FALSE(ReadScnFile(QStringLiteral("/nonexistent/none.scn"), items));
    EXPECT_TRUE(items.empty());
}

// An end before its start is written as a zero length, so it reads back with end equal to start.
TEST_F(SceneFile, SceneEndingBeforeItsStartIsStoredEmpty)
{
    const ReadBack r = Read(write({Scene(0, 100), Scene(100, 99)}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[1].scene->StartFrame, 100u);
    EXPECT_EQ(r.items[1].scene->EndFrame, 100u);
}
