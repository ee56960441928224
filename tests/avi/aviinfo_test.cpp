/*
 * Checks that TFriendlyAviParam reads the header facts of an AVI file: validity, codec, which
 * streams are video and audio, the stored header and format records, where the movi data and idx1
 * start, and which kind of index the video stream carries. Most tests build the file in memory
 * with the riff builder helpers (DvAviFile, Riff, List, Chunk) and parse it through a
 * TMemorySource. The large OpenDML case uses a TSparseSource, and the last test opens real files
 * by path. The cases cover DV type 1 and type 2 layouts, odd-sized chunks, cut and oversized
 * lists, AVIX parts, the stream limit and failures to open.
 */
#include "avi/aviinfo.h"

#include "support/riffbuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace riff;

namespace {

// Parses a byte array through a TMemorySource made for this one call; every test whose file is
// held in memory reads it here.
TFriendlyAviParam Read(const QByteArray &bytes)
{
    return TFriendlyAviParam(TMemorySource(bytes));
}

// Offset of the content of the first movi list (just past its list type).
qint64 MoviContent(const QByteArray &file)
{
    // indexOf takes the first "movi" anywhere in the bytes, so no earlier chunk data may contain
    // those four letters. The +4 steps over the list type. For example, a LIST header at 1000 puts
    // "movi" at 1008 and gives 1012.
    return file.indexOf("movi") + 4;
}

// The default spec is a type 2 DV file with a video stream and then an audio stream, plus an idx1
// but no indx, so the index kind comes from the legacy index.
TEST(AviInfo, ReadsType2File)
{
    const TDvAviSpec layout;
    const QByteArray file = DvAviFile(layout);
    const TFriendlyAviParam avi = Read(file);

    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.codec(), fcc::dvsd);
    EXPECT_EQ(avi.videoStreamIndex(), 0);
    EXPECT_EQ(avi.audioStreamIndex(), 1);
    ASSERT_EQ(avi.streams().size(), 2u);
    ASSERT_EQ(avi.videoStream(), &avi.streams()[0]);
    EXPECT_FALSE(avi.hasOpenDmlHeader());
    // The data position is the first byte inside the movi list, past its list type, not the LIST
    // header.
    EXPECT_EQ(avi.dataPosition(), MoviContent(file));
    EXPECT_EQ(avi.legacyIndexPosition(), ChunkDataOffset(file, "idx1"));
    EXPECT_EQ(avi.indexKind(), TIndexKind::LegacyIndex);

    EXPECT_EQ(RecordBytes(avi.mainHeader()), RecordBytes(DvMainHeader(layout)));
    const TAvistream &video = avi.streams()[0];
    EXPECT_EQ(RecordBytes(video.header()), RecordBytes(DvVideoStreamHeader(layout)));
    // The video strf holds a bitmap info header followed by the DV info record, and formatBytes
    // keeps both back to back.
    ASSERT_EQ(video.formatSize, TBitmapInfoHeader::kSize + TDvInfo::kSize);
    const QByteArray format(reinterpret_cast<const char *>(video.formatBytes.data()), video.formatSize);
    EXPECT_EQ(format, RecordBytes(DvBitmapInfo(layout)) + RecordBytes(DvInfo(layout)));
    EXPECT_FALSE(video.hasIndx());

    const TAvistream &audio = avi.streams()[1];
    EXPECT_EQ(RecordBytes(audio.header()), RecordBytes(DvAudioStreamHeader()));
    EXPECT_EQ(audio.formatSize, TWaveFormatEx::kSize);
}

