/*
 * Turns an indexed AVI file into media types, sample timings and a flow of samples. AviStreamTypes
 * builds one type per stream through AviStreamType, then repairs unreadable PCM formats from the
 * DV frames' own sound. AviStreamTiming derives from each type how its samples are timed, and
 * StreamDuration and AviFileDuration sum that for the main stream. TAviSplitter builds all of this
 * once, in inputConnected, keeping outputs, m_types and m_timing aligned with the index's stream
 * numbers; duration, frameTime and push then read those tables, and push also reads the range
 * setRange last stored.
 */
#include "pipelines/avisplitter.h"

#include "avi/dvinfo.h"
#include "avi/dvstream.h"

#include <algorithm>

namespace {
// The largest first sample read ahead (a DV frame is at most 144000 bytes).
constexpr qint64 kMaxFirstSample = 1 << 20;

// The stream whose times the splitter reports: the first video or
// interleaved stream, else the first stream; -1 without streams.
int MainStream(const TAviSampleIndex &index)
{
    // Without a video or interleaved stream, stream 0 is chosen when any stream exists; with none,
    // the negative value goes back as is.
    const int video = index.videoStream();
    return video < 0 && !index.streams().empty() ? 0 : video;
}

qint64 StreamDuration(const TAviIndexedStream &stream, const TAviStreamTiming &t)
{
    // Byte-timed streams: total bytes scaled to 100 ns, e.g. 192000 bytes at 192000 bytes per
    // second give 10000000. Chunk-timed streams: sample count times frameTime.
    if (t.bytesPerSecond) {
        qint64 bytes = 0;
        for (const TAviSample &s : stream.samples)
            bytes += s.size;
        return bytes * 10000000 / t.bytesPerSecond;
    }
    return qint64(stream.samples.size()) * t.frameTime;
}

TFrameDuration DvFrameDuration(bool pal)
{
    // PAL frames last 1/25 s, the others 1001/30000 s. The pair is {num, den}, which
    // AviStreamTiming passes to FrameTime as scale and rate.
    return pal ? TFrameDuration{1, 25} : TFrameDuration{1001, 30000};
}

TMediaType InterleavedType(const TAviIndexedStream &stream, const TByteSource &source)
{
    // The DVINFO block of the stream format is used when it is long enough; otherwise a default
    // TDvInfo is the starting point.
    TDvInfo info;
    if (stream.format.size() >= TDvInfo::kSize)
        info = TDvInfo::read(reinterpret_cast<const quint8 *>(stream.format.constData()));
    const std::optional<TDvStreamFormat> dv = ReadDvStreamFormat(source, stream);
    if (!dv) {
        // No DV frame among the first samples: the first sample goes with the type as it is.
        TMediaType type = TMediaType::interleavedDv(info);
        // A first sample larger than kMaxFirstSample is not read. A short read clears firstSample,
        // so the type then carries no sample.
        if (!stream.samples.empty() && stream.samples.front().size <= kMaxFirstSample) {
            const TAviSample &first = stream.samples.front();
            type.firstSample = QByteArray(qsizetype(first.size), Qt::Uninitialized);
            if (!source.readExact(first.offset, type.firstSample.data(), first.size))
                type.firstSample.clear();
        }
        return type;
    }
    // The system the header's VAUX word gives must be the frames' (capture
    // programs write DVINFO all zero, a damaged header may say another).
    const bool headerPal = (info.vauxSrc & DvInfoFiftyFields) != 0;
    // The frames' VAUX word replaces the header's when the header's is zero or names the other
    // system (e.g. the header says 50 fields but the frames are NTSC). A zero word from the frames
    // never replaces the header's.
    if (dv->info.vauxSrc != 0 && (info.vauxSrc == 0 || headerPal != dv->pal))
        info.vauxSrc = dv->info.vauxSrc;
    TMediaType type = TMediaType::interleavedDv(info);
    // The frame whose packs the first frames agree on goes with the type: it
    // says what the stream carries.
    type.firstSample = dv->frameBytes;
    // Without a rate in the stream header the frames give it.
    if (stream.header.rate == 0 || stream.header.scale == 0)
        type.frameDuration = DvFrameDuration(dv->pal);
    return type;
}

TMediaType VideoType(const TAviIndexedStream &stream, const TByteSource &source)
{
    // Builds a video-info type from the bitmap header at the start of the format block and the
    // stream header's rate and scale. A shorter block leaves the default bitmap header.
    const auto *format = reinterpret_cast<const quint8 *>(stream.format.constData());
    const qsizetype formatSize = stream.format.size();
    TVideoInfoHeader info;
    if (formatSize >= TBitmapInfoHeader::kSize)
        info.bitmap = TBitmapInfoHeader::read(format);
    info.avgTimePerFrame = FrameTime(stream.header.rate, stream.header.scale);
    TFrameDuration frameDuration;
    // With a zero rate or scale, frameDuration stays default.
    if (stream.header.rate > 0 && stream.header.scale > 0)
        frameDuration = {stream.header.scale, stream.header.rate};
    const bool dvStream = IsDvStream(stream, source);
    if (dvStream) {
        if (const std::optional<TDvStreamFormat> dv = ReadDvStreamFormat(source, stream)) {
            // Without a rate in the header the frames give it (a rate the
            // header does give is the file's, as FrequenceVideo writes it);
            // the picture size of DV is always the frames'.
            if (info.avgTimePerFrame <= 0) {
                info.avgTimePerFrame = dv->frameTime();
                frameDuration = DvFrameDuration(dv->pal);
            }
            info.bitmap.width = 720;
            info.bitmap.height = dv->pal ? 576 : 480;
        }
    }
    // Source and target rectangles span the whole picture. The height is made positive because a
    // bottom-up bitmap header gives a negative one.
    info.target[2] = info.source[2] = info.bitmap.width;
    info.target[3] = info.source[3] = qAbs(info.bitmap.height);
    const qint64 frameBytes = stream.samples.empty() ? 0 : stream.samples.front().size;
    // Estimated from the first sample's size: e.g. 144000 bytes every 400000 units (1/25 s) give
    // 144000*8*10000000/400000 = 28800000 bit/s, clamped to 32 bits. Without a frame time, bitRate
    // keeps its default.
    if (info.avgTimePerFrame > 0)
        info.bitRate = quint32(qMin<qint64>(frameBytes * 8 * 10000000 / info.avgTimePerFrame, 0xFFFFFFFF));
    // Bytes past the bitmap header go with the type as extra format data.
    const QByteArray extra = formatSize > TBitmapInfoHeader::kSize ? stream.format.mid(TBitmapInfoHeader::kSize) : QByteArray();
    TFourcc subtype = info.bitmap.compression;
    // Uncompressed 24-bit becomes Rgb24. Other uncompressed depths fall back to the stream
    // header's handler code.
    if (subtype == 0)
        subtype = info.bitmap.bitCount == 24 ? media::Rgb24 : stream.handler;
    // DV under any of the codes capture programs give it is offered as
    // dvsd; the format block keeps the file's own code.
    if (dvStream)
        subtype = media::Dvsd;
    else if (IsDvInfoCodec(subtype))
        subtype = FourccLower(subtype);
    TMediaType type = TMediaType::video(subtype, info, extra);
    type.frameDuration = frameDuration;
    return type;
}

} // namespace

