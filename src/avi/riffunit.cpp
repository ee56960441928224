/*
 * Builds a text report of an AVI file's RIFF tree, one line per chunk or field, using light markup
 * for colour and bold that RiffReportPlainText strips again. TRiffReport::build writes a fixed
 * banner, hands the source to a TWalk, then closes with footer lines that depend on two flags the
 * walk shares with the report: m_cancel and m_endOfData. TWalk goes depth-first from offset 0:
 * walkChunk reads each 8-byte header and checks its length against the file, walkList enters RIFF
 * and LIST bodies, and describeChunk decodes the headers it knows. A strh chunk's stream type is
 * remembered so that the strf chunk after it can be decoded as video, audio or interleaved DV.
 */
#include "avi/riffunit.h"

#include "avi/avilayout.h"
#include "framework/appinfo.h"
#include "framework/linkmarkup.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Title centres its text within this many characters. A caption of width 50 also serves as the
// rule that opens and closes the report.
constexpr int kTitleWidth = 50;
// Lists nested deeper than this are listed but not entered; real files nest four deep.
constexpr int kMaxDepth = 32;
// The longest INFO text shown, in bytes.
constexpr qint64 kMaxInfoText = 4096;
// idx1 entries read at a time between two calls of the keep-responsive hook.
constexpr qint64 kIndexEntriesPerStep = 256;

// Chunks with these three IDs get no line of their own. walkChunk still checks their length and
// steps over them.
const TFourcc k01wb = MakeFourcc("01wb");
const TFourcc k00dc = MakeFourcc("00dc");
const TFourcc k00db = MakeFourcc("00db");

// Text from the file made safe for the report: control characters become
// spaces and "<" cannot open a tag.
QString SafeText(const QString &text)
{
    // Characters below 32 become spaces before escaping, so a stray newline or tab in a file name
    // or INFO text cannot break a report line.
    QString out = text;
    for (QChar &ch : out) {
        if (ch.unicode() < 32)
            ch = QLatin1Char(' ');
    }
    return MarkupEscaped(out);
}

QString Code(TFourcc code)
{
    // Chunk IDs come from the file and can hold any bytes, so they go through the same cleaning as
    // other file text.
    return SafeText(FourccText(code));
}

QString Hex(quint64 value, int digits)
{
    // Pads with zeros to at least the given number of digits. It does not cut longer values; for
    // example, Hex(0x1A, 8) gives "0000001A".
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString Indent(int depth)
{
    // Four spaces per level of nesting. The same string also serves as the prefix that Title
    // centres after.
    return QString(4 * depth, QLatin1Char(' '));
}

// A title line: text centred with fill characters in a width of 50.
QString Title(const QString &prefix, QChar fill, const QString &text)
{
    // The fill is computed from the unescaped text and the prefix length. For example, an empty
    // prefix and " Start of AVI Main Header " (26 characters) give k = (50 - 0 - 26) / 2 = 12, so
    // 12 dashes go on each side. Text longer than 50 gets no fill at all.
    const qsizetype k = std::max<qsizetype>(0, (kTitleWidth - prefix.size() - text.size()) / 2);
    const QString fills(k, fill);
    return QLatin1String("<B><COLOR Blue>") + prefix + fills + SafeText(text) + fills + QLatin1String("</COLOR></B>");
}

} // namespace

// One build of the report.
class TRiffReport::TWalk
{
public:
    // m_fileSize is read once. Every bound check in walkChunk is measured against it, not against
    // later reads.
    TWalk(TRiffReport &report, const TByteSource &source)
        : m_report(report), m_source(source), m_fileSize(source.size())
    {
    }

    // Walks the top-level chunks, appending their lines.
    void run(QStringList &lines)
    {
        // The walk appends straight into the caller's list, after the banner that build has
        // already written.
        m_lines = &lines;
        // An empty file only gets the damage line. The loop below then never runs, so the footer
        // follows directly.
        if (m_fileSize <= 0)
            damage(QString(), QStringLiteral("The file is empty"));
        qint64 pos = 0;
        // Each pass walks one top-level chunk. The loop stops on cancel, on a short read, or when
        // a non-RIFF chunk at top level ends the walk.
        while (pos < m_fileSize && !cancelled()) {
            const qint64 used = walkChunk(pos, 0);
            if (m_report.m_endOfData || m_stopTop || used <= 0)
                break;
            pos += used;
        }
    }

private:
    // Reads the report's atomic flag, so a cancel requested during the walk is seen at the next
    // chunk or index block.
    bool cancelled() const { return m_report.m_cancel.load(); }

