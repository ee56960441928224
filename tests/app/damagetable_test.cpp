// Damaged and unusual files through every kind of command: each row a
// fixture (a recording of the sample tool damaged at chosen bytes, or a file
// that is no video at all), a command, and what the run must end with: its
// exit status, what it says, and an output that an independent reader
// (ffprobe, or the frames listing) finds right. No row ends with exit 0 and
// no output, and no source file is ever changed.

#include "clirun.h"

#include "avi/bytesource.h"
#include "dv/dvcodes.h"
#include "support/riffreader.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>

namespace {

// Each sample is made with this many frames, so a whole output has 10 video packets, and at 25
// frames a second a full sound track lasts 10 / 25 = 0.4 s, as wav48 expects.
constexpr int kFrames = 10;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when every byte was written; Truncate makes an empty QByteArray produce an empty
// file, which the "empty file" fixture relies on.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes v little-endian over four bytes that must already exist in b; 0x7FFFFFF0 becomes F0 FF FF
// 7F.
void PutLe32(QByteArray &b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// An unopenable file gives nullopt rather than a search.
std::optional<riff::TFoundChunk> Chunk(const QString &path, const QStringList &where)
{
    TFileSource source(path);
    return source.isOpen() ? riff::Find(source, where) : std::nullopt;
}

// Data offset of DV frame n of the file's first stream (the n-th 00d? chunk of movi).
qint64 FrameOffset(const QString &path, int n)
{
    TFileSource source(path);
    const auto movi = riff::Find(source, {"AVI ", "movi"});
    if (!movi)
        return -1;
    // Only chunks whose id starts with "00d" are counted, and the post-increment makes n = 0 the
    // first one: for n = 5 the sixth such chunk's data offset is returned.
    int seen = 0;
    for (const riff::TFoundChunk &c : riff::Children(source, movi->data + 4, movi->data + movi->size)) {
        const QByteArray id = QByteArray::fromRawData(reinterpret_cast<const char *>(&c.id), 4);
        if (id.startsWith("00d") && seen++ == n)
            return c.data;
    }
    return -1;
}

// Calls change on every VAUX (video) or AAUX (audio) pack with this ID in DV frame n.
bool DamagePacks(const QString &path, int n, quint8 packId, bool audio, const std::function<void(quint8 *)> &change)
{
    // The whole file is read up front so that the packs can be changed in memory and written back
    // in one piece.
    QByteArray bytes = ReadAll(path);
    const qint64 frame = FrameOffset(path, n);
    if (frame < 0)
        return false;
    quint8 *f = reinterpret_cast<quint8 *>(bytes.data() + frame);
    int changed = 0;
    // Every sequence of the frame is visited, so each copy of a pack is changed, not only the
    // first one found.
    for (int seq = 0; seq < dif::Sequences625; ++seq) {
        if (audio) {
            for (int m = 0; m < dif::AudioBlocks; ++m)
                if (quint8 *pack = f + dif::AudioBlockOffset(seq, m) + 3; pack[0] == packId)
                    change(pack), ++changed;
        } else {
            // VAUX packs are looked for in the blocks that VauxPackOffset numbers 3 to 5.
            for (int b = 3; b <= 5; ++b)
                for (int i = 0; i < dif::PacksPerVaux; ++i)
                    if (quint8 *pack = f + dif::VauxPackOffset(seq, b, i); pack[0] == packId)
                        change(pack), ++changed;
        }
    }
    // Returns false when no pack carried packId, so a fixture whose pack is missing makes source()
    // fail instead of leaving an undamaged file behind.
    return changed > 0 && WriteAll(path, bytes);
}

// The size field of a chunk found by its path, set to size.
bool DamageSize(const QString &path, const QStringList &where, quint32 size)
{
    const auto c = Chunk(path, where);
    QByteArray bytes = ReadAll(path);
    if (!c || bytes.isEmpty())
        return false;
    // For a list, data points at its four-byte type, so data - 4 is the size field in either case.
    PutLe32(bytes, c->data - 4, size); // the size comes before the data (a list's data starts with its type)
    return WriteAll(path, bytes);
}

bool ZeroChunk(const QString &path, const QStringList &where)
{
    const auto c = Chunk(path, where);
    QByteArray bytes = ReadAll(path);
    if (!c || bytes.isEmpty())
        return false;
    // Only the chunk's data is zeroed; its id and size stay, so the chunk can still be found and
    // walked over.
    bytes.replace(c->data, c->size, QByteArray(int(c->size), '\0'));
    return WriteAll(path, bytes);
}

// The stream header's dwRate of the first stream.
bool ZeroRate(const QString &path)
{
    const auto strh = Chunk(path, {"AVI ", "hdrl", "strl", "strh"});
    QByteArray bytes = ReadAll(path);
    if (!strh || bytes.isEmpty())
        return false;
    // In the AVI stream header, dwRate sits 24 bytes into the data, after fccType, fccHandler,
    // dwFlags, wPriority, wLanguage, dwInitialFrames and dwScale.
    PutLe32(bytes, strh->data + 24, 0);
    return WriteAll(path, bytes);
}

// The format of the second stream (the sound of a type 2 file).
bool ZeroSoundFormat(const QString &path)
{
    TFileSource source(path);
    const auto hdrl = riff::Find(source, {"AVI ", "hdrl"});
    if (!hdrl)
        return false;
    int lists = 0;
    for (const riff::TFoundChunk &c : riff::Children(source, hdrl->data + 4, hdrl->data + hdrl->size)) {
        // Children of type 0 are skipped without being counted, because the && stops before
        // lists++; the second counted child is the one searched for strf.
        if (c.type == 0 || lists++ != 1)
            continue;
        for (const riff::TFoundChunk &s : riff::Children(source, c.data + 4, c.data + c.size)) {
            if (QByteArray::fromRawData(reinterpret_cast<const char *>(&s.id), 4) != "strf")
                continue;
            // The reader is closed before the file is read again as a whole and overwritten; if no
            // second list or no strf is found, nothing is written and false is returned.
            source.close();
            QByteArray bytes = ReadAll(path);
            bytes.replace(s.data, s.size, QByteArray(int(s.size), '\0'));
            return WriteAll(path, bytes);
        }
    }
    return false;
}

bool Truncate(const QString &path, qint64 size)
{
    return QFile::resize(path, size);
}

// ---------------------------------------------------------------- fixtures

struct TFixture
{
    // Also names the fixture's folder, with spaces turned into underscores, and is what
    // TRow.fixture refers to.
    const char *name;
    int type; // 1 or 2: the sample made first; 0: none
    // Applied to the path after any sample is made; false, or a path it could not create, makes
    // source() return an empty string.
    std::function<bool(const QString &)> damage;
};

const std::vector<TFixture> &Fixtures()
{
    // Static, so the table is built once and FixtureNamed can return pointers into it that stay
    // valid.
    static const std::vector<TFixture> fixtures = {
        {"frame 0 says NTSC", 1,
         [](const QString &p) {
             // Clears bit 0x20 of the fourth byte of every matching VAUX pack in frame 0.
             return DamagePacks(p, 0, dvpack::VauxSource, false, [](quint8 *pack) { pack[3] &= quint8(~0x20); });
         }},
        {"frame 0 sound pack says 32 kHz", 1,
         [](const QString &p) {
             // Replaces bits 3 to 5 (mask 0x38) of the fifth byte with the value 2, leaving the
             // other bits as they were.
             return DamagePacks(p, 0, dvpack::AauxSource, true,
                                [](quint8 *pack) { pack[4] = quint8((pack[4] & ~0x38) | (2 << 3)); });
         }},
        {"hdrl size impossible", 2, [](const QString &p) { return DamageSize(p, {"AVI ", "hdrl"}, 0x7FFFFFF0); }},
        {"movi size impossible", 1, [](const QString &p) { return DamageSize(p, {"AVI ", "movi"}, 0x7FFFFFF0); }},
        {"strh rate 0", 1, ZeroRate},
        {"sound format zeroed", 2, ZeroSoundFormat},
        {"idx1 zeroed", 1, [](const QString &p) { return ZeroChunk(p, {"AVI ", "idx1"}); }},
        {"cut inside frame 0", 1, [](const QString &p) { return Truncate(p, FrameOffset(p, 0) + 50000); }},
        {"frame 5 garbled", 1,
         [](const QString &p) {
             QByteArray bytes = ReadAll(p);
             const qint64 at = FrameOffset(p, 5);
             if (at < 0)
                 return false;
             // Every seventh byte of the sixth frame is overwritten, with 0xA5 ^ i: i = 0 writes
             // 0xA5 and i = 7 writes 0xA2.
             for (int i = 0; i < dif::FrameSize625; i += 7)
                 bytes[at + i] = char(0xA5 ^ i);
             return WriteAll(p, bytes);
         }},
        {"empty file", 0, [](const QString &p) { return WriteAll(p, {}); }},
        {"zeros", 0, [](const QString &p) { return WriteAll(p, QByteArray(300000, '\0')); }},
        {"a WAV file", 0,
         [](const QString &p) {
             // ffmpeg writes a real WAV file under the name tape.avi, so only the contents, not
             // the name, show that it is no AVI.
             const TRun r = run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-f", "wav", "-y", p});
             return r.exitCode == 0;
         }},
        {"a FIFO", 0, [](const QString &p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
    };
    return fixtures;
}

// ------------------------------------------------------------- the checks

QString ProbeEntry(const QString &file, const char *stream, const char *entry)
{
    const TRun r = run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                   QStringLiteral("stream=%1").arg(entry), "-of", "csv=p=0", file});
    // Empty when ffprobe finds no such stream or entry, so a comparison with an expected value
    // fails.
    return QString::fromUtf8(r.out).trimmed();
}

qint64 ProbedPackets(const QString &file)
{
    const TRun r = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                   "stream=nb_read_packets", "-of", "csv=p=0", file});
    // A failed ffprobe gives -1, which never equals a frame count.
    return r.exitCode == 0 ? QString::fromUtf8(r.out).trimmed().toLongLong() : -1;
}