TMediaType AviStreamType(const TAviIndexedStream &stream, const TByteSource &source)
{
    const auto *format = reinterpret_cast<const quint8 *>(stream.format.constData());
    const qsizetype formatSize = stream.format.size();
    // Dispatches on the stream header's type. Anything that is not iavs, vids or auds passes its
    // type, handler and format block through unchanged.
    if (stream.type == fcc::iavs)
        return InterleavedType(stream, source);
    if (stream.type == fcc::vids)
        return VideoType(stream, source);
    if (stream.type == fcc::auds) {
        TWaveFormatEx wave;
        // Fewer than 16 bytes leave the default wave format. A block shorter than kSize has no
        // cbSize of its own, so that field is set to 0.
        if (formatSize >= 16)
            wave = TWaveFormatEx::read(format);
        if (formatSize < TWaveFormatEx::kSize)
            wave.cbSize = 0;
        TMediaType type = TMediaType::audio(wave);
        // Bytes after the extended header are appended to the type's format block.
        if (formatSize > TWaveFormatEx::kSize)
            type.format += stream.format.mid(TWaveFormatEx::kSize);
        return type;
    }
    TMediaType other;
    other.majorType = stream.type;
    other.subtype = stream.handler;
    other.format = stream.format;
    return other;
}

std::vector<TMediaType> AviStreamTypes(const TAviSampleIndex &index, const TByteSource &source)
{
    const auto &streams = index.streams();
    std::vector<TMediaType> types;
    for (const TAviIndexedStream &stream : streams)
        types.push_back(AviStreamType(stream, source));
    const auto unreadable = [](const TMediaType &t) {
        return t.majorType == media::Audio && !IsReadableWaveFormat(t.waveFormat());
    };
    // Types come back unchanged unless some audio stream has a format that cannot be read.
    if (std::none_of(types.begin(), types.end(), unreadable))
        return types;
    // The DV frames' own sound packs are the truth for DV sound.
    std::optional<TDvStreamFormat> dv;
    size_t dvFrames = 0;
    // Only the first stream that is DV and yields a DV format is used. dvFrames is its sample
    // count.
    for (const TAviIndexedStream &stream : streams)
        if (!dv && IsDvStream(stream, source) && (dv = ReadDvStreamFormat(source, stream)))
            dvFrames = stream.samples.size();
    // Without sound in the frames' first pair, nothing can be repaired.
    if (!dv || !dv->audio.pairs[0].present)
        return types;
    const qint32 rate = dv->audio.pairs[0].rate;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (!unreadable(types[i]))
            continue;
        // Its bytes must be the length of the frames' sound at that rate (within 5 %).
        qint64 bytes = 0;
        for (const TAviSample &s : streams[i].samples)
            bytes += s.size;
        // Duration of the frames times rate gives samples, times 4 for 16-bit stereo. E.g. 250 PAL
        // frames (400000 each) at 48000 Hz: 250*400000*48000/10000000 = 480000 samples, i.e.
        // 1920000 bytes. A stream of 1900000 bytes differs by 20000; 20000*20 = 400000 is not
        // above 1920000, so it is accepted.
        const qint64 expected = qint64(dvFrames) * dv->frameTime() * rate / 10000000 * 4;
        if (expected <= 0 || qAbs(bytes - expected) * 20 > expected)
            continue;
        types[i] = TMediaType::pcm16Stereo(rate);
    }
    return types;
}

