/*
 * Two pipeline elements. One is a file-writer sink that takes Stream inputs. The other is an AVI
 * multiplexer that turns each connected audio, video or interleaved DV input into an AVI stream
 * and writes it to the file named by the file writer on its output. startStreaming builds the
 * stream configs in connection order and records which stream each input feeds. It also refuses to
 * overwrite a file this pipeline reads, removes any old file and opens the writer. render appends
 * each sample to its stream. renderEnd and stopStreaming close the file through finish. m_lock
 * serialises these calls, and fail keeps only the first error.
 */
#include "pipelines/avimux.h"

#include "avi/dvinfo.h"
#include "dv/dvcodes.h"
#include "pipelines/avisplitter.h"
#include "pipelines/pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

TFileWriterElement::TFileWriterElement() : TElement(QStringLiteral("File writer"))
{
    addInput(QStringLiteral("in"));
}

TResult TFileWriterElement::checkInputType(int, const TMediaType &type)
{
    return type.majorType == media::Stream ? TResult::Ok : TResult::TypeNotAccepted;
}

TAviMux::TAviMux() : TRendererElement(QStringLiteral("AVI Mux"))
{
    addInput(QStringLiteral("Input 01"));
    addOutput(QStringLiteral("AVI Out"));
}

TResult TAviMux::checkInputType(int, const TMediaType &type)
{
    const bool known = type.majorType == media::Video || type.majorType == media::Audio || type.majorType == media::Interleaved;
    return known ? TResult::Ok : TResult::TypeNotAccepted;
}

TMediaType TAviMux::outputType(int) const
{
    TMediaType type;
    type.majorType = media::Stream;
    type.subtype = media::Avi;
    return type;
}

// Connection order decides stream order. A new input is added whenever the last one gets
// connected, so a free one always remains. With one input, "Input 02" is added.
void TAviMux::inputConnected(int input)
{
    m_connections.push_back(input);
    if (this->input(inputCount() - 1)->isConnected())
        addInput(QStringLiteral("Input %1").arg(inputCount() + 1, 2, 10, QLatin1Char('0')));
}

void TAviMux::inputDisconnected(int input)
{
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), input), m_connections.end());
}

bool TAviMux::SetTextProperty(const QString &name, const QString &value)
{
    // The name must be "INFO/" plus four characters: the code, read little-endian from their
    // Latin-1 bytes. A repeated code replaces its earlier text, so each code appears once in
    // m_info.
    if (!name.startsWith(QLatin1String("INFO/")) || name.size() != 9)
        return false;
    const QByteArray id = name.mid(5).toLatin1();
    const TFourcc code = le::u32(reinterpret_cast<const quint8 *>(id.constData()));
    for (auto &entry : m_info)
        if (entry.first == code) {
            entry.second = value.toUtf8();
            return true;
        }
    m_info.emplace_back(code, value.toUtf8());
    return true;
}

TAviStreamConfig TAviMux::streamConfig(const TMediaType &type) const
{
    TAviStreamConfig s;
    TAviStreamHeader &h = s.header;
    h.quality = 0xFFFFFFFF;
    if (type.majorType == media::Audio) {
        const TWaveFormatEx wave = type.waveFormat();
        h.fccType = fcc::auds;
        // Rate over scale gives blocks per second. With 16-bit stereo at 48 kHz, blockAlign 4 and
        // 192000 bytes/s give 48000. A blockAlign of 0 falls back to a scale of 1.
        h.scale = wave.blockAlign ? wave.blockAlign : 1;
        h.rate = wave.avgBytesPerSec;
        h.sampleSize = wave.blockAlign;
        s.format = type.format;
        s.chunkType = "wb";
        return s;
    }
    qint64 frameTime = 0;
    if (type.majorType == media::Interleaved) {
        const TDvInfo info = type.dvInfo();
        // Bit 21 of the VAUX source word: 50 fields (625/50).
        const bool pal = info.vauxSrc ? (info.vauxSrc & DvInfoFiftyFields) != 0 : true;
        // Frame times are in 100 ns units: 400000 is 25 frames/s.
        frameTime = pal ? 400000 : 333667;
        h.fccType = fcc::iavs;
        h.fccHandler = fcc::dvsd;
        s.format = type.format;
        h.right = 720;
        h.bottom = pal ? 576 : 480;
    } else {
        const TVideoInfoHeader info = type.videoInfo();
        frameTime = info.avgTimePerFrame;
        h.fccType = fcc::vids;
        h.fccHandler = type.subtype == media::Rgb24 ? 0 : type.subtype;
        // The stream format starts at the bitmap header inside the video info header.
        s.format = type.format.mid(TVideoInfoHeader::kBitmapOffset);
        // DV read under another program's codec code is written as dvsd throughout.
        if (type.subtype == media::Dvsd && s.format.size() >= TBitmapInfoHeader::kSize) {
            TBitmapInfoHeader bitmap = TBitmapInfoHeader::read(reinterpret_cast<const quint8 *>(s.format.constData()));
            bitmap.compression = fcc::dvsd;
            bitmap.write(reinterpret_cast<quint8 *>(s.format.data()));
        }
        h.right = qint16(info.bitmap.width);
        h.bottom = qint16(qAbs(info.bitmap.height));
    }
    // 333667 or 333666 gives 30000/1001. 400000 divides 10^7, so it gives 25/1. A time that does
    // not divide 10^7, such as 417083, keeps rate 10000000 and scale 417083. qMax keeps the scale
    // at 1 or more when the time is 0.
    if (frameTime == 333667 || frameTime == 333666) {
        h.rate = 30000;
        h.scale = 1001;
    } else if (frameTime > 0 && 10000000 % frameTime == 0) {
        h.rate = quint32(10000000 / frameTime);
        h.scale = 1;
    } else {
        h.rate = 10000000;
        h.scale = quint32(qMax<qint64>(1, frameTime));
    }
    s.chunkType = "dc";
    return s;
}

