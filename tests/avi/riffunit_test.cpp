/*
 * Builds RIFF/AVI files in memory and checks the line list TRiffReport writes about them: the
 * header and footer banners, an indented tree of chunk and list lines, blue titled sections around
 * each known record, field values, and red warnings for bad lengths, trailing garbage, cut files,
 * zeroed indexes and zero rates. The helpers turn the marked-up lines into plain display text and
 * rebuild the expected chunk, type and title lines, so each test compares strings. Very large
 * layouts come from a sparse source where only the header bytes are placed, and a keep-responsive
 * callback lets a build be cancelled midway and then reused.
 */
#include "avi/riffunit.h"

#include "framework/linkmarkup.h"
#include "support/riffbuilder.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace riff;

namespace {

// A fixed clock for the report, so the "analysed on" banner line is the same on every run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 4, 7));

// Each report here uses the fixed clock; the name defaults to a path whose file name appears in
// the head banner and whose full path appears in the footer.
QStringList Report(const QByteArray &bytes, const QString &name = QStringLiteral("/videos/clip.avi"))
{
    TRiffReport report;
    report.setNow(kNow);
    return report.build(TMemorySource(bytes), name);
}

// One display line per marked-up line; the title and tree scans below rely on both lists sharing
// their indexes.
QStringList DisplayLines(const QStringList &lines)
{
    return RiffReportPlainText(lines).split(QLatin1Char('\n'));
}

// The chunk and list type lines of the walk, as displayed.
QStringList TreeLines(const QStringList &lines)
{
    // A chunk line is indentation, a four-character id, two spaces and eight uppercase hex digits,
    // as ChunkLine writes it; a type line is whole groups of four spaces and then exactly four
    // characters, so any unindented four-character line also counts.
    static const QRegularExpression chunkLine(QStringLiteral("^ *.{4}  [0-9A-F]{8}$"));
    static const QRegularExpression typeLine(QStringLiteral("^( {4})*.{4}$"));
    QStringList tree;
    const QStringList display = DisplayLines(lines);
    // If the start banner is missing, indexOf gives -1 and the scan begins at the first line.
    const qsizetype start = display.indexOf(QRegularExpression(QStringLiteral(".*Start of Avi RIFF.*")));
    for (qsizetype i = start + 1; i < display.size(); ++i) {
        if (chunkLine.match(display[i]).hasMatch() || typeLine.match(display[i]).hasMatch())
            tree.append(display[i]);
    }
    return tree;
}

// The section titles of the walk, without their fill characters.
QStringList SectionTitles(const QStringList &lines)
{
    QStringList titles;
    const QStringList display = DisplayLines(lines);
    const qsizetype start = display.indexOf(QRegularExpression(QStringLiteral(".*Start of Avi RIFF.*")));
    const qsizetype end = display.indexOf(QRegularExpression(QStringLiteral(".* End of Header .*")));
    for (qsizetype i = start + 1; i < end; ++i) {
        // The test of markup uses the raw line and the text comes from the display line at the
        // same index; the strip drops leading and trailing spaces and dashes, so "---- End of
        // Index ----" becomes "End of Index".
        if (lines[i].startsWith(QLatin1String("<B><COLOR Blue>")))
            titles.append(QString(display[i]).remove(QRegularExpression(QStringLiteral("^[ -]*|[ -]*$"))));
    }
    return titles;
}

QString Hex8(quint32 v)
{
    // Eight uppercase hex digits with leading zeros, e.g. 56 gives "00000038".
    return QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString ChunkLine(int depth, const char *id, quint32 size)
{
    // Four spaces per depth, so ChunkLine(2, "avih", 56) is eight spaces, "avih", two spaces and
    // "00000038".
    return QString(4 * depth, QLatin1Char(' ')) + QLatin1String(id) + QLatin1String("  ") + Hex8(size);
}

QString TypeLine(int depth, const char *type)
{
    return QString(4 * depth, QLatin1Char(' ')) + QLatin1String(type);
}

QString Title(const QString &prefix, QChar fill, const QString &text)
{
    // The fill on each side is half of what the prefix and text leave of 50 characters, rounded
    // down and never below zero; an 18-character text with no prefix gets 16 fill characters each
    // side, and an odd remainder loses its last character.
    const QString f(qMax<qsizetype>(0, (50 - prefix.size() - text.size()) / 2), fill);
    return QLatin1String("<B><COLOR Blue>") + prefix + f + text + f + QLatin1String("</COLOR></B>");
}

TEST(RiffReport, HeaderAndFooterLines)
{
    // An empty AVI RIFF holds only its four-byte form type, so its size field is 4.
    const QStringList lines = Report(Riff("AVI ", {}), QStringLiteral("/videos/clip.avi"));
    const QString rule(50, QLatin1Char('-'));
    const QStringList head = {
        QLatin1String("<COLOR Blue><B>") + rule,
        QString(),
        QLatin1String("<B><COLOR Blue>*********  Header of the file clip.avi  *********</COLOR></B>"),
        QString(),
        QLatin1String("<B><COLOR Blue>         analysed on 2024/03/5 at 9:04:07         </COLOR></B>"),
        Title(QString(), QLatin1Char(' '), QStringLiteral("with Tarvex")),
        QString(),
        Title(QString(), QLatin1Char(' '), QStringLiteral("Visit my website:")),
        Title(QString(), QLatin1Char(' '), QStringLiteral("https://tarvex.app")),
        QString(),
        QLatin1String("<B><COLOR Blue>--------------- Start of Avi RIFF ---------------</COLOR></B>"),
        QStringLiteral("</B></COLOR>"),
        ChunkLine(0, "RIFF", 4),
        TypeLine(0, "AVI "),
        QString(),
        QLatin1String("<B><COLOR Blue>----------------- End of Header -----------------</COLOR></B>"),
        QLatin1String("<B><COLOR Blue>                 /videos/clip.avi                 </COLOR></B>"),
        QString(),
        rule,
    };
    // Comparing the whole list pins every banner line, the blank lines between them and their
    // order.
    EXPECT_EQ(lines, head);
}

TEST(RiffReport, Type1Tree)
{
    TDvAviSpec layout;
    layout.type = 1;
    const QByteArray file = DvAviFile(layout);
    const QStringList lines = Report(file);
    // A list's type sits 8 bytes after the start of its LIST header (four bytes of id, four of
    // size), so each offset points at the header and its size is read 4 bytes further on; this
    // takes the first place those four bytes occur in the file.
    const qint64 hdrl = file.indexOf("hdrl") - 8;
    const qint64 strl = file.indexOf("strl") - 8;
    const qint64 movi = file.indexOf("movi") - 8;
    const QStringList expected = {
        ChunkLine(0, "RIFF", U32At(file, 4)), TypeLine(0, "AVI "),
        ChunkLine(1, "LIST", U32At(file, hdrl + 4)), TypeLine(1, "hdrl"),
        ChunkLine(2, "avih", 56),
        ChunkLine(2, "LIST", U32At(file, strl + 4)), TypeLine(2, "strl"),
        ChunkLine(3, "strh", 56),
        ChunkLine(3, "strf", 32),
        ChunkLine(1, "LIST", U32At(file, movi + 4)), TypeLine(1, "movi"),
        ChunkLine(1, "idx1", 48),
    };
    // The expected tree has no lines for chunks inside movi, and idx1 follows movi at depth 1.
    EXPECT_EQ(TreeLines(lines), expected);
    const QStringList titles = {
        "Start of AVI Main Header", "End of Main Header",
        "(Interleaved)", "Start of AVI Stream Header", "End of AVI Stream Header",
        "Start of DVInfo", "End of DVINfo",
        "Start of an OldIndex", "End of OldIndex",
    };
    EXPECT_EQ(SectionTitles(lines), titles);
    EXPECT_TRUE(DisplayLines(lines).contains(QStringLiteral("            DVVAuxSrc = FF20FFFF")));
}

TEST(RiffReport, Type2SectionsAndFieldFormats)
{
    TDvAviSpec layout;
    layout.indxType = AVI_INDEX_OF_CHUNKS;
    const TAviMainHeader main = DvMainHeader(layout);
    TAviStreamHeader video = DvVideoStreamHeader(layout);
    // Negative values here must come out with a minus sign, as the expected lines below show, with
    // -32768 at the bottom of the 16-bit range.
    video.left = -2;
    video.top = -32768;
    video.language = 0x0409;
    video.flags = 0xAB;
    TBitmapInfoHeader bitmap = DvBitmapInfo(layout);
    bitmap.height = -576;
    bitmap.xPelsPerMeter = -1;
    TAviIndexHeader ix;
    ix.longsPerEntry = 2;
    ix.indexType = AVI_INDEX_OF_CHUNKS;
    ix.entriesInUse = 0x1234;
    ix.chunkId = MakeFourcc("00dc");
    // A base offset beyond 32 bits must print as 16 hex digits.
    ix.baseOffset = 0x123456789AULL;
    ix.reserved = 0xDEADBEEF;

    // The video strl carries a super index and the audio strl none; one standard index record sits
    // inside movi and a second at the top level, and only the top-level one is walked.
    const QByteArray file = Riff("AVI ", {
        List("hdrl", {Chunk("avih", RecordBytes(main)),
                      List("strl", {Chunk("strh", RecordBytes(video)),
                                    Chunk("strf", RecordBytes(bitmap) + RecordBytes(DvInfo(layout))),
                                    Chunk("indx", SuperIndexData(AVI_INDEX_OF_CHUNKS, "00dc"))}),
                      List("strl", {Chunk("strh", RecordBytes(DvAudioStreamHeader())),
                                    Chunk("strf", RecordBytes(DvWaveFormat()))})}),
        List("movi", {Chunk("ix00", RecordBytes(ix) + QByteArray(8, '\0'))}),
        Chunk("ix01", RecordBytes(ix) + QByteArray(8, '\0')),
    });
    const QStringList lines = Report(file);
    const QStringList titles = {
        "Start of AVI Main Header", "End of Main Header",
        "(Video)", "Start of AVI Stream Header", "End of AVI Stream Header",
        "Start of Stream Format Header", "Start of DVInfo", "End of DVINfo", "End of AVI Stream Format",
        "Start of an Index", "End of Index",
        "(Audio)", "Start of AVI Stream Header", "End of AVI Stream Header",
        "Start of Stream Format Header", "End of AVI Stream Format",
        "Start of an Index", "End of Index", // ix01 (the ix00 inside movi is not entered)
    };
    EXPECT_EQ(SectionTitles(lines), titles);

    const QStringList display = DisplayLines(lines);
    const QString i3(12, QLatin1Char(' '));
    const QString i1(4, QLatin1Char(' '));
    // Indentation tells the levels apart: 12 spaces for fields of records three lists deep, 4 for
    // the top-level ix01 and 8 for avih, so "wLongsPerEntry = 0004" can only come from the super
    // index and "0002" from ix01.
    for (const QString &expected : {
             i3 + "FourccType = vids", i3 + "FourccHandler = dvsd", i3 + "Flags = 000000AB", i3 + "Priority = 0",
             i3 + "Language = 0409", i3 + "Scale = 1", i3 + "Rate = 25", i3 + "Quality = FFFFFFFF",
             i3 + "rcFrame.Left = -2", i3 + "rcFrame.Top = -32768", i3 + "rcFrame.Right = 720",
             i3 + "biSize = 40", i3 + "biWidth = 720", i3 + "biHeight = -576", i3 + "biCompression = dvsd",
             i3 + "biXPelsPerMeter = -1", i3 + "biSizeImage = 144000", i3 + "DVAAuxSrc = C0E000D0",
             i3 + "wLongsPerEntry = 0004", i3 + "bIndexType = 1", i3 + "nEntriesInUse = 00000001",
             i3 + "dwChunkId = 00dc",
             i3 + "FormatTag = 1", i3 + "Channels = 2", i3 + "SamplesPerSec = 48000", i3 + "BlockAlign = 4",
             i3 + "cbSize = 0", i3 + "SampleSize = 4",
             i1 + "wLongsPerEntry = 0002", i1 + "bIndexSubType = 0", i1 + "nEntriesInUse = 00001234",
             i1 + "qwBaseOffset = 000000123456789A", i1 + "dwReserved_3 = DEADBEEF",
             QString(8, QLatin1Char(' ')) + "Flags = 00000110" /* avih */}) {
        EXPECT_TRUE(display.contains(expected)) << qPrintable(expected);
    }
}

TEST(RiffReport, GarbageAfterLastPart)
{
    // 1000 trailing zero bytes are reported as 000003E8 bytes of garbage, followed by a blank line
    // and the end banner, and not as an unexpected end.
    const QStringList lines = Report(DvAviFile({}) + QByteArray(1000, '\0'));
    const qsizetype at = lines.indexOf(
        QStringLiteral("<COLOR Red>>>> There are 000003E8 bytes of garbage at the end of the file</COLOR>"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1], QString());
    EXPECT_TRUE(lines[at + 2].contains(QLatin1String(" End of Header ")));
    EXPECT_FALSE(RiffReportPlainText(lines).contains(QLatin1String("Unexpected end")));
}

TEST(RiffReport, FileCutInsideMovi)
{
    const QByteArray full = DvAviFile({});
    const qint64 movi = full.indexOf("movi") - 8;
    // Keeping 40 bytes from the movi LIST header leaves 40 - 8 = 32 bytes after its size field,
    // which the warning below names as the length it should have had.
    const QByteArray file = full.left(movi + 40);
    TRiffReport report;
    const QStringList lines = report.build(TMemorySource(file), QStringLiteral("cut.avi"));
    // A file cut short inside movi only gets bad-length warnings; it does not count as an
    // unexpected end.
    EXPECT_FALSE(report.unexpectedEnd());

    const qsizetype riff = lines.indexOf(ChunkLine(0, "RIFF", U32At(file, 4)));
    ASSERT_GE(riff, 0);
    // Each bad-length warning takes two lines, the red colour opening on the first and closing on
    // the second, both indented like the chunk line they follow.
    EXPECT_EQ(lines[riff + 1], QStringLiteral("<COLOR Red>>>> Bad chunk length:"));
    EXPECT_EQ(lines[riff + 2], QStringLiteral(">>> %1 instead of %2</COLOR>").arg(Hex8(U32At(file, 4)), Hex8(quint32(file.size() - 8))));

    const quint32 moviSize = U32At(file, movi + 4);
    const qsizetype list = lines.indexOf(ChunkLine(1, "LIST", moviSize));
    ASSERT_GE(list, 0);
    EXPECT_EQ(lines[list + 1], QStringLiteral("<COLOR Red>    >>> Bad chunk length:"));
    EXPECT_EQ(lines[list + 2], QStringLiteral("    >>> %1 instead of %2</COLOR>").arg(Hex8(moviSize), Hex8(32)));
    EXPECT_EQ(lines[list + 3], TypeLine(1, "movi"));
    EXPECT_FALSE(RiffReportPlainText(lines).contains(QLatin1String("Unexpected end")));
}

TEST(RiffReport, FileCutInsideHeaderRecordEndsUnexpectedly)
{
    const QByteArray full = DvAviFile({});
    for (const char *inside : {"avih", "strh", "strf"}) {
        TRiffReport report;
        // Cutting 20 bytes into each record leaves less than the record, so the walk must stop
        // with the unexpected-end title instead of reading past the data.
        const QStringList lines = report.build(TMemorySource(full.left(ChunkDataOffset(full, inside) + 20)), "cut.avi");
        EXPECT_TRUE(report.unexpectedEnd()) << inside;
        // The red prefix counts toward the 50-character width: (50 - 14 - 14) / 2 gives 11 spaces
        // on each side.
        const QString unexpected = Title(QStringLiteral("<COLOR Red><B>"), QLatin1Char(' '), QStringLiteral("Unexpected end"));
        const qsizetype at = lines.indexOf(unexpected);
        ASSERT_GE(at, 0) << inside;
        EXPECT_EQ(lines[at + 1], QStringLiteral("</B></COLOR>"));
        EXPECT_TRUE(lines[at + 2].contains(QLatin1String(" End of Header ")));
    }
}

// Damage the walk itself cannot see is named in red under its record: an
// index whose entries name no chunk, a stream header without a rate, a file
// without a byte.
TEST(RiffReport, ZeroedIndexRateOfZeroAndEmptyFile)
{
    QByteArray file = DvAviFile({});
    const QStringList good = Report(file);
    // A file built whole has no ">>>" warning anywhere in its report.
    EXPECT_FALSE(RiffReportPlainText(good).contains(QLatin1String(">>>")));

    const qint64 idx1 = ChunkDataOffset(file, "idx1");
    // Each idx1 entry is 16 bytes and the chunk's size field sits just before its data, so all
    // entries are zeroed and the warning must say N of its N.
    const qint64 entries = U32At(file, idx1 - 4) / 16;
    file.replace(idx1, 16 * entries, QByteArray(16 * entries, '\0'));
    const qint64 strh = ChunkDataOffset(file, "strh", 1); // the audio stream
    // dwRate lies 24 bytes into a stream header, after the two fourccs, flags, priority and
    // language, initial frames and scale (4 + 4 + 4 + 2 + 2 + 4 + 4).
    file.replace(strh + 24, 4, QByteArray(4, '\0'));     // dwRate
    const QStringList lines = Report(file);
    const qsizetype index = lines.indexOf(
        QStringLiteral("<COLOR Red>    >>> Damaged index: %1 of its %1 entries name no chunk</COLOR>").arg(entries));
    ASSERT_GE(index, 0);
    EXPECT_TRUE(lines[index + 1].contains(QLatin1String("End of OldIndex")));
    const qsizetype rate = lines.indexOf(QStringLiteral("<COLOR Red>            >>> Bad rate: Rate 0 / Scale %1 gives no rate</COLOR>")
                                             .arg(DvAudioStreamHeader().scale));
    ASSERT_GE(rate, 0);
    EXPECT_TRUE(lines[rate + 1].contains(QLatin1String("End of AVI Stream Header")));

    // An input without a single byte still gives a report, with its own red line.
    EXPECT_TRUE(Report({}).contains(QStringLiteral("<COLOR Red>>>> The file is empty</COLOR>")));
}

TEST(RiffReport, OddSizesAndSampleChunks)
{
    // JUNK holds 3 bytes padded to 4, so hdrl is 4 + 12 + 64; in rec, "c" is padded to 2, giving 4
    // + 10 + 10 + 8 + 10, and of the four chunks there only 02wb is expected in the tree.
    const QByteArray file = Riff("AVI ", {List("hdrl", {Chunk("JUNK", "abc"), Chunk("avih", RecordBytes(DvMainHeader({})))}),
                                          List("rec ", {Chunk("00dc", "ab"), Chunk("01wb", "c"), Chunk("00db", ""),
                                                        Chunk("02wb", "de")})});
    const QStringList tree = TreeLines(Report(file));
    const QStringList expected = {
        ChunkLine(0, "RIFF", U32At(file, 4)), TypeLine(0, "AVI "),
        ChunkLine(1, "LIST", 4 + 12 + 64), TypeLine(1, "hdrl"),
        ChunkLine(2, "JUNK", 3),
        ChunkLine(2, "avih", 56),
        ChunkLine(1, "LIST", 4 + 10 + 10 + 8 + 10), TypeLine(1, "rec "),
        ChunkLine(2, "02wb", 2),
    };
    EXPECT_EQ(tree, expected);
}

TEST(RiffReport, TextFromTheFileCannotFormMarkup)
{
    // The text holds markup, a control byte, a byte above 127 and trailing zeros in 13 bytes; the
    // ids and the file name hold markup and control bytes too.
    const QByteArray file = Riff("AVI ", {
        List("INFO", {Chunk("ISFT", QByteArray("Cam <BR>\x01\xE9t\0\0", 13)), Chunk("IDIT", "x")}),
        Chunk("<BR>", "abcd"),
        Chunk(QByteArray("\x01\x1f<b").constData(), ""),
    });
    const QStringList lines = Report(file, QStringLiteral("/videos/a<br>b.avi"));
    // In the output "<" is written "<<>", the control byte becomes a space, the high byte shows as
    // é and the trailing zeros are dropped.
    EXPECT_TRUE(lines.contains(QStringLiteral("        <i><COLOR Green>Cam <<>BR> \u00E9t</COLOR></i>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("        <i><COLOR Green>x</COLOR></i>")));

    const QStringList display = DisplayLines(lines);
    // Equal counts prove no byte of the file turned into a line break.
    EXPECT_EQ(display.size(), lines.size()); // no line break came from the data
    EXPECT_TRUE(display.contains(ChunkLine(1, "<BR>", 4)));
    EXPECT_TRUE(display.contains(ChunkLine(1, "  <b", 0)));
    EXPECT_TRUE(display[2].contains(QLatin1String("Header of the file a<br>b.avi")));
    const QString fill(16, QLatin1Char(' ')); // (50 - 18) / 2
    EXPECT_TRUE(display.contains(fill + QStringLiteral("/videos/a<br>b.avi") + fill));
}

TEST(RiffReport, CancelStopsLongOldIndex)
{
    // About ten million idx1 entries, never held in memory.
    const qint64 entries = 10'000'000;
    // Ten million entries of 16 bytes is 160,000,000 bytes, which still fits the 32-bit size
    // fields.
    const QByteArray head = "RIFF" + Le32(quint32(4 + 8 + 16 * entries)) + "AVI " + "idx1" + Le32(quint32(16 * entries));
    TSparseSource file(head.size() + 16 * entries);
    file.place(0, head);

    TRiffReport report;
    int calls = 0;
    // Cancelling on the tenth call, and allowing at most eleven calls, checks that the walk stops
    // soon after a cancel rather than running through all entries.
    report.setKeepResponsive([&] {
        if (++calls == 10)
            report.cancel();
    });
    const QStringList lines = report.build(file, QStringLiteral("big.avi"));
    EXPECT_TRUE(report.wasCancelled());
    EXPECT_LE(calls, 11);
    // A cancelled report still ends with its title line and the closing rule.
    EXPECT_TRUE(lines.contains(Title(QString(), QLatin1Char('-'), QStringLiteral("Canceled by user"))));
    EXPECT_TRUE(lines.last() == QString(50, QLatin1Char('-')));

    // The next build starts afresh.
    report.setKeepResponsive({});
    EXPECT_FALSE(RiffReportPlainText(report.build(TMemorySource(DvAviFile({})), "a.avi")).contains(QLatin1String("Canceled")));
    EXPECT_FALSE(report.wasCancelled());
}

TEST(RiffReport, PartsBeyondFourGigabytes)
{
    // Two parts of 3 GiB place the second RIFF and the 1000 trailing bytes beyond 4 GiB, while
    // each size, kPart - 8, still fits in 32 bits.
    constexpr qint64 kPart = qint64(3) << 30;
    // The movi list starts at offset 12, so its data ends at 12 + 8 + (kPart - 20), which is
    // exactly kPart, where the next part begins.
    const QByteArray first = "RIFF" + Le32(quint32(kPart - 8)) + "AVI " + "LIST" + Le32(quint32(kPart - 20)) + "movi";
    const QByteArray next = "RIFF" + Le32(quint32(kPart - 8)) + "AVIX" + "LIST" + Le32(quint32(kPart - 20)) + "movi";
    TSparseSource file(2 * kPart + 1000);
    file.place(0, first);
    file.place(kPart, next);
    TRiffReport report;
    const QStringList lines = report.build(file, QStringLiteral("big.avi"));
    const QStringList tree = TreeLines(lines);
    EXPECT_EQ(tree.count(ChunkLine(0, "RIFF", quint32(kPart - 8))), 2);
    EXPECT_TRUE(tree.contains(TypeLine(0, "AVIX")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<COLOR Red>>>> There are 000003E8 bytes of garbage at the end of the file</COLOR>")));
}

TEST(RiffReport, DeepNestingIsListedToALimit)
{
    // 200000 nested lists; more than 10 "nest" lines but fewer than 200 tree lines show the walk
    // lists some depth and then stops descending.
    const QByteArray file = Riff("AVI ", {NestedLists("nest", 200000, Chunk("JUNK", "x"))});
    const QStringList tree = TreeLines(Report(file));
    EXPECT_GT(tree.filter(QRegularExpression(QStringLiteral("^ *nest$"))).size(), 10);
    EXPECT_LT(tree.size(), 200);
}

TEST(RiffReport, FromFileAndMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.avi");
    ASSERT_TRUE(WriteFileBytes(path, DvAviFile({})));
    TRiffReport report;
    report.setNow(kNow);
    // Building from a path gives the same lines as building from the same bytes under that path; a
    // missing file gives no lines and a non-empty error string.
    EXPECT_EQ(report.build(path), Report(DvAviFile({}), path));

    const QStringList missing = report.build(dir.filePath("missing.avi"));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_FALSE(report.errorString().isEmpty());
    EXPECT_EQ(TRiffReport::caption(QStringLiteral("/a/b.avi")), QStringLiteral("Header of the file /a/b.avi"));
}

TEST(RiffReport, PlainTextDropsMarkup)
{
    // Tags are removed, "<<>" turns back into "<", and lines are joined with "\n", an empty line
    // giving an empty one.
    EXPECT_EQ(RiffReportPlainText({QStringLiteral("<B>a</B>"), QString(), QStringLiteral("b<<>c")}), QStringLiteral("a\n\nb<c"));
}

} // namespace
