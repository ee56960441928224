/*
 * Checks that TAviSampleIndex::build finds the offset, size and keyframe flag of every sample in
 * every stream, reports which source it used (OpenDML indx, idx1 or a scan of the chunks), and
 * sets a warning and a truncation flag. There are three families of files. Hand-made two-stream
 * files from MakeMini, whose layout picks the indexes and the damage, come first. DV files written
 * by TAviWriter, split into AVIX parts, then damaged or cut, come next. Last is a sparse OpenDML
 * file over 4 GiB. Expected offsets point at chunk data, past the 8-byte chunk header, and
 * ReadBack checks that the payload bytes really sit there.
 */
#include "avi/avisampleindex.h"
#include "avi/aviwriter.h"
#include "avitestfiles.h"
#include "support/riffbuilder.h"
#include "support/riffreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace avitest;
using namespace riff;

namespace {

using TExpected = std::vector<std::vector<TAviSample>>;

// ---------------------------------------------------------------------------
// Hand-made files: two streams (vids, auds) with odd and even sample sizes,
// a JUNK and a stray ix00 chunk inside movi, and a choice of indexes.

enum class TIdx1 { None, Relative, Absolute, Garbage, OutsideFile, Stale, WrongSize, Duplicate };

// One knob per way the hand-made file can differ; MakeMini reads every field.
struct TMiniLayout
{
    // Which idx1 to write, and how to spoil it.
    TIdx1 idx1 = TIdx1::Relative;
    bool recLists = false;   // each video/audio pair inside LIST 'rec '
    bool chunkIndx = false;  // each strl holds an indx indexing the chunks directly
    bool damageIndx = false; // ... with one entry pointing at the wrong place
    bool unpadded = false;   // odd-sized chunks without their pad byte
    bool zeroSizes = false;  // RIFF and movi sizes left 0, as by a writer that never finished
};

struct TMiniFile
{
    // The finished file bytes.
    QByteArray bytes;
    TExpected expected; // with the keyframe flags the indexes carry
};

// Six video/audio pairs, so each stream has six samples.
constexpr int kMiniPairs = 6;

quint32 MiniSize(int stream, int i)
{
    // The sizes include odd values such as 101, 57 and 33, so pad bytes matter, and one zero-size
    // video sample.
    static const quint32 video[kMiniPairs] = {101, 200, 57, 300, 0, 81};
    static const quint32 audio[kMiniPairs] = {33, 40, 40, 41, 16, 8};
    return stream == 0 ? video[i] : audio[i];
}

// The hdrl list; indxData: the data of each stream's indx chunk, or empty.
QByteArray MiniHeaderList(const QList<QByteArray> &indxData)
{
    // Only the stream count is set; every other avih field keeps its default.
    TAviMainHeader avih;
    avih.streams = 2;
    QList<QByteArray> header = {Chunk("avih", RecordBytes(avih))};
    for (int s = 0; s < 2; ++s) {
        TAviStreamHeader strh;
        strh.fccType = s == 0 ? fcc::vids : fcc::auds;
        strh.fccHandler = s == 0 ? MakeFourcc("MJPG") : 0;
        QList<QByteArray> strl = {Chunk("strh", RecordBytes(strh)),
                                  Chunk("strf", s == 0 ? RecordBytes(TBitmapInfoHeader{}) : RecordBytes(TWaveFormatEx{}))};
        // An indx goes into each strl only when data for it is given.
        if (!indxData.isEmpty())
            strl.append(Chunk("indx", indxData[s]));
        header.append(List("strl", strl));
    }
    return List("hdrl", header);
}

TMiniFile MakeMini(const TMiniLayout &layout)
{
    // The indexes do not change the size of the header list, so the samples
    // are placed behind one with blank indexes.
    const QByteArray blankIndx(TAviIndexHeader::kSize + 8 * kMiniPairs, '\0');
    const QList<QByteArray> blankIndexes =
        layout.chunkIndx ? QList<QByteArray>{blankIndx, blankIndx} : QList<QByteArray>{};
    // moviFourcc is the file offset of the "movi" list type. Relative idx1 offsets and the indx
    // base offset are both counted from it.
    const qint64 moviList = 12 + MiniHeaderList(blankIndexes).size();
    const qint64 moviFourcc = moviList + 8;

    TMiniFile out;
    out.expected.resize(2);
    struct TPlaced
    {
        int stream;
        qint64 chunk;
        qint64 recList;
    };
    std::vector<TPlaced> placed;
    // A JUNK chunk comes first in movi, so the first sample is not at the start of the list.
    QByteArray moviData = Chunk("JUNK", QByteArray(10, '\0'));
    // Gives the file offset of the next byte appended to moviData: past moviFourcc's 4 bytes plus
    // what is already built.
    const auto here = [&] { return moviFourcc + 4 + moviData.size(); };
    for (int i = 0; i < kMiniPairs; ++i) {
        const qint64 rec = layout.recLists ? here() : -1;
        // Inside a rec list, the first chunk starts 12 bytes after the list: its LIST id, size and
        // type.
        const qint64 first = layout.recLists ? rec + 12 : here();
        QByteArray pair;
        for (int s = 0; s < 2; ++s) {
            const quint32 size = MiniSize(s, i);
            // pair already holds the earlier chunk with its pad byte, unless unpadded, so this is
            // the chunk's real file offset.
            const qint64 chunk = first + pair.size();
            const QByteArray bytes = Chunk(s == 0 ? "00dc" : "01wb", Payload(s, quint32(i), size));
            pair += layout.unpadded ? WithoutPad(bytes) : bytes;
            placed.push_back({s, chunk, rec});
            // Video keyframes every other frame, as the indexes will say.
            out.expected[size_t(s)].push_back({chunk + 8, size, s == 1 || i % 2 == 0});
        }
        moviData += layout.recLists ? List("rec ", {pair}) : pair;
        // A stray ix00 after the third pair must not be taken for a sample.
        if (i == 2)
            moviData += Chunk("ix00", QByteArray(32, '\x55'));
    }
    QByteArray movi = List("movi", {moviData});
    if (layout.zeroSizes)
        movi = WithDeclaredSize(movi, 0);
    QList<QByteArray> afterHeader = {movi};

    if (layout.idx1 != TIdx1::None) {
        QByteArray idx;
        // Each idx1 entry is four little-endian words: id, flags, offset and size.
        auto entry = [&](TFourcc id, quint32 flags, qint64 offset, quint32 size) {
            idx += Le32(id) + Le32(flags) + Le32(quint32(offset)) + Le32(size);
        };
        // Absolute offsets count from the file start; the other kinds count from moviFourcc.
        const qint64 base = layout.idx1 == TIdx1::Absolute ? 0 : moviFourcc;
        qint64 lastRec = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            const TPlaced &p = placed[k];
            const TAviSample &s = out.expected[size_t(p.stream)][k / 2];
            // A rec list gets one entry, with flag 0x1 and size 0, before its first chunk's entry.
            if (p.recList >= 0 && p.recList != lastRec) {
                entry(MakeFourcc("rec "), 0x1, p.recList - base, 0);
                lastRec = p.recList;
            }
            quint32 size = s.size;
            qint64 offset = p.chunk - base;
            // Entry 5, the audio chunk of pair 2, points far past the end of the file.
            if (layout.idx1 == TIdx1::OutsideFile && k == 5)
                offset = 0x7FFFFF00;
            // Entry 6, the video chunk of pair 3, claims 2 more bytes than it has.
            if (layout.idx1 == TIdx1::WrongSize && k == 6)
                size += 2;
            // The last two entries are left out, so the idx1 misses the final pair.
            if (layout.idx1 == TIdx1::Stale && k >= placed.size() - 2)
                break;
            // Flag 0x10 is written exactly where the expected sample is a keyframe.
            entry(p.stream == 0 ? MakeFourcc("00dc") : MakeFourcc("01wb"), s.keyframe ? 0x10 : 0, offset, size);
            // Entry 4 is written a second time.
            if (layout.idx1 == TIdx1::Duplicate && k == 4)
                entry(MakeFourcc("00dc"), 0x10, offset, size);
        }
        if (layout.idx1 == TIdx1::Garbage)
            for (qsizetype i = 0; i < idx.size(); ++i)
                idx[i] = char((i * 37 + 11) & 0xFF);
        afterHeader.append(Chunk("idx1", idx));
    }