    void respond()
    {
        // The hook is optional. It runs before every chunk and every idx1 block, so a long walk
        // can keep its caller responsive.
        if (m_report.m_keepResponsive)
            m_report.m_keepResponsive();
    }

    bool read(qint64 pos, void *buffer, qint64 n)
    {
        // Any short read marks the report as ending early. The list and index loops check this
        // flag, and build adds an "Unexpected end" line because of it.
        if (m_source.readExact(pos, buffer, n))
            return true;
        m_report.m_endOfData = true;
        return false;
    }

    void add(const QString &line) { m_lines->append(line); }

    // Walks the chunk at pos; returns the bytes it occupies in its parent, 0
    // when the walk stops before its size is known.
    qint64 walkChunk(qint64 pos, int depth)
    {
        // Called before the cancel check, so the hook also runs for the chunk at which a cancel is
        // noticed.
        respond();
        if (cancelled())
            return 0;
        quint8 head[8];
        if (!read(pos, head, 8))
            return 0;
        const TFourcc id = le::u32(head);
        const quint32 declared = le::u32(head + 4);
        const QString indent = Indent(depth);

        // Only RIFF chunks may sit at the top. Anything else is reported as trailing garbage and
        // counted from its start to the end of the file. m_stopTop then ends run's loop, whatever
        // the returned 8 would have allowed.
        if (depth == 0 && id != fcc::RIFF) {
            add(QLatin1String("<COLOR Red>>>>")
                + QStringLiteral(" There are %1 bytes of garbage at the end of the file").arg(Hex(quint64(m_fileSize - pos), 8))
                + QLatin1String("</COLOR>"));
            m_stopTop = true;
            return 8;
        }
        if (id != k01wb && id != k00dc && id != k00db)
            add(indent + Code(id) + QLatin1String("  ") + Hex(declared, 8));

        // Chunk data is padded to an even length, so an odd size takes one more byte. For example,
        // a declared 5 occupies 6 bytes plus the 8-byte header, which is 14.
        qint64 size = qint64(declared) + (declared & 1);
        const qint64 left = m_fileSize - pos - 8;
        // A length beyond the file is reported, then cut to what remains. For example, with a file
        // size of 100, a chunk at 12 has 80 bytes left, so a declared 0xC8 is walked as 0x50, and
        // the walk can go on within the file.
        if (size > left) {
            add(QLatin1String("<COLOR Red>") + indent + QLatin1String(">>> Bad chunk length:"));
            add(indent + QLatin1String(">>> ")
                + QStringLiteral("%1 instead of %2").arg(Hex(quint64(size), 8), Hex(quint64(left), 8))
                + QLatin1String("</COLOR>"));
            size = left;
        }
        const qint64 used = size + 8;
        // An empty chunk has no list type or header to read. It only takes its 8 bytes.
        if (size == 0)
            return used;

        const qint64 data = pos + 8;
        if (id == fcc::RIFF || id == fcc::LIST)
            walkList(data, size, depth);
        else
            describeChunk(id, data, size, depth);
        return used;
    }

    void walkList(qint64 data, qint64 size, int depth)
    {
        quint8 raw[4];
        // The first 4 bytes of a RIFF or LIST body name its type. That name is listed one level
        // deeper than the chunk ID.
        if (!read(data, raw, 4))
            return;
        const TFourcc type = le::u32(raw);
        add(Indent(depth) + Code(type));
        // The movi list holds the stream data and is not entered. kMaxDepth also stops descent, so
        // a self-nesting file cannot recurse without end.
        if (type == fcc::movi || depth >= kMaxDepth)
            return;
        qint64 pos = data + 4;
        qint64 remaining = size - 4;
        // A child needs at least an 8-byte header, so 7 or fewer remaining bytes end the list.
        while (remaining > 7 && !cancelled() && !m_report.m_endOfData) {
            const qint64 used = walkChunk(pos, depth + 1);
            // A child that claims more than its parent holds ends the parent's walk. The damage
            // has already been reported inside walkChunk.
            if (used <= 0 || used > remaining)
                break;
            pos += used;
            remaining -= used;
        }
    }

