/*
 * Builds the list record of one video file. ReadVideoFileFacts checks for companion .scn and .srt
 * files, walks the AVI header and runs the probe, and TakeProbe turns the probe's result into
 * typed facts. VideoFileTexts derives every display text from those facts alone.
 * UnusableVideoFileReason reads the file's first 12 bytes to explain a file with neither video nor
 * audio. TaviFichier's constructor runs these in member order, so m_facts exists before the texts
 * and the reason are made from it.
 */
#include "avi/records/avifichier.h"

#include "avi/aviinfo.h"
#include "avi/records/buildlist.h"
#include "avi/durationtext.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

QString ReplaceExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // With dot > 0, a name that only starts with a dot keeps it: "clip.avi" gives "clip.scn",
    // ".hidden" gives ".hidden.scn".
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + extension);
}

bool IsPrintable(TFourcc code)
{
    // Each of the four bytes, low byte first, must be at least 0x20; a zero code such as an
    // uncompressed one fails.
    for (int i = 0; i < 4; ++i)
        if (quint8(code >> (8 * i)) < 0x20)
            return false;
    return true;
}

// The frame rate that a frame time (100 ns) gives, to the hundredth.
double RateOfFrameTime(qint64 frameTime)
{
    // 1e9 / frameTime is the rate times 100, so rounding gives two decimals: 333667 gives 2997,
    // which is 29.97; 400000 gives 25.
    return frameTime > 0 ? double(std::llround(1e9 / double(frameTime))) / 100.0 : 0;
}

// The facts of what the header walk and the probe found.
void TakeProbe(TVideoFileFacts &f, const TFriendlyAviParam &header, const TProbeResult &r)
{
    if (r.videoFound) {
        const TBitmapInfoHeader &bmp = r.videoFormat.bitmap;
        // If the bitmap's code has a control byte, the header's codec is used when the walk was
        // valid; otherwise codec stays empty.
        if (IsPrintable(bmp.compression))
            f.codec = bmp.compression;
        else if (header.valid())
            f.codec = header.codec();
        f.hasVideo = true;
        f.width = bmp.width;
        // A negative bitmap height still gives a positive picture height.
        f.height = qAbs(bmp.height);
        f.frameTime = r.videoFormat.avgTimePerFrame;
        if (f.frameTime > 0) {
            f.frameRate = RateOfFrameTime(f.frameTime);
            // For example, a duration of 4,000,000 at 400000 per frame gives 10 frames.
            f.frameCount = qint32(std::llround(double(r.videoDuration) / double(f.frameTime)));
        }
        f.duration = r.videoDuration;
        f.bitRate = r.videoFormat.bitRate;
    }
    if (r.audioFound) {
        const TWaveFormatEx &w = r.audioFormat;
        f.hasAudio = true;
        f.audioFormatTag = w.formatTag;
        f.channels = w.channels;
        f.sampleRate = qint32(w.samplesPerSec);
        f.sampleBits = w.bitsPerSample;
        f.audioBytesPerSecond = w.avgBytesPerSec;
        f.audioDuration = r.audioDuration;
    }
    if (!r.dvAccepted)
        return;
    f.dvInfoValid = true;
    // The standard follows the frames: the splitters give DV the picture
    // height of the frames' size.
    const bool ntsc = f.height > 0 && f.height % 60 == 0;
    f.standard = ntsc ? TVideoStandard::Ntsc : TVideoStandard::Pal;
    if (r.interleavedFound) {
        f.interleaved = true;
        // An interleaved stream next to at least one other stream counts as Type2.
        f.dvType = r.streamCount >= 2 ? TDvType::Type2 : TDvType::Type1;
        f.dvSourceWord = r.dvInfo.vauxSrc;
        // Replaces the rounded rate with the exact DV rate, about 29.97003 for NTSC.
        f.frameRate = ntsc ? 30000.0 / 1001.0 : 25.0;
    } else {
        f.dvType = TDvType::Type2;
    }
    // Once DV is accepted, the aspect is always 4x3 or 16x9, never Unknown.
    f.aspect = r.first16x9 ? TDisplayAspect::Ratio16x9 : TDisplayAspect::Ratio4x3;
    if (r.firstDatecodePresent)
        f.firstDatecode = r.firstDatecode;
    if (r.firstTimecodePresent)
        f.firstTimecode = r.firstTimecode;
}