    QList<QByteArray> indexes;
    // This loop runs only with chunkIndx; otherwise blankIndexes is empty and no indx is written.
    for (qsizetype s = 0; s < blankIndexes.size(); ++s) {
        TAviIndexHeader head;
        head.longsPerEntry = 2;
        head.indexType = AVI_INDEX_OF_CHUNKS;
        head.entriesInUse = kMiniPairs;
        head.chunkId = s == 0 ? MakeFourcc("00dc") : MakeFourcc("01wb");
        head.baseOffset = quint64(moviFourcc);
        QByteArray data = RecordBytes(head);
        for (int i = 0; i < kMiniPairs; ++i) {
            // The damaged index points entry 3 of stream 1 at sample 1.
            const bool damaged = layout.damageIndx && s == 1 && i == 3;
            const TAviSample &sample = out.expected[size_t(s)][size_t(i)];
            // In the damaged case, stream 1 entry 3 stores sample 1's offset but keeps its own
            // size.
            const qint64 offset = out.expected[size_t(s)][size_t(damaged ? 1 : i)].offset;
            data += Le32(quint32(offset - moviFourcc));
            // Here the top bit marks a sample that is not a keyframe, the reverse of idx1, which
            // flags keyframes.
            data += Le32(sample.size | (sample.keyframe ? 0 : 0x80000000u));
        }
        indexes.append(data);
    }
    // The real indexes are the same size as the blank ones, so the header list is unchanged in
    // size and the sample offsets still hold.
    out.bytes = Riff("AVI ", QList<QByteArray>{MiniHeaderList(indexes)} + afterHeader);
    if (layout.zeroSizes)
        out.bytes = WithDeclaredSize(out.bytes, 0);
    return out;
}