TAviStreamTiming AviStreamTiming(const TAviIndexedStream &stream, const TMediaType &type)
{
    TAviStreamTiming t;
    if (stream.type == fcc::auds && type.majorType == media::Audio) {
        // From the type: a format that could not be read may have been taken from the DV frames.
        const TWaveFormatEx wave = type.waveFormat();
        // Only PCM (tag 1) with a byte rate is byte-timed. A zero blockAlign becomes 1, so the
        // divisions by blockAlign in push see no zero.
        if (wave.formatTag == 1 && wave.avgBytesPerSec > 0) {
            t.bytesPerSecond = wave.avgBytesPerSec;
            t.blockAlign = wave.blockAlign ? wave.blockAlign : 1;
            return t;
        }
    }
    // Video follows its type, whose frame time DV frames decide.
    if (type.frameDuration.isValid() && (stream.type == fcc::vids || stream.type == fcc::iavs))
        t.frameTime = FrameTime(quint32(type.frameDuration.den), quint32(type.frameDuration.num));
    else
        t.frameTime = FrameTime(stream.header.rate, stream.header.scale);
    return t;
}

qint64 AviFileDuration(const TAviSampleIndex &index, const std::vector<TMediaType> &types)
{
    const int main = MainStream(index);
    // Returns 0 without streams or when types does not reach the main stream.
    if (main < 0 || size_t(main) >= types.size())
        return 0;
    const TAviIndexedStream &stream = index.streams()[size_t(main)];
    return StreamDuration(stream, AviStreamTiming(stream, types[size_t(main)]));
}