QString ChannelText(qint32 channels)
{
    switch (channels) {
    case 0: return QStringLiteral("no channel");
    // The leading space lets the channel text follow the "bits " part of the audio text.
    case 1: return QStringLiteral(" mono");
    case 2: return QStringLiteral(" stereo");
    // More than two channels still reads as stereo, with the count, e.g. " stereo (6)".
    default: return QStringLiteral(" stereo (%1)").arg(channels);
    }
}

} // namespace

qint32 TVideoFileFacts::displayHeight() const
{
    switch (aspect) {
    // For a width of 720, 16x9 gives 405 and 4x3 gives 540.
    case TDisplayAspect::Ratio16x9: return width * 9 / 16;
    case TDisplayAspect::Ratio4x3: return width * 3 / 4;
    case TDisplayAspect::Unknown: break;
    }
    return height;
}

TVideoFileFacts ReadVideoFileFacts(const QString &fullPath)
{
    TVideoFileFacts f;
    f.hasSceneFile = QFileInfo::exists(ReplaceExtension(fullPath, QStringLiteral(".scn")));
    f.hasSubtitleFile = QFileInfo::exists(ReplaceExtension(fullPath, QStringLiteral(".srt")));
    // An error opening the file goes to the caller.
    const TFriendlyAviParam header(fullPath);
    f.aviValid = header.valid();
    // The probe takes DV under any codec code capture programs give it
    // (interleaved, or a video stream whose frames are DV), so nothing is
    // retried with the code forced to dvsd: the file is never written to.
    TProbeResult r;
    // TakeProbe runs on r whatever ProbeFile returned; the result is kept only as probed.
    f.probed = ProbeFile(fullPath, r);
    TakeProbe(f, header, r);
    return f;
}

QString UnusableVideoFileReason(const QString &fullPath, const TVideoFileFacts &f)
{
    // A file with any readable stream is usable and is not opened again.
    if (f.hasVideo || f.hasAudio)
        return {};
    TFileSource file;
    if (!file.open(fullPath))
        return file.errorString();
    if (file.size() == 0)
        return QStringLiteral("The file is empty");
    quint8 head[12];
    // Bytes 0 to 3 must be RIFF and bytes 8 to 11 the AVI form code; a failed read also leads
    // here.
    if (!file.readExact(0, head, sizeof head) || le::u32(head) != fcc::RIFF || le::u32(head + 8) != fcc::AVI_) {
        // Only a file of at least 12 bytes that starts with RIFF is named by its trimmed form
        // code.
        if (file.size() >= 12 && le::u32(head) == fcc::RIFF)
            return QStringLiteral("Not an AVI file (a RIFF %1 file)").arg(FourccText(le::u32(head + 8)).trimmed());
        return QStringLiteral("Not an AVI file");
    }
    return QStringLiteral("No video or audio stream could be read");
}