// Compares every sample. When keyframes is false, every sample is expected to be flagged a
// keyframe, because a scan has no flags to read.
void ExpectIndexed(const TAviSampleIndex &index, const TExpected &expected, bool keyframes)
{
    ASSERT_EQ(index.streams().size(), expected.size());
    for (size_t s = 0; s < expected.size(); ++s) {
        const auto &got = index.streams()[s].samples;
        ASSERT_EQ(got.size(), expected[s].size()) << "stream " << s;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, expected[s][i].offset) << "stream " << s << " sample " << i;
            EXPECT_EQ(got[i].size, expected[s][i].size) << "stream " << s << " sample " << i;
            EXPECT_EQ(got[i].keyframe, keyframes ? expected[s][i].keyframe : true) << "stream " << s << " sample " << i;
        }
    }
}

struct TMiniCase
{
    const char *name;
    TMiniLayout layout;
    TIndexSource source;
    // nullptr expects an empty warning.
    const char *warning; // text the warning contains; nullptr: no warning
};

class SampleIndexMini : public ::testing::TestWithParam<TMiniCase>
{
};

TEST_P(SampleIndexMini, FindsEverySample)
{
    const TMiniCase &c = GetParam();
    const TMiniFile file = MakeMini(c.layout);
    const TMemorySource source(file.bytes);
    TAviSampleIndex index;
    ASSERT_TRUE(index.build(source));
    EXPECT_EQ(index.source(), c.source);
    if (c.warning)
        EXPECT_TRUE(index.warning().contains(QLatin1String(c.warning))) << index.warning().toStdString();
    else
        EXPECT_TRUE(index.warning().isEmpty()) << index.warning().toStdString();
    EXPECT_FALSE(index.truncated());
    // Keyframe flags are compared only when an index was used.
    ExpectIndexed(index, file.expected, c.source != TIndexSource::Scan);
    EXPECT_EQ(index.videoStream(), 0);
    EXPECT_EQ(index.streams()[0].type, fcc::vids);
    EXPECT_EQ(index.streams()[0].handler, MakeFourcc("MJPG"));
    EXPECT_EQ(index.streams()[0].format.size(), TBitmapInfoHeader::kSize);
    EXPECT_EQ(index.streams()[1].type, fcc::auds);
    for (size_t s = 0; s < 2; ++s)
        for (size_t i = 0; i < file.expected[s].size(); ++i)
            EXPECT_EQ(ReadBack(source, file.expected[s][i].offset, file.expected[s][i].size),
                      Payload(int(s), quint32(i), MiniSize(int(s), int(i))));
}

// Positional flags in TMiniLayout field order.
TMiniLayout Layout(TIdx1 idx1, bool rec = false, bool chunkIndx = false, bool damageIndx = false, bool unpadded = false,
               bool zeroSizes = false)
{
    return {idx1, rec, chunkIndx, damageIndx, unpadded, zeroSizes};
}