// A whole PAL DV video of every source frame.
void ExpectDvVideo(const QString &file, int frames = kFrames)
{
    EXPECT_EQ(ProbedPackets(file), frames) << file.toStdString();
    const std::vector<TFrameRow> rows = FrameRows(file);
    // An ASSERT here returns only from this helper; the row's other checks still run.
    ASSERT_EQ(int(rows.size()), frames);
    for (const TFrameRow &r : rows)
        EXPECT_EQ(r.system, "PAL");
}

struct TRow
{
    const char *fixture;
    QStringList command;
    // Only 0 against non-zero is compared; the exact failing status is not.
    int exitCode;       // 0, or != 0 (any failure: 1)
    // Matched with contains on stdout and stderr together, and "" is contained in any text.
    const char *says;   // on stderr or stdout; "" for anything
    // Appended to "tape", e.g. "_type2.avi" gives tape_type2.avi in the fixture's folder.
    const char *output; // suffix of the output beside the source; "" for none
    std::function<void(const QString &output)> check;
};

class DamageTable : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString source(const TFixture &f)
    {
        const QString folder = dir.filePath(QString::fromLatin1(f.name).replace(' ', '_'));
        QDir().mkpath(folder);
        const QString path = folder + "/tape.avi";
        // Rows that share a fixture reuse the file already made; this holds only because each row
        // also checks that the source is unchanged. isSymLink covers a link whose target does not
        // exist.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return path;
        // Fixtures of type 0 get no sample; their damage function alone creates the file.
        if (f.type != 0
            && sample({"--frames", QString::number(kFrames), "--type", QString::number(f.type), path}).exitCode != 0)
            return {};
        return f.damage(path) ? path : QString();
    }
};

