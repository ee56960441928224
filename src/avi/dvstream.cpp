#include "avi/dvstream.h"

#include "avi/dvinfo.h"
#include "dv/dvcodes.h"

#include <span>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Codes for DV video in vids streams, lower case.
constexpr TFourcc kDvCodes[] = {
    MakeFourcc("dvsd"), MakeFourcc("dsvd"), MakeFourcc("csvd"), MakeFourcc("cdvc"),
    MakeFourcc("dv25"), MakeFourcc("dvcs"), MakeFourcc("dvc "), MakeFourcc("dvcp"),
    MakeFourcc("dvpp"), MakeFourcc("dvsl"), MakeFourcc("sdvc"), MakeFourcc("cdvh"),
};

TFourcc Compression(const TAviIndexedStream &stream)
{
    if (stream.format.size() < TBitmapInfoHeader::kSize)
        return 0;
    return TBitmapInfoHeader::read(reinterpret_cast<const quint8 *>(stream.format.constData())).compression;
}

// Reads the head blocks of every DIF sequence of sample s into frame, at
// their places in the frame; the sequence count, or 0 when s is no whole DV
// frame or cannot be read.
int ReadHeads(const TByteSource &source, const TAviSample &s, std::array<quint8, dif::MaxFrameSize> &frame)
{
    const int count = DifSequenceCount(s.size);
    for (int k = 0; k < count; ++k)
        if (!source.readExact(s.offset + dif::SequenceOffset(k), frame.data() + dif::SequenceOffset(k), dif::HeadBlocksSize))
            return 0;
    return count;
}

// What the frames of a stream must agree on.
struct TFormatKey
{
    bool pal = true;
    int headerSystem = -1; // 525/60 flag of the DIF header, -1 for a byte it does not know
    int vauxSystem = -1; // 50/60 flag of the VAUX source pack, -1 without one
    int aspect = -1;     // 16:9 of the VAUX source control pack, -1 without one
    struct TPair
    {
        bool present = false;
        qint32 rate = 0;
        int bits = 0;
        int channels = 0;
        bool operator==(const TPair &) const = default;
    };
    std::array<TPair, dvaudio::Pairs> pairs{};
    bool operator==(const TFormatKey &) const = default;
};

// The standard of a frame: its size, else the system its DIF header gives.
std::optional<bool> FrameIsPal(const QByteArray &frame)
{
    const int sequences = DifSequenceCount(frame.size());
    if (sequences == dif::Sequences625)
        return true;
    if (sequences == dif::Sequences525)
        return false;
    return std::nullopt;
}

std::optional<TFormatKey> KeyOf(const QByteArray &frame)
{
    const std::optional<bool> pal = FrameIsPal(frame);
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    if (!pal || !IsDifFrameHead(bytes))
        return std::nullopt;
    const int count = DifSequenceCount(frame.size());
    TFormatKey key;
    key.pal = *pal;
    if (bool is525 = false; ReadSystem(bytes, is525))
        key.headerSystem = is525 ? 1 : 0;
    quint8 pack[dif::PackSize];
    if (FindPack(bytes, count, dvpack::VauxSource, pack))
        key.vauxSystem = (le::u32(pack + 1) & DvInfoFiftyFields) ? 1 : 0;
    if (bool wide = false; ReadWideScreen(bytes, count, wide))
        key.aspect = wide ? 1 : 0;
    TDvAudioInfo audio;
    if (ReadDvAudioInfo(std::span<const quint8>(bytes, size_t(frame.size())), audio))
        for (int p = 0; p < dvaudio::Pairs; ++p) {
            const TDvAudioPair &a = audio.pairs[size_t(p)];
            key.pairs[size_t(p)] = {a.present, a.rate, a.bits, a.channels};
        }
    return key;
}

TDvStreamFormat FormatOf(const QByteArray &frame, size_t index)
{
    TDvStreamFormat f;
    f.pal = FrameIsPal(frame).value_or(true);
    f.frame = index;
    f.frameBytes = frame;
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    f.info = DvInfoFromFrame(bytes, DifSequenceCount(frame.size()));
    if (f.info.vauxSrc != 0)
        f.info.vauxSrc = f.pal ? (f.info.vauxSrc | DvInfoFiftyFields) : (f.info.vauxSrc & ~DvInfoFiftyFields);
    ReadDvAudioInfo(std::span<const quint8>(bytes, size_t(frame.size())), f.audio);
    return f;
}

// The index of the frame whose facts decide, -1 when none is a DV frame;
// done is set when more frames cannot change the answer.
int DecidingFrame(const std::vector<std::optional<TFormatKey>> &keys, bool &done)
{
    done = false;
    for (size_t i = 0; i + kDvFormatAgreeing <= keys.size(); ++i) {
        bool agree = keys[i].has_value();
        for (size_t k = 1; agree && k < size_t(kDvFormatAgreeing); ++k)
            agree = keys[i + k] == keys[i];
        if (agree) {
            done = true;
            return int(i);
        }
    }
    // No run: the facts most frames share, the earliest on a tie.
    int best = -1, bestCount = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i])
            continue;
        const int count = int(std::count(keys.begin(), keys.end(), keys[i]));
        if (count > bestCount) {
            best = int(i);
            bestCount = count;
        }
    }
    return best;
}

