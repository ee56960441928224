/*
 * Builds the splitter's output types from the input type, then, for each input frame, passes the
 * frame on unchanged as video and decodes its audio into one 16-bit stereo stream per pair.
 * DvSplitterOutputs fixes the standard and the pairs; inputConnected keeps its types in m_types
 * and one TAudioOut per audio output in m_audio, and receive routes each frame's audio through
 * them. receive compares each frame's media time with m_nextFrame; on a jump it restarts every
 * output's sample count from the frame's time. A resampler is made only when a frame's rate
 * differs from its output's, and is drained on a change of rate, on a frame at the output's own
 * rate, and at end of stream. flushed drops resamplers without draining them.
 */
#include "pipelines/dvsplitter.h"

#include "avi/dvinfo.h"
#include "dv/dvcodes.h"

#include <cstring>

namespace {

// A pair as a DVINFO word (PC1..PC4 of an AAUX source pack) describes it.
TDvAudioPair PairOfSourceWord(quint32 word)
{
    TDvAudioPair pair;
    const quint8 pc2 = quint8(word >> 8), pc4 = quint8(word >> 24);
    static const qint32 rates[] = {48000, 44100, 32000};
    // Bits 3 to 5 of PC4 index the rate table and bits 0 to 2 give the quantization: PC4 0x09
    // gives smp 1 and qu 1, a 44100 Hz 12-bit pair.
    const int smp = (pc4 >> 3) & 7, qu = pc4 & 7;
    // A PC2 with its low four bits all set, a rate index past the table or a quantization other
    // than 0 or 1 returns the pair as default-constructed.
    if ((pc2 & 0x0F) == 0x0F || smp > 2 || qu > 1)
        return pair;
    pair.present = true;
    pair.rate = rates[smp];
    pair.bits = qu == 0 ? 16 : 12;
    pair.channels = 2;
    return pair;
}

// What the outputs carry: the pairs of the first frame when it has a
// readable audio source pack; else those of the DVINFO words (without
// words, 48 kHz 16-bit stereo). pal is set from the frame when there is one.
std::array<TDvAudioPair, dvaudio::Pairs> StreamPairs(const TMediaType &type, bool &pal)
{
    const QByteArray &first = type.firstSample;
    TDvAudioInfo frame;
    if (ReadDvAudioInfo(std::span<const quint8>(reinterpret_cast<const quint8 *>(first.constData()), size_t(first.size())), frame)) {
        // pal follows the frame whenever its audio info is readable, even when neither pair turns
        // out present and the DVINFO words decide the pairs.
        pal = frame.pal;
        if (frame.pairs[0].present || frame.pairs[1].present)
            return frame.pairs;
    }
    const TDvInfo info = type.dvInfo();
    std::array<TDvAudioPair, dvaudio::Pairs> pairs;
    // A zero AAUX source word gives a first pair of 48 kHz, 16 bits and two channels rather than
    // none.
    pairs[0] = info.aauxSrc ? PairOfSourceWord(info.aauxSrc) : TDvAudioPair{true, 48000, 16, 2, 0, false};
    const TDvAudioPair second = PairOfSourceWord(info.aauxSrc1);
    // The second pair is taken only when it is 12-bit and the first pair is absent or 12-bit too.
    if (second.present && second.bits == 12 && (!pairs[0].present || pairs[0].bits == 12))
        pairs[1] = second;
    return pairs;
}

} // namespace