// A valid OpenDML chunk index wins over idx1. A damaged indx falls back to a good idx1, any
// spoiled idx1 falls back to a scan with a "damaged" warning, and unpadded chunks scan with
// "Damaged data".
INSTANTIATE_TEST_SUITE_P(
    Sources, SampleIndexMini,
    ::testing::Values(
        TMiniCase{"Idx1Relative", Layout(TIdx1::Relative), TIndexSource::Idx1, nullptr},
        TMiniCase{"Idx1Absolute", Layout(TIdx1::Absolute), TIndexSource::Idx1, nullptr},
        TMiniCase{"Idx1WithRecLists", Layout(TIdx1::Relative, true), TIndexSource::Idx1, nullptr},
        TMiniCase{"ChunkIndx", Layout(TIdx1::None, false, true), TIndexSource::OpenDml, nullptr},
        TMiniCase{"ChunkIndxInRecLists", Layout(TIdx1::Absolute, true, true), TIndexSource::OpenDml, nullptr},
        TMiniCase{"DamagedIndxFallsBackToIdx1", Layout(TIdx1::Relative, false, true, true), TIndexSource::Idx1, nullptr},
        TMiniCase{"NoIndex", Layout(TIdx1::None), TIndexSource::Scan, "no index"},
        TMiniCase{"NoIndexRecLists", Layout(TIdx1::None, true), TIndexSource::Scan, "no index"},
        TMiniCase{"UnfinishedSizes", Layout(TIdx1::None, false, false, false, false, true), TIndexSource::Scan, "no index"},
        TMiniCase{"GarbageIdx1", Layout(TIdx1::Garbage), TIndexSource::Scan, "damaged"},
        TMiniCase{"Idx1OutsideFile", Layout(TIdx1::OutsideFile), TIndexSource::Scan, "damaged"},
        TMiniCase{"StaleIdx1", Layout(TIdx1::Stale), TIndexSource::Scan, "damaged"},
        TMiniCase{"Idx1WrongSize", Layout(TIdx1::WrongSize, true), TIndexSource::Scan, "damaged"},
        TMiniCase{"Idx1DuplicateEntry", Layout(TIdx1::Duplicate), TIndexSource::Scan, "damaged"},
        TMiniCase{"DamagedIndxAndIdx1", Layout(TIdx1::Garbage, false, true, true), TIndexSource::Scan, "damaged"},
        TMiniCase{"UnpaddedChunks", Layout(TIdx1::None, false, false, false, true), TIndexSource::Scan, "Damaged data"}),
    [](const ::testing::TestParamInfo<TMiniCase> &info) { return std::string(info.param.name); });

TEST(SampleIndex, ScanSkipsDamagedChunkAndResynchronises)
{
    const TMiniFile file = MakeMini(Layout(TIdx1::None));
    QByteArray bytes = file.bytes;
    // Wreck the header of video sample 3: the scan must find samples 4 and later.
    const qint64 head = file.expected[0][3].offset - 8;
    for (int i = 0; i < 8; ++i)
        bytes[head + i] = char(0xEE);
    TExpected expected = file.expected;
    // Only video sample 3 is lost; the scan must pick up again at the next good chunk.
    expected[0].erase(expected[0].begin() + 3);

    TAviSampleIndex index;
    ASSERT_TRUE(index.build(TMemorySource(bytes)));
    EXPECT_EQ(index.source(), TIndexSource::Scan);
    EXPECT_TRUE(index.warning().contains("Damaged data")) << index.warning().toStdString();
    ExpectIndexed(index, expected, false);
}