// The format of the deciding frame among frames, whose keys are keys.
std::optional<TDvStreamFormat> Decide(const std::vector<QByteArray> &frames, const std::vector<std::optional<TFormatKey>> &keys)
{
    bool done = false;
    const int chosen = DecidingFrame(keys, done);
    if (chosen < 0)
        return std::nullopt;
    return FormatOf(frames[size_t(chosen)], size_t(chosen));
}

} // namespace

std::optional<TDvStreamFormat> DvFormatOfFrames(const std::vector<QByteArray> &frames)
{
    std::vector<std::optional<TFormatKey>> keys;
    for (size_t i = 0; i < frames.size() && i < size_t(kDvFormatFrames); ++i)
        keys.push_back(KeyOf(frames[i]));
    return Decide(frames, keys);
}

std::optional<TDvStreamFormat> ReadDvStreamFormat(const TByteSource &source, const TAviIndexedStream &stream)
{
    std::vector<QByteArray> frames;
    std::vector<std::optional<TFormatKey>> keys;
    const size_t count = std::min(stream.samples.size(), size_t(kDvFormatFrames));
    for (size_t i = 0; i < count; ++i) {
        const TAviSample &s = stream.samples[i];
        QByteArray frame;
        if (DifSequenceCount(s.size) > 0) {
            frame = QByteArray(qsizetype(s.size), Qt::Uninitialized);
            if (!source.readExact(s.offset, frame.data(), s.size))
                frame.clear();
        }
        keys.push_back(KeyOf(frame));
        frames.push_back(std::move(frame));
        // Frames past a run that agrees change nothing.
        if (bool done = false; DecidingFrame(keys, done) >= 0 && done)
            break;
    }
    return Decide(frames, keys);
}

bool IsDvVideoCodec(TFourcc code)
{
    const TFourcc lower = FourccLower(code);
    for (TFourcc c : kDvCodes)
        if (lower == c)
            return true;
    return false;
}

bool IsDvStream(const TAviIndexedStream &stream, const TByteSource &source)
{
    if (stream.type == fcc::iavs)
        return true;
    if (stream.type != fcc::vids)
        return false;
    const TFourcc compression = Compression(stream);
    if (FourccLower(compression) == fcc::dvsd || (compression == 0 && FourccLower(stream.handler) == fcc::dvsd))
        return true;
    if (!IsDvVideoCodec(compression) && !IsDvVideoCodec(stream.handler))
        return false;
    // Another program's code: the frames tell.
    if (stream.samples.empty() || DifSequenceCount(stream.samples.front().size) == 0)
        return false;
    std::array<quint8, dif::HeadBlocksSize> head{};
    return source.readExact(stream.samples.front().offset, head.data(), head.size()) && IsDifFrameHead(head.data());
}

std::optional<TDateTime> FirstDatecode(const TByteSource &source, const TAviIndexedStream &stream, size_t first, size_t end)
{
    auto frame = std::make_unique<std::array<quint8, dif::MaxFrameSize>>();
    end = qMin(end, stream.samples.size());
    for (size_t i = first; i < end; ++i) {
        const int count = ReadHeads(source, stream.samples[i], *frame);
        TDatecodeFields fields;
        TDateTime value = 0;
        if (count > 0 && ReadDatecode(frame->data(), count, fields) && DatecodeFromFields(fields, value))
            return value;
    }
    return std::nullopt;
}

std::optional<TDvHeadFacts> ReadHeadFacts(const TByteSource &source, const TAviIndexedStream &stream, size_t index)
{
    if (index >= stream.samples.size())
        return std::nullopt;
    auto frame = std::make_unique<std::array<quint8, dif::MaxFrameSize>>();
    const int count = ReadHeads(source, stream.samples[index], *frame);
    if (count == 0)
        return std::nullopt;
    TDvHeadFacts facts;
    TDatecodeFields fields;
    TDateTime value = 0;
    if (ReadDatecode(frame->data(), count, fields) && DatecodeFromFields(fields, value))
        facts.datecode = value;
    if (TTimecodeFields tc; ReadTimecode(frame->data(), count, tc))
        facts.timecode = tc;
    if (bool wide = false; ReadWideScreen(frame->data(), count, wide))
        facts.is16x9 = wide;
    return facts;
}

size_t FramesWithin(const TAviIndexedStream &stream, int seconds)
{
    const quint64 rate = stream.header.rate;
    const quint64 scale = stream.header.scale;
    if (rate == 0 || scale == 0 || seconds <= 0)
        return 0;
    // Frame i starts at i * scale / rate seconds.
    return size_t((quint64(seconds) * rate + scale - 1) / scale);
}