// A type 1 file has one interleaved iavs stream, so there is no audio stream and the audio index
// is -1.
TEST(AviInfo, ReadsType1FileWithSuperIndexAndOdml)
{
    TDvAviSpec layout;
    layout.type = 1;
    layout.frames = 5;
    layout.indxType = AVI_INDEX_OF_INDEXES;
    layout.withOdml = true;
    const QByteArray file = DvAviFile(layout);
    const TFriendlyAviParam avi = Read(file);

    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.videoStreamIndex(), 0);
    EXPECT_EQ(avi.audioStreamIndex(), -1);
    ASSERT_NE(avi.videoStream(), nullptr);
    EXPECT_EQ(avi.videoStream()->type(), fcc::iavs);
    EXPECT_EQ(avi.videoStream()->formatSize, TDvInfo::kSize);
    // The entries position is in the file, just past the fixed header at the start of the indx
    // data.
    EXPECT_EQ(avi.videoStream()->indexEntriesPosition, ChunkDataOffset(file, "indx") + TAviIndexHeader::kSize);
    // indexHeadBytes keeps the first kIndexHeadSize bytes of the indx data exactly as stored.
    const QByteArray head(reinterpret_cast<const char *>(avi.videoStream()->indexHeadBytes.data()),
                          TAvistream::kIndexHeadSize);
    EXPECT_EQ(head, SuperIndexData(AVI_INDEX_OF_INDEXES, "00dc"));
    EXPECT_TRUE(avi.hasOpenDmlHeader());
    EXPECT_EQ(avi.dmlTotalFrames(), 5u);
    EXPECT_EQ(avi.indexKind(), TIndexKind::IndexOfIndexes);
}

// One row per case: the file type, the indx type of the video stream (or none), whether an idx1 is
// written, and the kind expected.
struct TIndexKindCase
{
    int type;
    std::optional<quint8> indxType;
    bool withIdx1;
    TIndexKind kind;
};

class AviInfoIndexKind : public testing::TestWithParam<TIndexKindCase> {};

TEST_P(AviInfoIndexKind, FollowsTheVideoStreamIndex)
{
    const TIndexKindCase &c = GetParam();
    TDvAviSpec layout;
    layout.type = c.type;
    layout.indxType = c.indxType;
    layout.withIdx1 = c.withIdx1;
    const TFriendlyAviParam avi = Read(DvAviFile(layout));
    ASSERT_TRUE(avi.valid());
    EXPECT_EQ(avi.indexKind(), c.kind);
}

// When an indx exists, its type decides over any idx1. Without an indx, an idx1 gives LegacyIndex
// and no index at all gives NoIndex. A type byte matching neither named constant gives OtherIndex.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AviInfoIndexKind,
    testing::Values(TIndexKindCase{1, AVI_INDEX_OF_INDEXES, true, TIndexKind::IndexOfIndexes},
                    TIndexKindCase{2, AVI_INDEX_OF_CHUNKS, true, TIndexKind::IndexOfChunks},
                    TIndexKindCase{2, std::nullopt, true, TIndexKind::LegacyIndex},
                    TIndexKindCase{1, std::nullopt, false, TIndexKind::NoIndex},
                    TIndexKindCase{2, quint8(0x80), false, TIndexKind::OtherIndex}));

TEST(AviInfo, SkipsPadBytesOfOddChunks)
{
    const TDvAviSpec layout;
    // The same odd chunk is placed at every level: before hdrl, inside hdrl before avih, inside
    // strl before strh, and before movi. Each one must skip its pad byte.
    const QByteArray odd = Chunk("JUNK", "abc"); // size 3, one pad byte
    const QByteArray file = Riff("AVI ", {odd,
                                          List("hdrl", {odd, Chunk("avih", RecordBytes(DvMainHeader(layout))),
                                                        List("strl", {odd, Chunk("strh", RecordBytes(DvVideoStreamHeader(layout)))})}),
                                          odd, List("movi", {Chunk("00dc", "x")})});
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.codec(), fcc::dvsd);
    EXPECT_EQ(avi.mainHeader().microSecPerFrame, 40000u);
    EXPECT_EQ(avi.dataPosition(), MoviContent(file));

    // Without the pad bytes the next headers are misread and the part fails.
    const QByteArray unpadded = Riff("AVI ", {WithoutPad(odd), DvHeaderList(layout)});
    EXPECT_FALSE(Read(unpadded).valid());
}

