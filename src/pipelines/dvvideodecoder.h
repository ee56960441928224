#pragma once

// Decodes whole DV frames (25 Mb/s: 120000 bytes for 525/60, 144000 bytes for
// 625/50) into full-size pictures with libavcodec's dvvideo decoder: 720x576
// yuv420p for PAL, 720x480 yuv411p for NTSC, with the pixel shape of the
// frame's 4:3 or 16:9 flag.
//
// One frame in, one picture out, nothing held back. A frame that is not a DV
// frame (wrong size, garbage) fails on its own; the next frame decodes as if
// nothing had happened. Use each instance from one thread at a time.

#include "pipelines/avhandles.h"
#include "pipelines/picture.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>

// Whether size bytes at frame are a DV frame: 120000 or 144000 bytes whose
// DIF block IDs are at least half in place (tape dropouts damage some of
// them, garbage nearly all).
bool IsDvFrame(const uint8_t *frame, qint64 size);

class TDvVideoDecoder
{
public:
    // threads: libavcodec slice threads per frame; 0 lets libavcodec use one
    // per core, 1 decodes on the calling thread only.
    explicit TDvVideoDecoder(int threads = 0);
    ~TDvVideoDecoder();
    TDvVideoDecoder(const TDvVideoDecoder &) = delete;
    TDvVideoDecoder &operator=(const TDvVideoDecoder &) = delete;

    // False when libavcodec could not open the decoder; errorString() says why.
    bool isOpen() const { return m_context != nullptr; }

    // Decodes one frame of size bytes. On success picture() holds the picture
    // until the next call. On failure the picture is null and errorString()
    // says why.
    bool decode(const uint8_t *frame, qint64 size);

    // The same, the picture decoded straight into bytes: its planes packed one
    // after another without padding, as raw video samples hold them. The
    // bytes are the caller's alone (no copy is made); picture() is then null.
    // format, when given, receives the picture's pixel format.
    bool decodeInto(const uint8_t *frame, qint64 size, QByteArray &bytes, AVPixelFormat *format = nullptr);

    const TPicture &picture() const { return m_picture; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &error);
    static int getBuffer(AVCodecContext *context, AVFrame *frame, int flags);

    av::CodecContextPtr m_context;
    av::PacketPtr m_packet;
    av::BufferPtr m_input; // padded copy of the frame, reused while libavcodec holds no reference to it
    TPicture m_picture;
    QString m_error;
    bool m_packed = false; // the next picture goes into packed bytes
    QByteArray *m_lastPacked = nullptr;
    int (*m_defaultGetBuffer)(AVCodecContext *, AVFrame *, int) = nullptr;
};