    void describeChunk(TFourcc id, qint64 data, qint64 size, int depth)
    {
        const QString indent = Indent(depth);
        if (id == fcc::strh) {
            quint8 raw[TAviStreamHeader::kSize];
            if (!read(data, raw, sizeof raw))
                return;
            const TAviStreamHeader h = TAviStreamHeader::read(raw);
            // Remembered so that the strf chunk that follows is decoded by this stream's type. An
            // strf chunk seen before any strh, or after one of another type, gets no section.
            m_lastStreamType = h.fccType;
            add(QString());
            add(Title(indent, QLatin1Char('-'), streamKind(h.fccType)));
            add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of AVI Stream Header")));
            streamHeaderFields(h, indent);
            // A zero rate or scale is only flagged; the fields are still listed above.
            if (h.rate == 0 || h.scale == 0)
                damage(indent, QStringLiteral("Bad rate: Rate %1 / Scale %2 gives no rate").arg(h.rate).arg(h.scale));
            add(Title(indent, QLatin1Char('-'), QStringLiteral("End of AVI Stream Header")));
            add(QString());
        } else if (id == fcc::avih) {
            quint8 raw[TAviMainHeader::kSize];
            if (!read(data, raw, sizeof raw))
                return;
            add(QString());
            add(Title(indent, QLatin1Char('-'), QStringLiteral(" Start of AVI Main Header ")));
            mainHeaderFields(TAviMainHeader::read(raw), indent);
            add(Title(indent, QLatin1Char('-'), QStringLiteral(" End of Main Header ")));
            add(QString());
        } else if (id == fcc::strf && m_lastStreamType == fcc::vids) {
            quint8 raw[TBitmapInfoHeader::kSize];
            if (!read(data, raw, sizeof raw))
                return;
            const TBitmapInfoHeader bih = TBitmapInfoHeader::read(raw);
            add(QString());
            add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of Stream Format Header")));
            bitmapFields(bih, indent);
            // The DVINFO block is read only when more than 31 bytes follow the bitmap header and
            // the compression code is one IsDvInfoCodec accepts.
            if (size - TBitmapInfoHeader::kSize > 31 && IsDvInfoCodec(bih.compression)) {
                quint8 dv[TDvInfo::kSize];
                if (!read(data + TBitmapInfoHeader::kSize, dv, sizeof dv))
                    return;
                dvInfoSection(TDvInfo::read(dv), indent);
            }
            add(Title(indent, QLatin1Char('-'), QStringLiteral("End of AVI Stream Format")));
            add(QString());
        } else if (id == fcc::strf && m_lastStreamType == fcc::auds) {
            quint8 raw[TWaveFormatEx::kSize];
            if (!read(data, raw, sizeof raw))
                return;
            add(QString());
            add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of Stream Format Header")));
            waveFields(TWaveFormatEx::read(raw), indent);
            add(Title(indent, QLatin1Char('-'), QStringLiteral("End of AVI Stream Format")));
            add(QString());
        } else if (id == fcc::strf && m_lastStreamType == fcc::iavs) {
            quint8 raw[TDvInfo::kSize];
            if (!read(data, raw, sizeof raw))
                return;
            add(QString());
            dvInfoSection(TDvInfo::read(raw), indent);
            add(QString());
        } else if (id == fcc::indx || (id & 0xFFFF) == (MakeFourcc("ix  ") & 0xFFFF)) {
            quint8 raw[32];
            if (!read(data, raw, sizeof raw))
                return;
            add(QString());
            add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of an Index")));
            indexFields(raw, indent);
            add(Title(indent, QLatin1Char('-'), QStringLiteral("End of Index")));
            add(QString());
        } else if (id == fcc::idx1) {
            add(QString());
            add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of an OldIndex")));
            readOldIndex(data, size, indent);
            add(Title(indent, QLatin1Char('-'), QStringLiteral("End of OldIndex")));
            add(QString());
        } else if ((id & 0xFF) == 'I') {
            infoText(data, size, indent);
        }
    }