TEST(AviInfo, KeepsFirst56BytesOfALongStreamHeader)
{
    TDvAviSpec layout;
    // The strh data is 8 bytes longer than the stream header record. header() must still equal the
    // record alone, so the extra bytes are dropped.
    const QByteArray strh = RecordBytes(DvVideoStreamHeader(layout)) + QByteArray(8, '\x7f');
    const QByteArray file = Riff("AVI ", {List("hdrl", {List("strl", {Chunk("strh", strh),
                                                                       Chunk("strf", RecordBytes(DvBitmapInfo(layout)))})}),
                                          List("movi", {})});
    const TFriendlyAviParam avi = Read(file);
    ASSERT_TRUE(avi.valid());
    ASSERT_NE(avi.videoStream(), nullptr);
    EXPECT_EQ(RecordBytes(avi.videoStream()->header()), RecordBytes(DvVideoStreamHeader(layout)));
    EXPECT_EQ(avi.videoStream()->formatSize, TBitmapInfoHeader::kSize);
    EXPECT_EQ(TBitmapInfoHeader::read(avi.videoStream()->formatBytes.data()).compression, fcc::dvsd);
}

// An audio strl comes first, then two video ones. The first vids stream is chosen, so the codec is
// dvsd from it, not CDVC from the second.
TEST(AviInfo, FirstOfTwoVideoStreamsIsTheVideoStream)
{
    TDvAviSpec second;
    second.handler = MakeFourcc("CDVC");
    const QByteArray file = Riff("AVI ", {List("hdrl", {List("strl", {Chunk("strh", RecordBytes(DvAudioStreamHeader()))}),
                                                        List("strl", {Chunk("strh", RecordBytes(DvVideoStreamHeader({})))}),
                                                        List("strl", {Chunk("strh", RecordBytes(DvVideoStreamHeader(second)))})})});
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.streams().size(), 3u);
    EXPECT_EQ(avi.audioStreamIndex(), 0);
    EXPECT_EQ(avi.videoStreamIndex(), 1);
    EXPECT_EQ(avi.codec(), fcc::dvsd);
}

// Having no video stream does not make the file invalid; codec() reports the text "none" and there
// is no index.
TEST(AviInfo, ValidFileWithoutVideoHasPlaceholderCodec)
{
    const QByteArray file = Riff("AVI ", {List("hdrl", {List("strl", {Chunk("strh", RecordBytes(DvAudioStreamHeader()))})})});
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.videoStream(), nullptr);
    EXPECT_EQ(FourccText(avi.codec()), "none");
    EXPECT_EQ(avi.indexKind(), TIndexKind::NoIndex);
}

// A 3 GB OpenDML file: one 'AVI ' part and two 'AVIX' parts of about 1 GB each,
// whose samples are never read.
TEST(AviInfo, OpenDmlFileOfThreeGigabytes)
{
    // Each of the three parts spans 2^30 bytes of the 3 GiB source.
    constexpr qint64 kPart = qint64(1) << 30;
    TDvAviSpec layout;
    layout.type = 1;
    layout.indxType = AVI_INDEX_OF_INDEXES;
    layout.withOdml = true;
    const QByteArray header = DvHeaderList(layout);

    // 12 bytes come before the header list: the RIFF id, its size and the form type.
    const qint64 moviList = 12 + header.size();        // offset of the first LIST movi
    // A RIFF size counts everything after its own 8-byte id and size, so kPart - 8 makes each part
    // end exactly at the next.
    const QByteArray partHead = Le32(quint32(kPart - 8)) ; // the RIFF size of each part
    // The movi size is the rest of the part: kPart minus where the movi LIST starts minus its own
    // 8-byte id and size. The list therefore reaches the part's end.
    QByteArray first = "RIFF" + partHead + "AVI " + header + "LIST" + Le32(quint32(kPart - moviList - 8)) + "movi";
    // In an AVIX part the movi LIST starts 12 bytes in, so its size is kPart - 12 - 8 = kPart -
    // 20.
    const QByteArray next = "RIFF" + partHead + "AVIX" + "LIST" + Le32(quint32(kPart - 20)) + "movi";

    // Only the placed part heads hold bytes; nothing else of the 3 GiB is set.
    TSparseSource file(3 * kPart);
    file.place(0, first);
    file.place(kPart, next);
    file.place(2 * kPart, next);
    const TFriendlyAviParam avi(file);
    EXPECT_TRUE(avi.valid());
    // 8 bytes of LIST id and size plus 4 bytes of list type lead to the movi content.
    EXPECT_EQ(avi.dataPosition(), moviList + 12);
    EXPECT_TRUE(avi.hasOpenDmlHeader());
    EXPECT_EQ(avi.indexKind(), TIndexKind::IndexOfIndexes);
    EXPECT_EQ(avi.listType(), fcc::movi); // the walk went on to the last part

    // The same file cut short inside its last part is still valid.
    TSparseSource cut(3 * kPart - 12345);
    cut.place(0, first);
    cut.place(kPart, next);
    cut.place(2 * kPart, next);
    EXPECT_TRUE(TFriendlyAviParam(cut).valid());
}