// A header or movi list whose size is impossible (past its part, short of
// its chunks, ending inside one) hides no sample: the walk goes on where the
// list's chunks really end.
TEST(SampleIndex, ListsOfWrongSizeHideNoSample)
{
    const TMiniFile file = MakeMini(Layout(TIdx1::Relative));
    // The hdrl LIST starts right after the 12-byte RIFF header.
    const qint64 hdrl = 12;
    const qint64 movi = file.bytes.indexOf("movi") - 8;
    const quint32 hdrlSize = U32At(file.bytes, hdrl + 4), moviSize = U32At(file.bytes, movi + 4);
    const struct
    {
        const char *name;
        qint64 list;
        quint32 size;
    } cases[] = {
        {"hdrl past the part", hdrl, 0xFFFFFFF0u},   {"hdrl of its type only", hdrl, 4},
        {"hdrl ending in a strl", hdrl, hdrlSize / 2}, {"hdrl ending in the movi list", hdrl, hdrlSize + 40},
        {"movi of its type only", movi, 4},           {"movi ending in a sample", movi, moviSize / 2 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = file.bytes;
        // Overwrites the list's size field, 4 bytes after its LIST id.
        bytes.replace(c.list + 4, 4, Le32(c.size));
        TAviSampleIndex index;
        ASSERT_TRUE(index.build(TMemorySource(bytes)));
        EXPECT_TRUE(index.warning().contains("wrong size")) << index.warning().toStdString();
        // The fallback source may vary by case, so keyframe flags are compared only when it is not
        // a scan.
        ExpectIndexed(index, file.expected, index.source() != TIndexSource::Scan);
    }
}

TEST(SampleIndex, RejectsWhatIsNotAnAvi)
{
    QByteArray wave("RIFF\x24\0\0\0WAVEfmt ", 16);
    wave.append(QByteArray(24, '\0'));
    QByteArray listFirst("LIST\x04\0\0\0hdrl", 12);
    listFirst.append(MakeMini(Layout(TIdx1::Relative)).bytes);
    QByteArray avixFirst = MakeMini(Layout(TIdx1::Relative)).bytes;
    // The form type at offset 8 becomes AVIX, so the first part is not an AVI part.
    avixFirst.replace(8, 4, "AVIX");
    QByteArray noise(5000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 251);

    // The inputs are: empty, an 11-byte RIFF too short for its form type, a WAVE form, a file that
    // opens with a LIST, an AVIX first part, and noise.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("RIFF\0\0\0\0AVI", 11), wave, listFirst, avixFirst, noise}) {
        TAviSampleIndex index;
        EXPECT_FALSE(index.build(TMemorySource(bytes)));
        EXPECT_TRUE(index.streams().empty());
        EXPECT_EQ(index.videoStream(), -1);
    }
}

// ---------------------------------------------------------------------------
// Files made by the writer: OpenDML across AVIX parts, damaged, truncated.

struct TWritten
{
    QByteArray bytes;
    TExpected expected;
};

// A DV type 2 file with small RIFF parts; stream 1 holds odd-sized audio chunks.
TWritten WriteOpenDml(int frames, bool openDml = true, qint64 partLimit = 0)
{
    if (partLimit == 0)
        partLimit = openDml ? 400000 : TAviWriterConfig::kDefaultPartLimit;
    QTemporaryDir dir;
    const QString path = dir.filePath("w.avi");
    TAviWriterConfig cfg = TAviWriterConfig::dvType2(TAviDvSystem::Pal, MakeDvInfo(TAviDvSystem::Pal), DvWaveFormat());
    cfg.openDml = openDml;
    cfg.partLimit = partLimit;
    TAviWriter writer;
    EXPECT_TRUE(writer.open(path, cfg));
    for (int i = 0; i < frames; ++i) {
        const QByteArray frame = MakeDvFrame(TAviDvSystem::Pal, quint32(i));
        // Every fourth video frame is a keyframe.
        EXPECT_TRUE(writer.writeSample(0, frame.constData(), quint32(frame.size()), i % 4 == 0));
        // 7681 audio bytes is odd, so each audio chunk has a pad byte.
        const QByteArray audio = Payload(1, quint32(i), 7681);
        EXPECT_TRUE(writer.writeSample(1, audio.constData(), quint32(audio.size())));
    }
    EXPECT_TRUE(writer.close());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    TWritten out;
    out.bytes = f.readAll();

    TAviSampleIndex index;
    EXPECT_TRUE(index.build(TMemorySource(out.bytes)));
    for (const TAviIndexedStream &s : index.streams())
        out.expected.push_back(s.samples);
    return out;
}