    static QString streamKind(TFourcc type)
    {
        if (type == fcc::vids)
            return QStringLiteral("(Video)");
        if (type == fcc::auds)
            return QStringLiteral("(Audio)");
        if (type == fcc::iavs)
            return QStringLiteral("(Interleaved)");
        return QStringLiteral("(Unknown)");
    }

    void field(const QString &indent, const char *label, const QString &value)
    {
        add(indent + QLatin1String(label) + value);
    }
    // dec, hex and code all go through field, so every header line reads indent, label, value.
    void dec(const QString &indent, const char *label, qint64 value) { field(indent, label, QString::number(value)); }
    void hex(const QString &indent, const char *label, quint64 value, int digits) { field(indent, label, Hex(value, digits)); }
    void code(const QString &indent, const char *label, TFourcc value) { field(indent, label, Code(value)); }

    void streamHeaderFields(const TAviStreamHeader &h, const QString &indent)
    {
        code(indent, "FourccType = ", h.fccType);
        code(indent, "FourccHandler = ", h.fccHandler);
        hex(indent, "Flags = ", h.flags, 8);
        dec(indent, "Priority = ", h.priority);
        hex(indent, "Language = ", h.language, 4);
        dec(indent, "InitialFrames = ", h.initialFrames);
        dec(indent, "Scale = ", h.scale);
        dec(indent, "Rate = ", h.rate);
        dec(indent, "Start = ", h.start);
        dec(indent, "Length = ", h.length);
        dec(indent, "SuggestedBufferSize = ", h.suggestedBufferSize);
        hex(indent, "Quality = ", h.quality, 8);
        dec(indent, "SampleSize = ", h.sampleSize);
        dec(indent, "rcFrame.Left = ", h.left);
        dec(indent, "rcFrame.Top = ", h.top);
        dec(indent, "rcFrame.Right = ", h.right);
        dec(indent, "rcFrame.Bottom = ", h.bottom);
    }

    void mainHeaderFields(const TAviMainHeader &h, const QString &indent)
    {
        dec(indent, "MicroSecPerFrame = ", h.microSecPerFrame);
        dec(indent, "MaxBytesPerSec = ", h.maxBytesPerSec);
        dec(indent, "PaddingGranularity = ", h.paddingGranularity);
        hex(indent, "Flags = ", h.flags, 8);
        dec(indent, "TotalFrames = ", h.totalFrames);
        dec(indent, "InitialFrames = ", h.initialFrames);
        dec(indent, "Streams = ", h.streams);
        dec(indent, "SuggestedBufferSize = ", h.suggestedBufferSize);
        dec(indent, "Width = ", h.width);
        dec(indent, "Height = ", h.height);
        hex(indent, "Reserved0 = ", h.reserved[0], 8);
        hex(indent, "Reserved1 = ", h.reserved[1], 8);
        hex(indent, "Reserved2 = ", h.reserved[2], 8);
        hex(indent, "Reserved3 = ", h.reserved[3], 8);
    }

    void bitmapFields(const TBitmapInfoHeader &b, const QString &indent)
    {
        dec(indent, "biSize = ", b.size);
        dec(indent, "biWidth = ", b.width);
        dec(indent, "biHeight = ", b.height);
        dec(indent, "biPlanes = ", b.planes);
        dec(indent, "biBitCount = ", b.bitCount);
        code(indent, "biCompression = ", b.compression);
        dec(indent, "biSizeImage = ", b.sizeImage);
        dec(indent, "biXPelsPerMeter = ", b.xPelsPerMeter);
        dec(indent, "biYPelsPerMeter = ", b.yPelsPerMeter);
        dec(indent, "biClrUsed = ", b.clrUsed);
        dec(indent, "biClrImportant = ", b.clrImportant);
    }