TEST(AviInfo, SmallAvixPartsAfterTheFirstAreWalked)
{
    TDvAviSpec layout;
    layout.extraParts = {AvixPart(2), AvixPart(3)};
    const QByteArray file = DvAviFile(layout);
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.dataPosition(), MoviContent(file));
    // chunkId reports the last chunk header read, here the LIST of the final AVIX part.
    EXPECT_EQ(avi.chunkId(), MakeFourcc("LIST")); // last chunk read: the last part's movi
}

TEST(AviInfo, FileCutInsideMoviIsValid)
{
    const QByteArray file = DvAviFile({});
    // Cutting 30 bytes into movi loses the idx1 but keeps every header. legacyIndexPosition drops
    // to 0 and the kind to NoIndex.
    const qint64 cutAt = MoviContent(file) + 30;
    const TFriendlyAviParam avi = Read(file.left(cutAt));
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.codec(), fcc::dvsd);
    EXPECT_EQ(avi.dataPosition(), MoviContent(file));
    EXPECT_EQ(avi.legacyIndexPosition(), 0);
    EXPECT_EQ(avi.indexKind(), TIndexKind::NoIndex);
}

TEST(AviInfo, FileCutInsideHeaderListIsNotValid)
{
    const QByteArray file = DvAviFile({});
    for (const char *inside : {"avih", "strh", "strf"}) {
        // Ten bytes into each header chunk's data, the chunk ends inside its declared size.
        const QByteArray cut = file.left(ChunkDataOffset(file, inside) + 10);
        EXPECT_FALSE(Read(cut).valid()) << inside;
    }
}

// A header list that claims more than its part ends where the movi list
// starts: the file is read as if its size were right.
TEST(AviInfo, HeaderListPastItsPartEndsAtTheMoviList)
{
    QByteArray file = DvAviFile({});
    // The list's LIST id starts 8 bytes before its type, and its size follows at +4.
    const qint64 hdrl = file.indexOf("hdrl") - 8;
    file.replace(hdrl + 4, 4, Le32(0xFFFFFFF0u));
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.codec(), fcc::dvsd);
    EXPECT_EQ(avi.streams().size(), 2u);
    EXPECT_EQ(avi.dataPosition(), MoviContent(file));
    // The idx1 after movi is still found once the header list has been cut back to where movi
    // begins.
    EXPECT_GT(avi.legacyIndexPosition(), 0);
}