TEST(SampleIndex, OpenDmlAcrossAvixParts)
{
    const TWritten file = WriteOpenDml(12);
    const TMemorySource source(file.bytes);
    int parts = 0;
    for (const TFoundChunk &c : Children(source, 0, source.size()))
        parts += c.id == fcc::RIFF && (c.type == fcc::AVIX || c.type == fcc::AVI_) ? 1 : 0;
    EXPECT_GE(parts, 4);

    TAviSampleIndex index;
    ASSERT_TRUE(index.build(source));
    EXPECT_EQ(index.source(), TIndexSource::OpenDml);
    EXPECT_TRUE(index.warning().isEmpty());
    ASSERT_EQ(index.streams().size(), 2u);
    ASSERT_EQ(index.streams()[0].samples.size(), 12u);
    ASSERT_EQ(index.streams()[1].samples.size(), 12u);
    for (quint32 i = 0; i < 12; ++i) {
        const TAviSample &v = index.streams()[0].samples[i];
        EXPECT_EQ(ReadBack(source, v.offset, v.size), MakeDvFrame(TAviDvSystem::Pal, i));
        EXPECT_EQ(v.keyframe, i % 4 == 0);
        const TAviSample &a = index.streams()[1].samples[i];
        EXPECT_EQ(ReadBack(source, a.offset, a.size), Payload(1, i, 7681));
    }
    EXPECT_EQ(index.streams()[0].type, fcc::vids);
    EXPECT_EQ(index.streams()[0].header.rate, 25u);
    EXPECT_EQ(index.streams()[1].type, fcc::auds);

    // The scan of the same file finds the same places.
    QByteArray noIndex = file.bytes;
    const auto indx = Find(source, {"AVI ", "hdrl", "strl", "indx"});
    ASSERT_TRUE(indx);
    // data - 8 is where the chunk id sits.
    noIndex.replace(indx->data - 8, 4, "JUNK");
    const auto idx1 = Find(source, {"AVI ", "idx1"});
    ASSERT_TRUE(idx1);
    noIndex.replace(idx1->data - 8, 4, "JUNK");
    TAviSampleIndex scanned;
    ASSERT_TRUE(scanned.build(TMemorySource(noIndex)));
    EXPECT_EQ(scanned.source(), TIndexSource::Scan);
    ExpectIndexed(scanned, file.expected, false);
}

enum class TDamage { IxEntryOutside, IxIdWrong, SuperEntryOutside, SuperCountTooLarge, IxEntryMisplaced };

struct TDamageCase
{
    const char *name;
    TDamage damage;
    bool multiPart;
};

class SampleIndexDamagedOpenDml : public ::testing::TestWithParam<TDamageCase>
{
};

// A damaged OpenDML index is not used: a single-part file falls back to its
// idx1, a file with AVIX parts (whose idx1 covers only the first) is scanned.
TEST_P(SampleIndexDamagedOpenDml, FallsBack)
{
    const TDamageCase &c = GetParam();
    // Multi-part uses 10 frames with small parts. Single-part writes 4 frames under the default
    // limit, so its idx1 covers every sample.
    const TWritten file = c.multiPart ? WriteOpenDml(10) : WriteOpenDml(4, true, TAviWriterConfig::kDefaultPartLimit);
    QByteArray bytes = file.bytes;
    auto *raw = reinterpret_cast<quint8 *>(bytes.data());
    const TMemorySource intact(file.bytes);
    const auto strl = Find(intact, {"AVI ", "hdrl", "strl"});
    ASSERT_TRUE(strl);
    // The third child of the first strl (after strh and strf) must be its indx.
    const auto indx = Children(intact, strl->data + 4, strl->data + strl->size)[2];
    ASSERT_EQ(indx.id, fcc::indx);
    // Past the 24-byte head, each super-index entry takes 16 bytes, and the entry count is read 4
    // bytes into the indx data. With 3 entries the last one starts 24 + 32 = 56 bytes in.
    const qint64 lastEntry = indx.data + 24 + 16 * (le::u32(raw + indx.data + 4) - 1);
    // An entry's first 8 bytes are the file offset of its ix00 chunk header.
    const qint64 ix = qint64(le::u64(raw + lastEntry)); // the video stream's last ix00
    switch (c.damage) {
    case TDamage::IxEntryOutside:
        // ix + 32 skips the 8-byte chunk header and the 24-byte index head, reaching the first
        // entry's offset word.
        le::put32(raw + ix + 32, 0x7FFFFFF0);
        break;
    case TDamage::IxIdWrong:
        std::memcpy(raw + ix, "JUNK", 4);
        break;
    case TDamage::SuperEntryOutside:
        // Points the last super-index entry 100 bytes past the file end.
        le::put64(raw + lastEntry, quint64(bytes.size()) + 100);
        break;
    case TDamage::SuperCountTooLarge:
        // Claims far more entries than the indx holds.
        le::put32(raw + indx.data + 4, 100000);
        break;
    case TDamage::IxEntryMisplaced:
        // Shifts the first ix00 entry 16 bytes from its sample.
        le::put32(raw + ix + 32, le::u32(raw + ix + 32) + 16);
        break;
    }
    TAviSampleIndex index;
    ASSERT_TRUE(index.build(TMemorySource(bytes)));
    EXPECT_EQ(index.source(), c.multiPart ? TIndexSource::Scan : TIndexSource::Idx1);
    if (c.multiPart) {
        EXPECT_TRUE(index.warning().contains("damaged")) << index.warning().toStdString();
    }
    // Keyframe flags survive only in the single-part fallback to idx1.
    ExpectIndexed(index, file.expected, !c.multiPart);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SampleIndexDamagedOpenDml,
    ::testing::Values(TDamageCase{"IxEntryOutside", TDamage::IxEntryOutside, true},
                      TDamageCase{"IxIdWrong", TDamage::IxIdWrong, true},
                      TDamageCase{"SuperEntryOutside", TDamage::SuperEntryOutside, true},
                      TDamageCase{"SuperCountTooLarge", TDamage::SuperCountTooLarge, true},
                      TDamageCase{"IxEntryMisplaced", TDamage::IxEntryMisplaced, true},
                      TDamageCase{"SinglePartIxEntryMisplaced", TDamage::IxEntryMisplaced, false},
                      TDamageCase{"SinglePartSuperCountTooLarge", TDamage::SuperCountTooLarge, false}),
    [](const ::testing::TestParamInfo<TDamageCase> &info) { return std::string(info.param.name); });