const TFixture *FixtureNamed(const char *name)
{
    for (const TFixture &f : Fixtures())
        if (QByteArray(f.name) == name)
            return &f;
    return nullptr;
}

TEST_F(DamageTable, EveryCommandDoesItsWorkOrSaysWhyAndFails)
{
    if (!haveTool("ffprobe") || !haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const auto dv = [](const QString &out) { ExpectDvVideo(out); };
    const auto pal25 = [](const QString &out) {
        // Frames 0 to 4 last 5 / 25 = 0.200 s, so the first cue ends and the second begins at
        // 00:00:00,200.
        const QByteArray srt = ReadAll(out);
        // The sample's datecode jumps at its sixth frame: two cues at 25 frames a second.
        EXPECT_TRUE(srt.startsWith("1\r\n00:00:00,000 --> 00:00:00,200\r\n")) << srt.constData();
        EXPECT_TRUE(srt.contains("\r\n2\r\n00:00:00,200 --> 00:00:00,400\r\n")) << srt.constData();
    };
    const auto wav48 = [](const QString &out) {
        EXPECT_EQ(ProbeEntry(out, "a:0", "sample_rate"), "48000");
        EXPECT_EQ(ProbeEntry(out, "a:0", "channels"), "2");
        EXPECT_NEAR(ProbeEntry(out, "a:0", "duration").toDouble(), 0.4, 0.01);
    };
    const auto sound48 = [](const QString &out) {
        ExpectDvVideo(out);
        EXPECT_EQ(ProbeEntry(out, "a:0", "sample_rate"), "48000");
    };
    // An empty function: a row with it has no check beyond its exit status and message.
    const auto nothing = std::function<void(const QString &)>();

    const std::vector<TRow> rows = {
        // One damaged pack does not decide the file.
        {"frame 0 says NTSC", {"info"}, 0, "frame_rate         25", "", nothing},
        {"frame 0 says NTSC", {"CreerSrt"}, 0, "", ".srt", pal25},
        {"frame 0 says NTSC", {"ConvertirDV2"}, 0, "", "_type2.avi", dv},
        {"frame 0 sound pack says 32 kHz", {"ExtraireAudio"}, 0, "", ".wav", wav48},
        {"frame 0 sound pack says 32 kHz", {"ConvertirDV2"}, 0, "", "_type2.avi", sound48},
        // Frames found though the list sizes are impossible.
        {"hdrl size impossible", {"info"}, 0, "frame_count        10", "", nothing},
        {"hdrl size impossible", {"CreerSrt"}, 0, "", ".srt", pal25},
        {"hdrl size impossible", {"ConvertirDV1"}, 0, "", "_type1.avi", dv},
        {"movi size impossible", {"CreerSrt"}, 0, "", ".srt", pal25},
        {"movi size impossible", {"ConvertirDV2"}, 0, "", "_type2.avi", dv},
        // The frame rate of DV follows its frames.
        {"strh rate 0", {"info"}, 0, "frame_count        10", "", nothing},
        {"strh rate 0", {"ConvertirDV2"}, 0, "", "_type2.avi", dv},
        {"strh rate 0", {"riff"}, 0, "Bad rate", "", nothing},
        // The DV frames' own sound packs are the truth for DV sound.
        {"sound format zeroed", {"ConvertirDV1"}, 0, "", "_type1.avi", sound48},
        {"sound format zeroed", {"ExtraireAudio"}, 0, "", ".wav", wav48},
        {"idx1 zeroed", {"CreerSrt"}, 0, "", ".srt", pal25},
        {"idx1 zeroed", {"riff"}, 0, "Damaged index", "", nothing},
        // No frame: nothing to write, and it is said.
        {"cut inside frame 0", {"ConvertirNTSC"}, 1, "", "", nothing},
        {"cut inside frame 0", {"Incruster"}, 1, "", "", nothing},
        {"cut inside frame 0", {"ConvertirDV2"}, 1, "", "", nothing},
        // A frame that cannot be parsed passes through: the output is whole.
        {"frame 5 garbled", {"Incruster"}, 0, "", "_in.avi",
         [](const QString &out) { EXPECT_EQ(ProbedPackets(out), kFrames); }},
        {"frame 5 garbled", {"ConvertirDV2"}, 0, "", "_type2.avi",
         [](const QString &out) { EXPECT_EQ(ProbedPackets(out), kFrames); }},
        // Files that are no video: every command says so and fails.
        {"empty file", {"info"}, 1, "empty", "", nothing},
        {"empty file", {"riff"}, 1, "empty", "", nothing},
        {"empty file", {"CreerSrt"}, 1, "", "", nothing},
        {"zeros", {"info"}, 1, "", "", nothing},
        {"zeros", {"ConvertirDV1"}, 1, "", "", nothing},
        {"zeros", {"ExtraireAudio"}, 1, "", "", nothing},
        {"a WAV file", {"info"}, 1, "", "", nothing},
        {"a WAV file", {"ExtraireAudio"}, 1, "", "", nothing},
        {"a FIFO", {"info"}, 1, "Not a regular file", "", nothing},
        {"a FIFO", {"CreerSrt"}, 1, "Not a regular file", "", nothing},
        {"a FIFO", {"riff"}, 1, "Not a regular file", "", nothing},
    };

    for (const TRow &row : rows) {
        const TFixture *fixture = FixtureNamed(row.fixture);
        ASSERT_NE(fixture, nullptr) << row.fixture;
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(QLatin1String(row.fixture), row.command.join(' ')).toStdString());
        const QString file = source(*fixture);
        ASSERT_FALSE(file.isEmpty());
        const QString folder = QFileInfo(file).absolutePath();
        // A FIFO is neither hashed nor compared, because opening it for reading would wait for a
        // writer.
        const bool fifo = QFileInfo(file).exists() && !QFileInfo(file).isFile();
        const QByteArray before = fifo ? QByteArray() : QCryptographicHash::hash(ReadAll(file), QCryptographicHash::Sha1);
        // QDir::System makes the listing include the FIFO and other entries that are not regular
        // files.
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);

        QStringList args = row.command;
        // info and riff are run without --yes, as the table's commands expect.
        if (args.front() != "info" && args.front() != "riff")
            args << "--yes";
        const TRun r = run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args << file, 30000);
        const QByteArray said = r.out + r.err;
        // run gives -1 when the run does not end within 30 s or does not exit normally; the
        // remaining rows are then not tried.
        ASSERT_NE(r.exitCode, -1) << "the run hangs or crashes";
        if (row.exitCode == 0) {
            EXPECT_EQ(r.exitCode, 0) << said.constData();
        } else {
            EXPECT_NE(r.exitCode, 0) << said.constData();
        }
        EXPECT_TRUE(said.contains(row.says)) << said.constData();
        if (!fifo) {
            EXPECT_EQ(QCryptographicHash::hash(ReadAll(file), QCryptographicHash::Sha1), before) << "the source changed";
        }

        const QStringList written = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        // The output must be a regular file beside the source.
        if (*row.output) {
            const QString output = folder + "/tape" + row.output;
            if (!QFileInfo(output).isFile()) {
                ADD_FAILURE() << "no output; the folder holds " << written.join(' ').toStdString();
                // The remaining checks, including the exit-0 one, are skipped for this row.
                continue;
            }
            if (row.check)
                row.check(output);
            // Removing the output keeps the folder's listing the same for the next row that uses
            // this fixture.
            QFile::remove(output);
        } else if (args.front() != "info" && args.front() != "riff") {
            // A command that writes nothing must also leave no partial or temporary file in the
            // folder.
            EXPECT_EQ(written, filesBefore) << "no output, no temporary file left";
        }
        if (r.exitCode == 0) {
            // An exit status of 0 is accepted only with an output, or from the two commands that
            // only report.
            EXPECT_TRUE(*row.output || args.front() == "info" || args.front() == "riff")
                << "exit 0 without an output";
        }
    }
}

} // namespace