TVideoFileTexts VideoFileTexts(const TVideoFileFacts &f, const QString &datecodeFormat)
{
    static const QString na = QStringLiteral("N/A");
    TVideoFileTexts t;
    t.codec = f.codec ? FourccText(*f.codec) : QString();

    if (f.hasVideo) {
        t.video = QStringLiteral("%1 x %2").arg(f.width).arg(f.height);
        t.duration = FrameDurationText(f.duration, f.frameTime);
    } else {
        t.video = na;
    }

    if (f.hasAudio) {
        t.channel = ChannelText(f.channels);
        t.audio = QString::number(f.sampleRate) + QStringLiteral("Hz ");
        if (f.dvInfoValid && f.sampleRate == 32000 && f.sampleBits == 16)
            t.audio += QStringLiteral("12(16) bits "); // DV 32 kHz sound is 12-bit, delivered as 16-bit
        else if (f.sampleBits > 0)
            t.audio += QString::number(f.sampleBits) + QStringLiteral(" bits ");
        t.audio += t.channel;
        t.audioFormat = AudioFormatName(f.audioFormatTag) + QLatin1Char(' ') + QString::number(f.audioBytesPerSecond)
                        + QStringLiteral(" bytes/s");
        // In frames of the rate the video format gives.
        const double rate = RateOfFrameTime(f.frameTime);
        // The frame time is rebuilt from the rounded rate: 29.97 gives llround(1e7 / 29.97), which
        // is 333667. Without video the rate is 0 and milliseconds are shown.
        t.audioDuration = rate != 0 ? FrameDurationText(f.audioDuration, std::llround(1e7 / rate)) : MillisecondText(f.audioDuration);
    } else {
        t.audio = na;
    }

    if (f.dvInfoValid) {
        t.video += f.standard == TVideoStandard::Ntsc ? QStringLiteral(" (NTSC") : QStringLiteral(" (Pal");
        t.aspect = f.is16x9() ? QStringLiteral(" 16x9)") : QStringLiteral(" 4x3)");
        t.datecode = f.firstDatecode ? FormatDateTime(datecodeFormat, *f.firstDatecode) : QString();
        // A format that yields an empty text also falls back to N/A.
        if (t.datecode.isEmpty())
            t.datecode = na;
        t.timecode = f.firstTimecode ? TimecodeNameText(*f.firstTimecode) : na;
        t.datecodeSort = f.firstDatecode ? DatecodeSortText(*f.firstDatecode) : na;
    } else {
        // Without DV the probe gave no datecode: "-" as before it ran, nothing
        // for a file that is no usable AVI file.
        const bool usable = f.aviValid && f.probed;
        t.datecode = t.timecode = usable ? QStringLiteral("-") : QString();
        // U+00FE and U+00FF sort after digits and after "N/A", so in datecode order files without
        // DV follow the DV files, and unusable files come last.
        t.datecodeSort = usable && (f.hasVideo || f.hasAudio) ? QString(QChar(0xFE)) : QString(QChar(0xFF));
    }
    return t;
}

TaviFichier::TaviFichier(const QString &fullPath, const QString &datecodeFormat)
    : TSRFichier(fullPath), m_facts(ReadVideoFileFacts(fullPath)), m_texts(VideoFileTexts(m_facts, datecodeFormat)),
      m_unusable(UnusableVideoFileReason(fullPath, m_facts))
{
    // Said within a sentence: "skipped, the file is empty".
    if (!m_unusable.isEmpty())
        m_unusable[0] = m_unusable[0].toLower();
}

QString TaviFichier::displayShiftText() const
{
    // The shift is in days and is rounded to whole seconds: -1.5 gives 129600 seconds, that is 1
    // day and 12 hours, shown as "-1d 12:00:00".
    const qint64 seconds = std::llround(std::fabs(m_displayShift) * 86400.0);
    const qint64 days = seconds / 86400;
    QString text = QString::asprintf("%c%02lld:%02lld:%02lld", m_displayShift < 0 ? '-' : '+',
                                     static_cast<long long>((seconds / 3600) % 24), static_cast<long long>((seconds / 60) % 60),
                                     static_cast<long long>(seconds % 60));
    if (days > 0)
        text.insert(1, QStringLiteral("%1d ").arg(days));
    return text;
}

QString TaviFichier::GetSortKey(const TSortIndex &index) const
{
    // The lower-cased name, then the path, break ties between equal keys.
    const auto tail = [this] { return (fileName() + fullPath()).toLower(); };
    if (index.id == QLatin1String("datecode"))
        return m_texts.datecodeSort + tail();
    if (index.id == QLatin1String("timecode"))
        return m_texts.timecode + tail();
    if (index.id == QLatin1String("duration"))
        return QString::asprintf("%.12lld", static_cast<long long>(m_facts.duration)) + tail();
    return TSRFichier::GetSortKey(index);
}