TFileSourceElement::TFileSourceElement() : TElement(QStringLiteral("File Source (Async.)"))
{
    addOutput(QStringLiteral("Output"));
}

TResult TFileSourceElement::Load(const QString &path)
{
    m_path = path;
    m_subtype = 0;
    // The path is kept even when opening fails, so fileName shows the failed one.
    if (!m_file.open(path)) {
        m_error = m_file.errorString();
        return TResult::CannotOpen;
    }
    m_error.clear();
    quint8 head[12];
    // Only a RIFF header whose form type is AVI gives subtype Avi. Any other readable file still
    // loads with subtype 0, which TAviSplitter::checkInputType refuses.
    if (m_file.readExact(0, head, 12) && le::u32(head) == fcc::RIFF && le::u32(head + 8) == fcc::AVI_)
        m_subtype = media::Avi;
    return TResult::Ok;
}

void TFileSourceElement::Unload()
{
    m_file.close();
    m_path.clear();
    m_error.clear();
    m_subtype = 0;
}

TMediaType TFileSourceElement::outputType(int) const
{
    // An empty type while no file is open.
    if (!m_file.isOpen())
        return {};
    TMediaType type;
    type.majorType = media::Stream;
    type.subtype = m_subtype;
    return type;
}

TAviSplitter::TAviSplitter() : TElement(QStringLiteral("AVI Splitter"))
{
    addInput(QStringLiteral("input pin"));
}

TResult TAviSplitter::checkInputType(int, const TMediaType &type)
{
    return type.majorType == media::Stream && type.subtype == media::Avi ? TResult::Ok : TResult::TypeNotAccepted;
}

void TAviSplitter::inputConnected(int)
{
    // Outputs and tables are cleared first, so an index that cannot be built leaves the splitter
    // with no outputs.
    removeOutputs();
    m_types.clear();
    m_timing.clear();
    m_index = TAviSampleIndex();
    m_mainStream = -1;
    // The source is taken only when the peer element is a TFileSourceElement. The splitter keeps
    // that pointer for later pushes.
    auto *file = dynamic_cast<TFileSourceElement *>(input(0)->peer()->element());
    m_source = file ? file->source() : nullptr;
    if (!m_source || !m_index.build(*m_source))
        return;
    const auto &streams = m_index.streams();
    m_types = AviStreamTypes(m_index, *m_source);
    for (size_t i = 0; i < streams.size(); ++i) {
        m_timing.push_back(AviStreamTiming(streams[i], m_types[i]));
        // Two-digit stream numbers: "Stream 00", "Stream 01", and so on.
        addOutput(QStringLiteral("Stream %1").arg(i, 2, 10, QLatin1Char('0')));
    }
    m_mainStream = MainStream(m_index);
}

void TAviSplitter::inputDisconnected(int)
{
    removeOutputs();
    m_types.clear();
    m_timing.clear();
    m_source = nullptr;
    m_index = TAviSampleIndex();
    m_mainStream = -1;
}

TMediaType TAviSplitter::outputType(int output) const
{
    return output >= 0 && size_t(output) < m_types.size() ? m_types[size_t(output)] : TMediaType{};
}

qint64 TAviSplitter::frameTime() const
{
    // 0 without streams, and also when the main stream is byte-timed audio.
    return m_mainStream >= 0 ? m_timing[size_t(m_mainStream)].frameTime : 0;
}

qint64 TAviSplitter::duration() const
{
    if (m_mainStream < 0)
        return 0;
    return StreamDuration(m_index.streams()[size_t(m_mainStream)], m_timing[size_t(m_mainStream)]);
}

void TAviSplitter::setRange(qint64 start, qint64 stop)
{
    // Start is clamped to 0. A negative stop means no end, since push only tests stop when m_stop
    // >= 0.
    m_start = qMax<qint64>(0, start);
    m_stop = stop;
}