    void dvInfoSection(const TDvInfo &d, const QString &indent)
    {
        add(Title(indent, QLatin1Char('-'), QStringLiteral("Start of DVInfo")));
        hex(indent, "DVAAuxSrc = ", d.aauxSrc, 8);
        hex(indent, "DVAAuxCtl = ", d.aauxCtl, 8);
        hex(indent, "DVAAuxSrc1 = ", d.aauxSrc1, 8);
        hex(indent, "DVAAuxCtl1 = ", d.aauxCtl1, 8);
        hex(indent, "DVVAuxSrc = ", d.vauxSrc, 8);
        hex(indent, "DVVAuxCtl = ", d.vauxCtl, 8);
        hex(indent, "DVReserved0 = ", d.reserved0, 8);
        hex(indent, "DVReserved1 = ", d.reserved1, 8);
        add(Title(indent, QLatin1Char('-'), QStringLiteral("End of DVINfo")));
    }

    void waveFields(const TWaveFormatEx &w, const QString &indent)
    {
        dec(indent, "FormatTag = ", w.formatTag);
        dec(indent, "Channels = ", w.channels);
        dec(indent, "SamplesPerSec = ", w.samplesPerSec);
        dec(indent, "AvgBytesPerSec = ", w.avgBytesPerSec);
        dec(indent, "BlockAlign = ", w.blockAlign);
        dec(indent, "BitsPerSample = ", w.bitsPerSample);
        dec(indent, "cbSize = ", w.cbSize);
    }

    void indexFields(const quint8 *raw, const QString &indent)
    {
        const TAviIndexHeader h = TAviIndexHeader::read(raw);
        hex(indent, "wLongsPerEntry = ", h.longsPerEntry, 4);
        dec(indent, "bIndexSubType = ", h.indexSubType);
        dec(indent, "bIndexType = ", h.indexType);
        hex(indent, "nEntriesInUse = ", h.entriesInUse, 8);
        code(indent, "dwChunkId = ", h.chunkId);
        hex(indent, "qwBaseOffset = ", h.baseOffset, 16);
        hex(indent, "dwReserved_3 = ", h.reserved, 8);
    }

    // A line in red that says what is wrong.
    void damage(const QString &indent, const QString &text)
    {
        add(QLatin1String("<COLOR Red>") + indent + QLatin1String(">>> ") + SafeText(text) + QLatin1String("</COLOR>"));
    }