struct TCutCase
{
    const char *name;
    bool openDml;
    int frame;      // cut in or after this video frame
    // A value of -1 cuts right at the end of the frame's data; otherwise this many bytes of it are
    // kept.
    qint64 into;    // bytes of its data kept; -1: cut right after the whole chunk
    bool unfinished = false; // RIFF and movi sizes 0, as left by a writer that never finished
};

class SampleIndexTruncated : public ::testing::TestWithParam<TCutCase>
{
};

TEST_P(SampleIndexTruncated, KeepsWhatIsInsideTheFile)
{
    const TCutCase &c = GetParam();
    const TWritten file = WriteOpenDml(10, c.openDml);
    const TAviSample &cutFrame = file.expected[0][size_t(c.frame)];
    // Cut position: the frame's data offset plus the bytes kept, or plus its whole size.
    const qint64 cut = c.into < 0 ? cutFrame.offset + cutFrame.size : cutFrame.offset + c.into;
    QByteArray bytes = file.bytes.left(cut);
    if (c.unfinished) {
        const auto movi = Find(TMemorySource(file.bytes), {"AVI ", "movi"});
        ASSERT_TRUE(movi);
        // Zeroes the RIFF size at offset 4 and the movi size, which sits 4 bytes before the movi
        // data.
        le::put32(reinterpret_cast<quint8 *>(bytes.data()) + 4, 0);
        le::put32(reinterpret_cast<quint8 *>(bytes.data()) + movi->data - 4, 0);
    }

    TExpected expected(2);
    for (size_t s = 0; s < 2; ++s)
        for (const TAviSample &sample : file.expected[s])
            if (sample.offset < cut)
                expected[s].push_back({sample.offset, quint32(std::min<qint64>(sample.size, cut - sample.offset)), true});

    TAviSampleIndex index;
    ASSERT_TRUE(index.build(TMemorySource(bytes)));
    EXPECT_EQ(index.source(), TIndexSource::Scan);
    EXPECT_TRUE(index.truncated());
    // A cut after a whole chunk reads as an early end; a cut inside one reads as an incomplete
    // last sample.
    EXPECT_TRUE(index.warning().contains(c.into < 0 ? "ends early." : "last sample is incomplete"))
        << index.warning().toStdString();
    ExpectIndexed(index, expected, false);
    // The cut frame itself counts, so frame + 1 video samples remain.
    EXPECT_EQ(index.streams()[0].samples.size(), size_t(c.frame + 1));
}