TEST(AviInfo, NotAviFiles)
{
    const QByteArray hdrl = DvHeaderList({});
    // The cases are: empty, the RIFF id alone, a WAVE form, a file that opens with a LIST, filler
    // bytes, a RIFF claiming 2 bytes, and an hdrl whose declared size is larger than its data.
    const QList<QByteArray> files = {
        QByteArray(),
        QByteArray("RIFF"),
        Riff("WAVE", {Chunk("fmt ", RecordBytes(DvWaveFormat())), Chunk("data", QByteArray(16, '\0'))}),
        hdrl + Riff("AVI ", {hdrl}),                   // starts with a LIST
        QByteArray(12000, '\x1f'),                     // raw DV-like bytes
        WithDeclaredSize(Chunk("RIFF", "AV"), 2),      // no room for the form type
        Riff("AVI ", {WithDeclaredSize(hdrl, quint32(hdrl.size()))}), // hdrl longer than the part
    };
    // The index goes into the failure message so the failing case can be told apart.
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_FALSE(Read(files[i]).valid()) << "case " << i;
}

TEST(AviInfo, ChunkLongerThanItsListFailsTheWalk)
{
    const TDvAviSpec layout;
    // A strh that declares 1000 bytes runs past its strl, which makes the whole walk fail.
    const QByteArray strh = WithDeclaredSize(Chunk("strh", RecordBytes(DvVideoStreamHeader(layout))), 1000);
    const QByteArray file = Riff("AVI ", {List("hdrl", {List("strl", {strh})}), List("movi", {})});
    EXPECT_FALSE(Read(file).valid());
}

TEST(AviInfo, LaterPartFailureKeepsEarlierValidity)
{
    // The appended AVIX part declares 2 bytes, too few for a form type. The first part was already
    // valid and stays so.
    const QByteArray file = DvAviFile({}) + WithDeclaredSize(Riff("AVIX", {Chunk("JUNK", "abcd")}), 2);
    EXPECT_TRUE(Read(file).valid());
}

TEST(AviInfo, IndexHeadOfFewEntriesIsKept)
{
    // One entry in use and no spare room: 40 bytes.
    const QByteArray indx = SuperIndexData(AVI_INDEX_OF_CHUNKS, "00dc").left(40);
    const QByteArray file = Riff("AVI ", {List("hdrl", {List("strl", {Chunk("strh", RecordBytes(DvVideoStreamHeader({}))),
                                                                       Chunk("indx", indx)})})});
    const TFriendlyAviParam avi = Read(file);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.indexKind(), TIndexKind::IndexOfChunks);
    EXPECT_EQ(avi.videoStream()->indexHeader().entriesInUse, 1u);
    // Bytes past the 40 stored ones read as zero in the kept head.
    EXPECT_EQ(avi.videoStream()->indexHeadBytes[40], 0); // past the chunk: zero

    // Shorter than its 24-byte head: broken.
    const QByteArray shortIndx = Riff("AVI ", {List("hdrl", {List("strl", {Chunk("indx", indx.left(20))})})});
    EXPECT_FALSE(Read(shortIndx).valid());
}

TEST(AviInfo, KeepsAtMostOneHundredStreams)
{
    QList<QByteArray> lists;
    // 150 strl lists give more streams than the limit; the extra ones are dropped and the file
    // stays valid.
    for (int i = 0; i < 150; ++i)
        lists.append(List("strl", {Chunk("strh", RecordBytes(DvAudioStreamHeader()))}));
    const TFriendlyAviParam avi = Read(Riff("AVI ", {List("hdrl", lists)}));
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.streams().size(), size_t(TAviParam::kMaxStreams));
}

TEST(AviInfo, ReadsFromFileAndReportsOpenFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.avi");
    ASSERT_TRUE(WriteFileBytes(path, DvAviFile({})));
    // The path constructor opens the file itself.
    const TFriendlyAviParam avi(path);
    EXPECT_TRUE(avi.valid());
    EXPECT_EQ(avi.codec(), fcc::dvsd);

    const QString missing = dir.filePath("missing.avi");
    try {
        // A missing file throws TFileOpenError carrying the path and a non-empty reason.
        TFriendlyAviParam failed(missing);
        FAIL() << "no exception";
    } catch (const TFileOpenError &e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_FALSE(e.reason().isEmpty());
    }
    // Giving a folder instead of a file also throws TFileOpenError.
    EXPECT_THROW(TFriendlyAviParam{dir.path()}, TFileOpenError); // a folder
}

} // namespace