    // Whether an idx1 entry's ID names a chunk of the movi list: a stream's
    // chunk ("00dc", "01wb" ...) or a "rec " list.
    static bool IsIndexedChunkId(TFourcc id)
    {
        // c(i) is the i-th byte of the ID in file order, with the lowest byte first.
        const auto c = [id](int i) { return quint8(id >> (8 * i)); };
        const auto digit = [](quint8 ch) { return ch >= '0' && ch <= '9'; };
        const auto letter = [](quint8 ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
        // Two digits followed by two letters matches IDs such as "00dc" and "01wb". Any other ID,
        // apart from the list ID, counts as naming no chunk.
        return id == fcc::rec_ || (digit(c(0)) && digit(c(1)) && letter(c(2)) && letter(c(3)));
    }

    // Reads the legacy index entry by entry so that a long one can be
    // cancelled; entries that name no chunk (a zeroed index) are counted.
    void readOldIndex(qint64 data, qint64 size, const QString &indent)
    {
        // One block holds 256 entries of 16 bytes each, that is, 4096 bytes. It is reused for
        // every step.
        std::vector<quint8> block(size_t(16 * kIndexEntriesPerStep));
        // Whole entries only: a size of 1000 gives 62 entries, and the 8 bytes left over are
        // ignored.
        const qint64 entries = size / 16;
        qint64 bad = 0;
        for (qint64 done = 0; done < entries;) {
            respond();
            if (cancelled())
                return;
            // The last step takes what remains. For example, 300 entries are read as 256 and then
            // 44.
            const qint64 n = std::min(kIndexEntriesPerStep, entries - done);
            if (!read(data + 16 * done, block.data(), 16 * n))
                return;
            for (qint64 i = 0; i < n; ++i)
                bad += IsIndexedChunkId(le::u32(block.data() + 16 * i)) ? 0 : 1;
            done += n;
        }
        // A clean index adds no line. A damaged one adds a single summary line, not one line per
        // entry.
        if (bad > 0)
            damage(indent, QStringLiteral("Damaged index: %1 of its %2 entries name no chunk").arg(bad).arg(entries));
    }

    // An INFO list item: a text, usually ending with a zero byte.
    void infoText(qint64 data, qint64 size, const QString &indent)
    {
        // At most 4096 bytes are read, however long the chunk claims to be.
        QByteArray bytes(std::min(size, kMaxInfoText), '\0');
        if (!read(data, bytes.data(), bytes.size()))
            return;
        // Text stops at the first zero byte. The bytes are decoded as Latin-1, so every byte maps
        // to one character.
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        add(indent + QLatin1String("<i><COLOR Green>") + SafeText(QString::fromLatin1(bytes))
            + QLatin1String("</COLOR></i>"));
    }

    // m_report is shared with build: the walk reads its cancel flag and hook, and sets its
    // end-of-data flag.
    TRiffReport &m_report;
    const TByteSource &m_source;
    const qint64 m_fileSize;
    // Set by run. Every add before run would dereference null.
    QStringList *m_lines = nullptr;
    TFourcc m_lastStreamType = 0;
    bool m_stopTop = false;
};

// The caption's file name is the bare name. build shows the absolute path only in the footer.
QString TRiffReport::caption(const QString &fileName)
{
    return QStringLiteral("Header of the file %1").arg(fileName);
}

QStringList TRiffReport::build(const QString &fileName)
{
    // On an open failure, the flags are reset here too, so wasCancelled and m_endOfData do not
    // carry over from an earlier report.
    m_error.clear();
    TFileSource file;
    if (!file.open(fileName)) {
        m_error = file.errorString();
        m_cancel.store(false);
        m_endOfData = false;
        return {};
    }
    return build(file, fileName);
}

QStringList TRiffReport::build(const TByteSource &source, const QString &fileName)
{
    // Both flags start clear for every build. A cancel requested before this point is dropped.
    m_cancel.store(false);
    m_endOfData = false;
    const QFileInfo info(fileName);
    // m_now, when set, replaces the clock in the "analysed on" line.
    const QDateTime now = m_now.value_or(QDateTime::currentDateTime());
    const QString rule(kTitleWidth, QLatin1Char('-'));

    QStringList lines;
    lines << QLatin1String("<COLOR Blue><B>") + rule << QString();
    lines << Title(QString(), QLatin1Char('*'), QLatin1String("  ") + caption(info.fileName()) + QLatin1String("  "))
          << QString();
    lines << Title(QString(), QLatin1Char(' '),
                   QStringLiteral("analysed on %1 at %2")
                       .arg(now.date().toString(QStringLiteral("yyyy/MM/d")), now.time().toString(QStringLiteral("h:mm:ss"))));
    lines << Title(QString(), QLatin1Char(' '), QLatin1String("with ") + QLatin1String(kAppTitle)) << QString();
    lines << Title(QString(), QLatin1Char(' '), QStringLiteral("Visit my website:"));
    lines << Title(QString(), QLatin1Char(' '), QLatin1String(kMakerWebPage)) << QString();
    lines << Title(QString(), QLatin1Char('-'), QStringLiteral(" Start of Avi RIFF "));
    lines << QStringLiteral("</B></COLOR>");

    // The walk appends after the banner's closing tag, so chunk lines get their own colours.
    TWalk(*this, source).run(lines);

    lines << QString();
    // The walk may have stopped for a cancel, for a short read, or for both; each adds its own
    // footer line.
    if (wasCancelled())
        lines << Title(QString(), QLatin1Char('-'), QStringLiteral("Canceled by user")) << QString();
    if (m_endOfData) {
        lines << Title(QStringLiteral("<COLOR Red><B>"), QLatin1Char(' '), QStringLiteral("Unexpected end"));
        lines << QStringLiteral("</B></COLOR>");
    }
    lines << Title(QString(), QLatin1Char('-'), QStringLiteral(" End of Header "));
    lines << Title(QString(), QLatin1Char(' '), info.absoluteFilePath()) << QString();
    lines << rule;
    return lines;
}

QString RiffReportPlainText(const QStringList &lines)
{
    QStringList display;
    display.reserve(lines.size());
    // Each line is converted on its own, so markup must open and close on the same line to be
    // removed cleanly.
    for (const QString &line : lines)
        display.append(MarkupDisplayText(line));
    return display.join(QLatin1Char('\n'));
}
