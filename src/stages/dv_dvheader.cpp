/*
 * Rewrites the header, subcode and VAUX areas of each DV frame in place on its way to the output.
 * Transform passes the sample's bytes to processFrame, together with the head blocks carried in
 * the sample's frame data when restoreHeads is set. processFrame applies its steps in order: head
 * restoration, the datecode time shift, the display flag and the running datecode. A datecode
 * whose year cannot be held is recorded in m_refused instead of being written, and only the first
 * refusal since resetSettings is reported.
 */
#include "stages/dv_dvheader.h"

#include "dv/dvcodes.h"

#include <cstring>

namespace {

constexpr int kBlockIdSize = 3;
// The number of DIF blocks in one sequence's head area.
constexpr int kHeadBlocks = dif::HeadBlocksSize / dif::BlockSize;
constexpr quint8 kHeader525 = 0x3F;
constexpr quint8 kHeader625 = 0xBF;

} // namespace

Tdv_DVheader::Tdv_DVheader() : TBCTransInPlaceFilter(QString::fromUtf16(DisplayName), true)
{
}

void Tdv_DVheader::resetSettings()
{
    restoreHeads = true;
    m_timeShift = 0;
    setAspect = false;
    overwrite = false;
    m_refused = 0;
    m_refusalReported = false;
}

void Tdv_DVheader::writeDatecode(quint8 *frame, int sequences, TDateTime value)
{
    if (InDvYears(value)) {
        WriteDatecode(frame, sequences, FieldsFromDatecode(value));
        return;
    }
    TDateTimeParts parts;
    // Only the first refusal is kept. A value that cannot be split into calendar parts is stored
    // as -1e300, so that m_refused still becomes non-zero.
    if (m_refused == 0 && DecodeDateTime(value, parts))
        m_refused = value;
    else if (m_refused == 0)
        m_refused = -1e300; // beyond the calendar
}

void Tdv_DVheader::setRunningDatecode(TDateTime value)
{
    m_runningStart = value;
    m_frames625 = 0;
    m_frames525 = 0;
}

TDateTime Tdv_DVheader::runningDatecode() const
{
    // For example, 50 PAL frames after the start add 50 × 1/25 s = 2 s, which is 2/86400 of a day.
    return m_runningStart + TDateTime(m_frames625) * FrameDuration625 + TDateTime(m_frames525) * FrameDuration525;
}

TResult Tdv_DVheader::CheckInputType(const TMediaType &type)
{
    if (type.majorType == media::Interleaved || (type.majorType == media::Video && type.subtype == media::Dvsd))
        return TResult::Ok;
    return TResult::TypeNotAccepted;
}

TResult Tdv_DVheader::Transform(TMediaSample &sample)
{
    if (DifSequenceCount(sample.length()) == 0)
        return TResult::Ok;
    const TDvFrameData *source = restoreHeads ? sample.frameData.get() : nullptr;
    processFrame(sample.writableBytes(), sample.length(), source ? &source->heads : nullptr);
    if (m_refused != 0 && !m_refusalReported) {
        m_refusalReported = true;
        // A negative media start is shown as frame 0.
        reportError(TError(QStringLiteral("the datecode of frame %1 would be %2")
                               .arg(qMax<qint64>(0, sample.mediaStart))
                               .arg(OutsideDvYearsText(m_refused))));
    }
    return TResult::Ok;
}

namespace {

constexpr quint8 kSystemBits = 0x3F; // VAUX source pack PC3: the 50/60 flag and the signal type

// The system bits of the frame's own VAUX source pack; -1 when it has none.
int OwnSystemBits(const quint8 *frame, int sequences)
{
    // VAUX blocks 3 to 5 of each sequence are searched, and the search stops at the first source
    // pack.
    for (int k = 0; k < sequences; ++k)
        for (int b = 3; b <= 5; ++b)
            for (int i = 0; i < dif::PacksPerVaux; ++i) {
                const quint8 *pack = frame + dif::VauxPackOffset(k, b, i);
                if (pack[0] == dvpack::VauxSource)
                    return pack[3] & kSystemBits;
            }
    return -1;
}

} // namespace

void Tdv_DVheader::RestoreHeads(quint8 *frame, int sequences, const TDvHeadBlocks &heads)
{
    // Heads saved from a frame of the other standard bring its VAUX source
    // pack, which would make this frame claim that standard: the frame keeps
    // its own system bits.
    const int system = heads.sequences != sequences ? OwnSystemBits(frame, sequences) : -1;
    for (int k = 0; k < sequences; ++k) {
        quint8 *sequence = frame + dif::SequenceOffset(k);
        const quint8 *saved = heads.head(k);
        for (int b = 0; b < kHeadBlocks; ++b) {
            // Each copy starts after the block's 3-byte ID, so the frame's own IDs are kept.
            const int at = b * dif::BlockSize + kBlockIdSize;
            std::memcpy(sequence + at, saved + at, size_t(dif::BlockSize - kBlockIdSize));
        }
        // The header byte follows this frame's sequence count, not that of the saved heads.
        sequence[3] = sequences == dif::Sequences525 ? kHeader525 : kHeader625;
        if (system < 0)
            continue;
        for (int b = 3; b <= 5; ++b)
            for (int i = 0; i < dif::PacksPerVaux; ++i) {
                quint8 *pack = frame + dif::VauxPackOffset(k, b, i);
                if (pack[0] == dvpack::VauxSource)
                    pack[3] = quint8((pack[3] & ~kSystemBits) | system);
            }
    }
}

void Tdv_DVheader::processFrame(quint8 *frame, qint64 length, const TDvHeadBlocks *heads)
{
    const int sequences = DifSequenceCount(length);
    if (sequences == 0 || !frame)
        return;

    if (heads && heads->sequences > 0)
        RestoreHeads(frame, sequences, *heads);

    // This runs after restoration, so the shift applies to the restored datecode.
    if (m_timeShift != 0) {
        TDatecodeFields fields;
        TDateTime datecode = 0;
        if (ReadDatecode(frame, sequences, fields) && DatecodeFromFields(fields, datecode))
            writeDatecode(frame, sequences, datecode + m_timeShift);
    }

    if (setAspect)
        WriteWideScreen(frame, sequences, aspect16x9);

    // This runs after the shift, so when both are set the running datecode wins. The counter
    // advances even when the datecode is refused, so the running value keeps in step with the
    // frames.
    if (overwrite) {
        writeDatecode(frame, sequences, runningDatecode());
        if (sequences == dif::Sequences625)
            ++m_frames625;
        else
            ++m_frames525;
    }
}