INSTANTIATE_TEST_SUITE_P(Cuts, SampleIndexTruncated,
                         ::testing::Values(TCutCase{"OpenDmlInLastPart", true, 9, 70001},
                                           TCutCase{"OpenDmlInFirstPart", true, 1, 5},
                                           TCutCase{"OpenDmlAfterWholeChunk", true, 8, -1},
                                           TCutCase{"Avi10InSample", false, 6, 143999},
                                           TCutCase{"UnfinishedAvi10InSample", false, 6, 1000, true}),
                         [](const ::testing::TestParamInfo<TCutCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An OpenDML file over 4 GiB, mostly holes.

bool SparseFilesWork(const QString &folder)
{
    // Writes one byte 256 MiB into a new file and checks that fewer than 4 MiB are allocated.
    // st_blocks counts 512-byte units.
    const QByteArray probe = QFile::encodeName(folder + "/sparse-probe");
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const char byte = 1;
    const bool written = ::pwrite(fd, &byte, 1, 256 << 20) == 1;
    struct stat st {};
    const bool sparse = written && ::fstat(fd, &st) == 0 && qint64(st.st_blocks) * 512 < (qint64(4) << 20);
    ::close(fd);
    ::unlink(probe.constData());
    return sparse;
}

TEST(SampleIndex, OpenDmlFileOver4GiB)
{
    QTemporaryDir dir;
    if (!SparseFilesWork(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system has no sparse files";
    struct statvfs fs {};
    // Even with holes, the test needs at least 64 MiB of free space.
    if (::statvfs(QFile::encodeName(dir.path()).constData(), &fs) != 0 || qint64(fs.f_bavail) * qint64(fs.f_frsize) < (qint64(64) << 20))
        GTEST_SKIP() << "too little free space";

    const QString path = dir.filePath("big.avi");
    const TAviDvSystem pal = TAviDvSystem::Pal;
    const qint64 fourGiB = qint64(1) << 32;
    const quint32 frameSize = DvFrameSize(pal);
    std::vector<quint32> real; // frames written with their data
    quint32 frames = 0;
    {
        TAviWriter writer;
        ASSERT_TRUE(writer.open(path, TAviWriterConfig::dvType1(pal, MakeDvInfo(pal))));
        auto realFrame = [&] {
            const QByteArray frame = MakeDvFrame(pal, frames);
            ASSERT_TRUE(writer.writeSample(0, frame.constData(), frameSize));
            real.push_back(frames++);
        };
        for (int i = 0; i < 3; ++i)
            realFrame();
        // Holes up to just short of 4 GiB of frames, then real ones across the line.
        const quint32 holes = quint32(fourGiB / (frameSize + 8)) - 3;
        for (quint32 i = 0; i < holes; ++i, ++frames)
            ASSERT_TRUE(writer.writeHole(0, frameSize)) << writer.errorString().toStdString();
        for (int i = 0; i < 4; ++i)
            realFrame();
        // 2000 more holes push the last real frames further past 4 GiB.
        for (int i = 0; i < 2000; ++i, ++frames)
            ASSERT_TRUE(writer.writeHole(0, frameSize));
        for (int i = 0; i < 2; ++i)
            realFrame();
        EXPECT_GE(writer.partCount(), 5);
        ASSERT_TRUE(writer.close()) << writer.errorString().toStdString();
    }

    TFileSource file(path);
    ASSERT_TRUE(file.isOpen());
    // The file must reach past 4 GiB plus 200 MiB, so its holes really took up space in the file.
    EXPECT_GT(file.size(), fourGiB + (qint64(200) << 20));
    TAviSampleIndex index;
    ASSERT_TRUE(index.build(file));
    EXPECT_EQ(index.source(), TIndexSource::OpenDml);
    ASSERT_EQ(index.streams().size(), 1u);
    const auto &samples = index.streams()[0].samples;
    ASSERT_EQ(samples.size(), size_t(frames));
    int beyond = 0;
    for (quint32 n : real) {
        const TAviSample &s = samples[n];
        EXPECT_EQ(s.size, frameSize);
        EXPECT_EQ(ReadBack(file, s.offset, s.size), MakeDvFrame(pal, n)) << "frame " << n;
        // Counts the real frames that sit past 4 GiB; at least the four written across the line
        // should.
        beyond += s.offset > fourGiB ? 1 : 0;
    }
    EXPECT_GE(beyond, 4);
    EXPECT_GT(samples.back().offset, fourGiB);
    // Each sample starts at least one whole chunk (data plus 8-byte header) after the one before,
    // so no offset wraps around at 4 GiB.
    for (size_t i = 1; i < samples.size(); ++i)
        ASSERT_GE(samples[i].offset, samples[i - 1].offset + frameSize + 8) << i;
}

} // namespace