void TAviSplitter::push()
{
    if (!m_source)
        return;
    // Each connected output gets a cursor placed at the range start. Output i reads index stream
    // i, since outputs were created one per stream in order. Then the sample with the lowest file
    // offset among the cursors still running is delivered, repeatedly, so samples leave in file
    // order.
    struct TCursor
    {
        int output;
        const std::vector<TAviSample> *samples;
        size_t next = 0;
        qint64 count = 0; // frames, or PCM blocks, before next
        // Set once end-of-stream has been delivered, so it is sent once per cursor.
        bool ended = false;
    };
    const auto &streams = m_index.streams();
    std::vector<TCursor> cursors;
    for (int i = 0; i < outputCount(); ++i) {
        if (!output(i)->isConnected())
            continue;
        TCursor c{i, &streams[size_t(i)].samples};
        const TAviStreamTiming &t = m_timing[size_t(i)];
        // Skip what lies before the start position.
        if (t.bytesPerSecond) {
            // Whole chunks ending at or before start are skipped and their blocks counted. E.g.
            // 192000 bytes/s with blockAlign 4 and 7680-byte chunks (1920 blocks, 400000 each):
            // start 1000000 skips two chunks, ending at 400000 and 800000; the third ends at
            // 1200000, so next = 2 and count = 3840.
            while (c.next < c.samples->size()) {
                const qint64 blocks = (*c.samples)[c.next].size / t.blockAlign;
                const qint64 end = (c.count + blocks) * t.blockAlign * 10000000 / t.bytesPerSecond;
                if (end > m_start)
                    break;
                c.count += blocks;
                ++c.next;
            }
        } else if (t.frameTime > 0) {
            // The frame holding start, by integer division: start 1000000 at frameTime 400000
            // gives frame 2, clamped to the sample count. A zero frameTime starts at the
            // beginning.
            c.next = size_t(qMin<qint64>(qint64(c.samples->size()), m_start / t.frameTime));
            c.count = qint64(c.next);
        }
        cursors.push_back(c);
    }

    for (;;) {
        // The connected stream whose next sample comes first in the file.
        TCursor *cursor = nullptr;
        for (TCursor &c : cursors) {
            if (c.ended)
                continue;
            // A cursor that runs out delivers its end-of-stream during this selection pass, before
            // any further sample goes out.
            if (c.next >= c.samples->size()) {
                c.ended = true;
                deliverEndOfStream(c.output);
                continue;
            }
            // On equal offsets the earlier cursor, the lower output number, goes first.
            if (!cursor || (*c.samples)[c.next].offset < (*cursor->samples)[cursor->next].offset)
                cursor = &c;
        }
        // Returns when every cursor has ended, or when flushing. In that case no end-of-stream is
        // sent for cursors still running.
        if (!cursor || flushing())
            return;

        const TAviSample &s = (*cursor->samples)[cursor->next];
        const TAviStreamTiming &t = m_timing[size_t(cursor->output)];
        TMediaSample sample;
        sample.syncPoint = s.keyframe;
        if (t.bytesPerSecond) {
            // Media times count whole PCM blocks; stream times follow them in 100 ns.
            const qint64 blocks = s.size / t.blockAlign;
            sample.mediaStart = cursor->count;
            sample.mediaStop = cursor->count + blocks;
            sample.timeStart = cursor->count * t.blockAlign * 10000000 / t.bytesPerSecond;
            sample.timeStop = sample.mediaStop * t.blockAlign * 10000000 / t.bytesPerSecond;
            cursor->count += blocks;
        } else {
            sample.mediaStart = cursor->count;
            sample.mediaStop = cursor->count + 1;
            sample.timeStart = cursor->count * t.frameTime;
            sample.timeStop = sample.mediaStop * t.frameTime;
            cursor->count += 1;
        }
        ++cursor->next;
        // A sample starting at or past stop is not read, and its cursor jumps to the end, so the
        // next pass delivers that stream's end-of-stream.
        if (m_stop >= 0 && sample.timeStart >= m_stop) {
            cursor->next = cursor->samples->size();
            continue;
        }
        sample.data = QByteArray(qsizetype(s.size), Qt::Uninitialized);
        const qint64 got = m_source->readAt(s.offset, sample.data.data(), s.size);
        // A short read truncates the data to the bytes read. A negative result leaves it empty;
        // the sample is still delivered.
        sample.data.truncate(qsizetype(qMax<qint64>(0, got)));
        deliver(cursor->output, sample);
    }
}