TDvSplitterOutputs DvSplitterOutputs(const TMediaType &in)
{
    TDvSplitterOutputs outputs;
    const TDvInfo info = in.dvInfo();
    // Bit 21 of the VAUX source word: 50 fields. Without a word, PAL; the first frame's size decides where there is one.
    outputs.pal = info.vauxSrc == 0 || (info.vauxSrc & DvInfoFiftyFields) != 0;
    // StreamPairs may overwrite the guess from the VAUX word with the first frame's standard, and
    // frameSize follows that result.
    const auto pairs = StreamPairs(in, outputs.pal);
    const int frameSize = outputs.pal ? dif::FrameSize625 : dif::FrameSize525;

    TVideoInfoHeader video;
    // Frame times in 100 ns units: 400000 is 25 frames a second, 333667 is 30000/1001 rounded.
    video.avgTimePerFrame = outputs.pal ? 400000 : 333667;
    video.bitmap.width = 720;
    video.bitmap.height = outputs.pal ? 576 : 480;
    video.bitmap.bitCount = 24;
    video.bitmap.compression = fcc::dvsd;
    video.bitmap.sizeImage = quint32(frameSize);
    video.source[2] = video.target[2] = 720;
    video.source[3] = video.target[3] = video.bitmap.height;
    // Bits a second, computed in 64 bits: PAL gives 144000 * 8 * 10000000 / 400000 = 28800000.
    video.bitRate = quint32(qint64(frameSize) * 8 * 10000000 / video.avgTimePerFrame);
    // The DVINFO block goes after the video header as extra format bytes, where TMediaType::dvInfo
    // finds it.
    QByteArray extra(TDvInfo::kSize, '\0');
    info.write(reinterpret_cast<quint8 *>(extra.data()));
    TMediaType videoType = TMediaType::video(media::Dvsd, video, extra);
    videoType.sampleSize = quint32(frameSize);
    outputs.types.push_back(videoType);

    // Only present pairs get an output, so pairs[k] names the pair of output k + 1.
    for (int p = 0; p < dvaudio::Pairs; ++p) {
        if (!pairs[size_t(p)].present)
            continue;
        outputs.types.push_back(TMediaType::pcm16Stereo(pairs[size_t(p)].rate));
        outputs.pairs.push_back(p);
    }
    return outputs;
}

TDvSplitterElement::TDvSplitterElement() : TElement(QStringLiteral("DV Splitter"))
{
    addInput(QStringLiteral("Input"));
}

TResult TDvSplitterElement::checkInputType(int, const TMediaType &type)
{
    return type.majorType == media::Interleaved ? TResult::Ok : TResult::TypeNotAccepted;
}

void TDvSplitterElement::inputConnected(int)
{
    // Outputs and audio state are rebuilt on every connection, since the new input type may carry
    // other pairs or another standard.
    removeOutputs();
    m_audio.clear();
    TDvSplitterOutputs outputs = DvSplitterOutputs(input(0)->mediaType());
    m_pal = outputs.pal;
    m_types = std::move(outputs.types);
    addOutput(QStringLiteral("DVVidOut0"));
    for (size_t k = 0; k < outputs.pairs.size(); ++k) {
        TAudioOut out;
        out.pair = outputs.pairs[k];
        // Type 0 is the video, so audio output k takes the rate of type k + 1.
        out.rate = qint32(m_types[k + 1].waveFormat().samplesPerSec);
        // The name carries the pair number, so a stream with only pair 1 present has one audio
        // output named after pair 1.
        addOutput(QStringLiteral("AudOut0%1").arg(out.pair));
        m_audio.push_back(std::move(out));
    }
}

void TDvSplitterElement::inputDisconnected(int)
{
    removeOutputs();
    m_types.clear();
    m_audio.clear();
}

TMediaType TDvSplitterElement::outputType(int output) const
{
    // An output index outside the stored types gives an empty type.
    return output >= 0 && size_t(output) < m_types.size() ? m_types[size_t(output)] : TMediaType{};
}

void TDvSplitterElement::startStreaming()
{
    flushed();
}

void TDvSplitterElement::flushed()
{
    // -1 makes the next frame count as a jump, so every output restarts its sample count from that
    // frame's time.
    m_nextFrame = -1;
    for (TAudioOut &out : m_audio)
        out.resampler.reset();
}

