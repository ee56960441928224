#pragma once

// Encodes pictures into DV frames (25 Mb/s): PAL 720x576 yuv420p into
// 144000-byte frames, NTSC 720x480 yuv411p into 120000-byte frames, flagged
// 4:3 or 16:9. The frames are complete DV frames (header, subcode and VAUX
// blocks included); later stages rewrite those as they need.
//
// Everything of a frame but its video segments is the same from frame to
// frame: libavcodec's dvvideo encoder writes it once, when the encoder
// opens, and every frame starts as a copy of it. The video segments are
// then encoded from the picture one by one (dvsegments.h), which is faster
// than libavcodec's encoder at the same quality and lets the segments of a
// frame be shared between threads.
//
// One picture in, one frame out, nothing held back. Use each instance from
// one thread at a time (whatever threads of its own it uses for a frame).

#include "dv/dvstandard.h"
#include "pipelines/avhandles.h"
#include "pipelines/picture.h"
#include "pipelines/twothreads.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

struct TDvEncoderFormat
{
    TDvStandard standard = TDvStandard::Pal;
    bool wide16x9 = false;
};

// Which threads encode the video segments of a frame.
enum class TDvEncodeThreads {
    Calling,   // the calling thread alone
    PerCore,   // the calling thread and a second one, at the same priority
    SpareCore, // the calling thread, helped by a thread of idle priority: a
               // frame takes a core only where the rest of a chain leaves it idle
};

class TDvVideoEncoder
{
public:
    explicit TDvVideoEncoder(TDvEncoderFormat format, TDvEncodeThreads threads = TDvEncodeThreads::PerCore);
    ~TDvVideoEncoder();
    TDvVideoEncoder(const TDvVideoEncoder &) = delete;
    TDvVideoEncoder &operator=(const TDvVideoEncoder &) = delete;

    // False when libavcodec could not make the frame's skeleton;
    // errorString() says why.
    bool isOpen() const { return !m_skeleton.isEmpty(); }

    TDvEncoderFormat format() const { return m_format; }
    // The pictures encode() takes: 720x576 yuv420p (PAL) or 720x480 yuv411p (NTSC).
    int width() const;
    int height() const;
    AVPixelFormat pixelFormat() const;
    // Size of the frames encode() delivers: 144000 (PAL) or 120000 (NTSC).
    int frameSize() const;
    // Pixel shape that goes with the format (4:3 or 16:9 on the full frame).
    AVRational sampleAspectRatio() const;

    // Encodes one picture of width() x height() in pixelFormat(). On success
    // frame() is the DV frame; on failure it is empty and errorString() says
    // why.
    bool encode(const TPicture &picture);

    // The last frame encoded. The bytes are shared, not copied: they stay as
    // they are when the next picture is encoded.
    QByteArray frame() const { return m_frame; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &error);
    QString makeSkeleton();

    TDvEncoderFormat m_format;
    QByteArray m_skeleton; // a frame with every video segment still to write
    QByteArray m_frame;    // the last frame encoded; empty after a failure
    std::unique_ptr<TTwoThreads> m_segments; // all modes but TDvEncodeThreads::Calling
    QString m_error;
};