void TAviMux::fail(const QString &error)
{
    // Only the first failure is kept and reported. A close failure that follows a write failure,
    // for example, is not repeated.
    if (!m_error.isEmpty())
        return;
    m_error = error;
    reportError(TError(error));
}

QString TAviMux::writeError() const
{
    return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_fileName), m_writer.errorString());
}

void TAviMux::startStreaming()
{
    std::lock_guard guard(m_lock);
    m_error.clear();
    // -1 marks inputs that feed no stream, and render drops their samples.
    m_order.assign(size_t(inputCount()), -1);
    auto *writer = output(0)->isConnected() ? dynamic_cast<TFileWriterElement *>(output(0)->peer()->element()) : nullptr;
    if (!writer || writer->fileName().isEmpty()) {
        fail(QStringLiteral("the AVI mux is not connected to a file writer with a file name"));
        return;
    }
    m_fileName = writer->fileName();
    TAviWriterConfig config;
    m_videoStream = -1;
    m_videoIsDv = false;
    config.partLimit = m_partLimit;
    config.info = m_info;
    // Stream numbers follow connection order, not input numbers.
    for (int input : m_connections) {
        if (!this->input(input)->isConnected())
            continue;
        const TMediaType &type = this->input(input)->mediaType();
        m_order[size_t(input)] = int(config.streams.size());
        config.streams.push_back(streamConfig(type));
        const TAviStreamHeader &h = config.streams.back().header;
        // The first stream that is not audio is the video stream whose frames finish checks.
        if (h.fccType != fcc::auds && m_videoStream < 0) {
            m_videoStream = int(config.streams.size()) - 1;
            m_videoIsDv = type.majorType == media::Interleaved || type.subtype == media::Dvsd;
            m_wholeDvFrames = 0;
        }
        if (h.fccType != fcc::auds && config.microSecPerFrame == 0) {
            // Scale times 10^6 over rate: 1001000000/30000 = 33366; 25/1 gives 40000.
            config.microSecPerFrame = h.rate ? quint32(qint64(h.scale) * 1000000 / h.rate) : 0;
            config.width = quint32(h.right);
            config.height = quint32(h.bottom);
        }
    }
    // Never write over a file this pipeline reads.
    const QString target = QFileInfo(writer->fileName()).absoluteFilePath();
    // This returns before anything is removed, so a source file that is also the destination stays
    // intact.
    for (TElement *e : pipeline()->elements())
        if (auto *source = dynamic_cast<TFileSourceElement *>(e))
            if (!source->fileName().isEmpty() && QFileInfo(source->fileName()).absoluteFilePath() == target) {
                fail(QStringLiteral("the destination %1 is the source file").arg(writer->fileName()));
                return;
            }
    // Any old file is removed first. If removal fails, open reports the problem.
    QFile::remove(writer->fileName());
    QString error;
    if (!m_writer.open(writer->fileName(), config, &error))
        fail(QStringLiteral("cannot create %1: %2").arg(QDir::toNativeSeparators(writer->fileName()), error));
}

void TAviMux::render(int input, TMediaSample &sample)
{
    std::lock_guard guard(m_lock);
    // Samples are dropped silently when the writer is not open (after a failed start) or when the
    // input feeds no stream.
    if (!m_writer.isOpen() || input < 0 || size_t(input) >= m_order.size() || m_order[size_t(input)] < 0)
        return;
    const int stream = m_order[size_t(input)];
    if (!m_writer.writeSample(stream, sample.data.constData(), quint32(sample.length()), sample.syncPoint))
        fail(writeError());
    else if (stream == m_videoStream && m_videoIsDv && DifSequenceCount(sample.length()) > 0)
        ++m_wholeDvFrames;
}

void TAviMux::finish()
{
    if (!m_writer.isOpen())
        return;
    // A file without a single frame is no video: a failure, however the run
    // ended. DV counts whole frames only: a stream cut inside its first frame
    // makes no DV file.
    const bool noFrame = m_videoStream >= 0 && m_writer.sampleCount(m_videoStream) == 0;
    // This is checked only when frames were written, so at most one of the two failures is
    // reported.
    const bool noDvFrame = !noFrame && m_videoStream >= 0 && m_videoIsDv && m_wholeDvFrames == 0;
    // A close failure takes precedence over the frame checks.
    if (!m_writer.close())
        fail(writeError());
    else if (noFrame)
        fail(QStringLiteral("no frame could be written to %1").arg(QDir::toNativeSeparators(m_fileName)));
    else if (noDvFrame)
        fail(QStringLiteral("no whole DV frame could be written to %1").arg(QDir::toNativeSeparators(m_fileName)));
}

void TAviMux::renderEnd()
{
    // Holding the lock here means closing cannot interleave with a render in progress.
    std::lock_guard guard(m_lock);
    finish();
}

void TAviMux::stopStreaming()
{
    std::lock_guard guard(m_lock);
    finish();
}