void TDvSplitterElement::deliverPcm(int output, const qint16 *pcm, qint64 samples)
{
    TAudioOut &out = m_audio[size_t(output)];
    TMediaSample audio;
    // Four bytes for each stereo sample of two 16-bit values.
    audio.data = QByteArray(reinterpret_cast<const char *>(pcm), qsizetype(samples * 4));
    audio.setSoundTimes(out.samplesDone, samples, out.rate);
    out.samplesDone += samples;
    // Audio output indexes start after the video output, which is output 0.
    deliver(output + 1, audio);
}

void TDvSplitterElement::drainResampler(int output)
{
    TAudioOut &out = m_audio[size_t(output)];
    if (!out.resampler)
        return;
    // Flushing hands out what the converter still holds; nothing is sent when it yields no frames.
    if (out.resampler->flush() && out.resampler->outputFrames() > 0)
        deliverPcm(output, out.resampler->output().data(), out.resampler->outputFrames());
    out.resampler.reset();
}

void TDvSplitterElement::receive(int, TMediaSample &sample)
{
    // After a seek (or at the start) the audio clocks restart from the frame's time.
    const bool jump = sample.mediaStart < 0 || sample.mediaStart != m_nextFrame;
    // Media times count frames, so the next frame in order has this one's plus one; a frame
    // without a media time always counts as a jump.
    m_nextFrame = sample.mediaStart >= 0 ? sample.mediaStart + 1 : -1;

    TMediaSample video = sample; // shares the bytes
    // The video copy goes out before the frame's audio.
    deliver(0, video);

    const std::span<const quint8> frame(sample.bytes(), size_t(sample.length()));
    TDvAudioInfo info;
    // When the frame's audio info cannot be read, every pair is treated as absent and each output
    // gets silence.
    const bool whole = ReadDvAudioInfo(frame, info);
    for (int k = 0; k < int(m_audio.size()); ++k) {
        TAudioOut &out = m_audio[size_t(k)];
        if (jump && sample.timeStart >= 0) {
            // A frame at one second (timeStart 10000000) on a 48000 Hz output restarts the count
            // at 48000.
            out.samplesDone = sample.timeStart * out.rate / 10000000;
            out.resampler.reset();
        }
        const TDvAudioPair pair = whole ? info.pairs[size_t(out.pair)] : TDvAudioPair{};
        const int samples = pair.present ? DecodeDvAudio(frame, out.pair, m_pcm) : 0;
        if (samples > 0 && pair.rate != out.rate) {
            // Another format than the stream's first frames: resampled to the output's rate.
            if (!out.resampler || out.resampler->inputFormat().rate != pair.rate) {
                // The old converter's remainder is sent before a converter for the new input rate
                // replaces it.
                drainResampler(k);
                out.resampler = std::make_unique<TAudioConverter>(TAudioFormat{pair.rate, 2}, TAudioFormat{out.rate, 2});
            }
            // The converter may hold samples back, so only the frames it yields now are sent.
            if (out.resampler->convert(m_pcm.data(), samples) && out.resampler->outputFrames() > 0)
                deliverPcm(k, out.resampler->output().data(), out.resampler->outputFrames());
            continue;
        }
        // Leftovers of a previous resampled stretch go out before this frame's samples, keeping
        // them in order.
        drainResampler(k);
        if (samples > 0) {
            deliverPcm(k, m_pcm.data(), samples);
            continue;
        }
        // A damaged frame or one without this audio: silence of the
        // frame's length keeps the sound in step with the picture.
        const quint32 index = quint32(qMax<qint64>(0, sample.mediaStart));
        // A negative media time gives frame index 0; the frame's own standard is used when its
        // audio info was readable, else the stream's.
        const int silent = DvAudioSamplesPerFrame(whole ? info.pal : m_pal, out.rate, index);
        std::memset(m_pcm.data(), 0, size_t(silent) * 4);
        deliverPcm(k, m_pcm.data(), silent);
    }
}

void TDvSplitterElement::endOfStream(int)
{
    // Each resampler's remainder is sent before the end of stream reaches the outputs.
    for (int k = 0; k < int(m_audio.size()); ++k)
        drainResampler(k);
    deliverEndOfStreamToAll();
}
