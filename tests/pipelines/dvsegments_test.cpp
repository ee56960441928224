/*
 * Tests the dvseg functions that work on one segment of five macroblocks inside a DV frame. The
 * geometry tests check the macroblock rectangles and the segment offsets in the frame. Further
 * tests cover EncodeSegment and DecodeSegment, each case run for PAL and NTSC. libavcodec is the
 * reference: its encoder makes the base frames and its decoder judges the pictures. Reencoded
 * overwrites every segment of a libavcodec frame, so headers, audio and IDs stay libavcodec's and
 * only the compressed video comes from EncodeSegment.
 */
#include "codectestsupport.h"

#include "dv/dvcodes.h"
#include "pipelines/dvsegments.h"
#include "pipelines/dvvideodecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace codectest;

namespace {

struct TStandardCase
{
    const char *name;
    TDvStandard standard;
    int height;
    // Chroma plane size per standard: 360×288 for 4:2:0 and 180×480 for 4:1:1. The helpers below
    // size chroma loops from these fields, not from the pixel-format descriptor.
    int chromaWidth;
    int chromaHeight;
    AVPixelFormat format;
    int frameSize;
};

const TStandardCase kStandards[] = {
    {"Pal", TDvStandard::Pal, 576, 360, 288, AV_PIX_FMT_YUV420P, dif::FrameSize625},
    {"Ntsc", TDvStandard::Ntsc, 480, 180, 480, AV_PIX_FMT_YUV411P, dif::FrameSize525},
};

// Clamps to the video range 16..235, so the synthetic pictures stay within the levels DV carries.
quint8 Clip(int v) { return quint8(std::clamp(v, 16, 235)); }

// A picture with something for every tool of the encoder and enough detail
// for the quantisation to matter: grain over smooth gradients, hard edges,
// fine stripes, a noisy patch and, at the right, an edge that sits 12 pixels
// apart in the two fields, as a fast pan leaves it.
TPicture Textured(const TStandardCase &c, unsigned seed)
{
    // Luma is built row by row from a gradient plus grain, and the later regions overwrite or add
    // to it.
    TPicture p(720, c.height, c.format);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-4, 4);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (int y = 0; y < c.height; ++y) {
        quint8 *row = p.plane(0) + qsizetype(y) * p.stride(0);
        for (int x = 0; x < 720; ++x) {
            // The base luma is 40 at the top-left, rising by up to 120 across and up to 60 down,
            // plus grain of ±4.
            int v = 40 + x * 120 / 720 + y * 60 / c.height + grain(random);
            // Stripes: +50 or −25, switching every 3 pixels across and shifting every 5 rows.
            if (x >= 60 && x < 300 && y >= 40 && y < 200)
                v += ((x / 3 + y / 5) & 1) ? 50 : -25;
            if (x >= 60 && x < 300 && y >= 240 && y < 380)
                v += noise(random);
            // Columns 320 to 399 hold a checkerboard of 16-pixel squares at 210 and 30, replacing
            // the base entirely.
            if (x >= 320 && x < 400)
                v = (x / 16 + y / 16) & 1 ? 210 : 30;
            if (x >= 440 && y >= 180 && y < 420) {
                // Odd lines put the edge 12 pixels further right, and the edge slants one pixel
                // per 3 lines. For example, y = 180 gives 520, y = 181 gives 532 and y = 183 gives
                // 533.
                const int edge = 520 + (y & 1) * 12 + (y - 180) / 3;
                v = x < edge ? 200 : 50;
            }
            row[x] = Clip(v);
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < c.chromaHeight; ++y) {
            quint8 *row = p.plane(plane) + qsizetype(y) * p.stride(plane);
            for (int x = 0; x < c.chromaWidth; ++x) {
                // Plane 1 rises left to right and plane 2 falls; both rise downward. The result is
                // about ±40 around 128 across and ±15 down.
                int v = 128 + (plane == 1 ? 1 : -1) * (x * 80 / c.chromaWidth - 40) + y * 30 / c.chromaHeight - 15;
                // A patch in the third quarter of the width, on alternate eighths of the height,
                // where plane 1 gains 40 and plane 2 loses 40.
                if ((x * 4 / c.chromaWidth) == 2 && ((y * 8 / c.chromaHeight) & 1))
                    v += plane == 1 ? 40 : -40;
                v += grain(random);
                row[x] = Clip(v);
            }
        }
    }
    return p;
}

// Uniform noise over the whole picture: far more detail than a segment holds.
TPicture Noise(const TStandardCase &c, unsigned seed)
{
    TPicture p(720, c.height, c.format);
    std::mt19937 random(seed);
    // Values span 0..255, beyond the 16..235 range, so every coefficient is hard to code.
    std::uniform_int_distribution<int> value(0, 255);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? c.chromaWidth : 720;
        const int h = plane ? c.chromaHeight : c.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.plane(plane)[qsizetype(y) * p.stride(plane) + x] = quint8(value(random));
    }
    return p;
}

TPicture Flat(const TStandardCase &c)
{
    TPicture p(720, c.height, c.format);
    for (int plane = 0; plane < 3; ++plane) {
        const int h = plane ? c.chromaHeight : c.height;
        // Fills stride·h bytes per plane, padding included, so a plane's allocation must reach
        // that far.
        std::memset(p.plane(plane), 128, size_t(p.stride(plane)) * size_t(h));
    }
    return p;
}

TPicture Copy(const TPicture &source)
{
    TPicture p(source.width(), source.height(), source.format());
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(source.format());
    // Copies row by row and only the visible width, since the two pictures' strides need not be
    // equal.
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? AV_CEIL_RSHIFT(source.width(), d->log2_chroma_w) : source.width();
        const int h = plane ? AV_CEIL_RSHIFT(source.height(), d->log2_chroma_h) : source.height();
        for (int y = 0; y < h; ++y)
            std::memcpy(p.plane(plane) + qsizetype(y) * p.stride(plane),
                        source.plane(plane) + qsizetype(y) * source.stride(plane), size_t(w));
    }
    return p;
}

dvseg::TConstPlanes ConstPlanes(const TPicture &p)
{
    // Only one chroma stride is passed, and both chroma planes are addressed with stride(1).
    return {p.plane(0), p.plane(1), p.plane(2), p.stride(0), p.stride(1)};
}

dvseg::TPlanes Planes(TPicture &p) { return {p.plane(0), p.plane(1), p.plane(2), p.stride(0), p.stride(1)}; }

// The frame libavcodec makes of the picture.
QByteArray LibavcodecFrame(TDvStandard s, const TPicture &picture)
{
    // Encoded as 4:3, since no wide flag is given.
    const QByteArray frame = LibavcodecDvFrame(picture);
    EXPECT_EQ(frame.size(), s == TDvStandard::Pal ? dif::FrameSize625 : dif::FrameSize525);
    return frame;
}

// libavcodec's picture of the frame (null when it refuses the frame).
TPicture LibavcodecPicture(const QByteArray &frame)
{
    TDvVideoDecoder decoder(1);
    if (!decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size()))
        return {};
    // The pixels are copied into a picture of their own while the local decoder still exists.
    return Copy(decoder.picture());
}

quint8 *Bytes(QByteArray &a) { return reinterpret_cast<quint8 *>(a.data()); }

// Every segment of the frame re-encoded from the picture by EncodeSegment.
QByteArray Reencoded(TDvStandard s, QByteArray frame, const TPicture &picture)
{
    // The frame is taken by value and every segment is rewritten in index order; the caller's
    // array stays as it was.
    for (int seg = 0; seg < dvseg::SegmentCount(s); ++seg)
        dvseg::EncodeSegment(ConstPlanes(picture), s, seg, Bytes(frame));
    return frame;
}

bool Inside(const dvseg::TMacroblockRect &r, int x, int y)
{
    // Half-open on both axes, matching the rectangle loops elsewhere (x from r.x to r.x + width −
    // 1).
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// gtest calls this to print the parameter in failure messages.
void PrintTo(const TStandardCase &c, std::ostream *os) { *os << c.name; }

class DvSegmentCodec : public testing::TestWithParam<TStandardCase>
{
};

// ---------------------------------------------------------------------------
// Geometry.

TEST_P(DvSegmentCodec, MacroblocksTileThePictureOnce)
{
    const TStandardCase &c = GetParam();
    // Counts how often each luma pixel is covered; the check below requires every count to be
    // exactly 1.
    std::vector<int> cover(size_t(720 * c.height), 0);
    for (int seg = 0; seg < dvseg::SegmentCount(c.standard); ++seg) {
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
            const dvseg::TMacroblockRect r = dvseg::Macroblock(c.standard, seg, k);
            // PAL macroblocks are all 16×16. NTSC ones are 32×8, except those in the right-hand
            // column, which are 16×16. For example, 720·480 / 256 = 1350 NTSC macroblocks, which
            // is 270 segments of 5.
            const bool right = c.standard == TDvStandard::Ntsc && r.x >= dvseg::RightColumn525;
            const bool square = c.standard == TDvStandard::Pal || right;
            ASSERT_EQ(r.width, square ? 16 : 32) << seg << " " << k;
            ASSERT_EQ(r.height, square ? 16 : 8) << seg << " " << k;
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 720 && r.y + r.height <= c.height) << seg << " " << k;
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    ++cover[size_t(y * 720 + x)];
        }
    }
    // Only a full tiling passes: a gap leaves a 0 and an overlap leaves a 2.
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), qsizetype(cover.size()));
}

TEST_P(DvSegmentCodec, SegmentOffsetsFindTheVideoBlocksInOrder)
{
    const TStandardCase &c = GetParam();
    const QByteArray frame = LibavcodecFrame(c.standard, Flat(c));
    ASSERT_EQ(frame.size(), c.frameSize);
    // Records which segment claimed each 80-byte block, so a block claimed twice fails the −1
    // check.
    std::vector<int> owner(size_t(c.frameSize / dif::BlockSize), -1);
    for (int seg = 0; seg < dvseg::SegmentCount(c.standard); ++seg) {
        const qsizetype offset = dvseg::SegmentOffset(c.standard, seg);
        ASSERT_EQ(offset % dif::BlockSize, 0);
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
            const auto *id = reinterpret_cast<const quint8 *>(frame.constData() + offset + k * dif::BlockSize);
            EXPECT_EQ(id[0] >> 5, 4) << "section type, segment " << seg;
            // The high nibble of ID byte 1 is the DIF sequence. id[2] numbers the video blocks
            // within that sequence, for example 5 to 9 for the second segment of a sequence.
            EXPECT_EQ(id[1] >> 4, seg / dvseg::SegmentsPerSequence) << "sequence, segment " << seg;
            EXPECT_EQ(id[2], (seg % dvseg::SegmentsPerSequence) * dvseg::MacroblocksPerSegment + k)
                << "block number, segment " << seg;
            int &o = owner[size_t(offset / dif::BlockSize + k)];
            EXPECT_EQ(o, -1);
            o = seg;
        }
    }
}

// Swapping one segment's blocks for those of a flat grey picture changes the
// pixels of its 5 macroblocks in libavcodec's decode, and no others.
TEST_P(DvSegmentCodec, SwappedSegmentChangesExactlyItsMacroblocks)
{
    const TStandardCase &c = GetParam();
    const TPicture source = Textured(c, 1);
    const QByteArray textured = LibavcodecFrame(c.standard, source);
    const QByteArray grey = LibavcodecFrame(c.standard, Flat(c));
    const TPicture before = LibavcodecPicture(textured);
    ASSERT_FALSE(before.isNull());

    // The last index is 323 for PAL and 269 for NTSC, so the list covers both ends whatever the
    // standard.
    const int last = dvseg::SegmentCount(c.standard) - 1;
    // First and last, a few in between, and for NTSC some that reach into the
    // right-hand column (index 24 to 26 of a sequence, macroblock 4).
    for (int seg : {0, 1, 26, 27 + 13, 5 * 27 + 24, 7 * 27 + 26, last - 1, last}) {
        SCOPED_TRACE(seg);
        QByteArray frame = textured;
        const qsizetype offset = dvseg::SegmentOffset(c.standard, seg);
        // Replacing one segment's bytes keeps every other block of the textured frame, so any
        // change outside its macroblocks would come from that segment's bytes.
        std::memcpy(frame.data() + offset, grey.constData() + offset, dvseg::SegmentSize);
        const TPicture after = LibavcodecPicture(frame);
        ASSERT_FALSE(after.isNull());

        dvseg::TMacroblockRect mbs[dvseg::MacroblocksPerSegment];
        int changedIn[dvseg::MacroblocksPerSegment] = {};
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k)
            mbs[k] = dvseg::Macroblock(c.standard, seg, k);
        int outside = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < 720; ++x) {
                const qsizetype i = qsizetype(y) * before.stride(0) + x;
                const bool changed = before.plane(0)[i] != after.plane(0)[qsizetype(y) * after.stride(0) + x];
                // The macroblock index is found for every pixel; k equal to MacroblocksPerSegment
                // means the pixel lies in none of them.
                int k = 0;
                while (k < dvseg::MacroblocksPerSegment && !Inside(mbs[k], x, y))
                    ++k;
                if (!changed)
                    continue;
                if (k == dvseg::MacroblocksPerSegment)
                    ++outside;
                else
                    ++changedIn[k];
            }
        }
        EXPECT_EQ(outside, 0);
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k)
            EXPECT_GT(changedIn[k], 0) << "macroblock " << k;

        // Chroma changes stay inside the macroblocks too.
        const int sx = 720 / c.chromaWidth;
        // Chroma-to-luma scale: 2×2 for PAL and 4×1 for NTSC, so a chroma sample maps to its
        // top-left luma pixel.
        const int sy = c.height / c.chromaHeight;
        int chromaOutside = 0;
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < c.chromaHeight; ++y)
                for (int x = 0; x < c.chromaWidth; ++x) {
                    if (before.plane(plane)[qsizetype(y) * before.stride(plane) + x]
                        == after.plane(plane)[qsizetype(y) * after.stride(plane) + x])
                        continue;
                    bool in = false;
                    for (const auto &r : mbs)
                        in = in || Inside(r, x * sx, y * sy);
                    chromaOutside += !in;
                }
        EXPECT_EQ(chromaOutside, 0);
    }
}

// DCT blocks of the frame's video segments coded in the 2-4-8 mode.
int FieldModeBlocks(TDvStandard s, const QByteArray &frame)
{
    // Checks the six DCT blocks of each macroblock. Four 14-byte luma blocks start at byte 4, then
    // two 10-byte chroma blocks start at bytes 60 and 70. Bit 0x40 of a block's second byte is the
    // flag counted.
    int count = 0;
    for (int seg = 0; seg < dvseg::SegmentCount(s); ++seg)
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
            const char *block = frame.constData() + dvseg::SegmentOffset(s, seg) + k * dif::BlockSize;
            for (int b = 0; b < dvseg::BlocksPerMacroblock; ++b) {
                const int start = 4 + (b < 4 ? 14 * b : 56 + 10 * (b - 4));
                count += (block[start + 1] & 0x40) != 0;
            }
        }
    return count;
}

// ---------------------------------------------------------------------------
// Encoding.

TEST_P(DvSegmentCodec, ReencodedFrameIsAsGoodAsLibavcodecs)
{
    const TStandardCase &c = GetParam();
    struct Picture
    {
        const char *name;
        TPicture picture;
    };
    Picture pictures[] = {{"textured", Textured(c, 2)}, {"noise", Noise(c, 3)}};
    for (Picture &p : pictures) {
        SCOPED_TRACE(p.name);
        const QByteArray theirs = LibavcodecFrame(c.standard, p.picture);
        const QByteArray ours = Reencoded(c.standard, theirs, p.picture);
        const TPicture theirPicture = LibavcodecPicture(theirs);
        const TPicture ourPicture = LibavcodecPicture(ours);
        ASSERT_FALSE(theirPicture.isNull());
        ASSERT_FALSE(ourPicture.isNull());
        const double theirPsnr = Psnr(theirPicture, p.picture);
        const double ourPsnr = Psnr(ourPicture, p.picture);
        // Prints both results so the margin shows in the log even when the test passes.
        std::printf("[ %s %s ] PSNR libavcodec %.2f dB, EncodeSegment %.2f dB\n", c.name, p.name, theirPsnr, ourPsnr);
        EXPECT_GT(ourPsnr, theirPsnr - 0.5);
        // Requires EncodeSegment to have chosen the 2-4-8 mode for at least one block, which the
        // field-displaced edge of the textured picture invites.
        EXPECT_GT(FieldModeBlocks(c.standard, ours), 0);
    }
}

TEST_P(DvSegmentCodec, OnlyTheChosenSegmentsChange)
{
    const TStandardCase &c = GetParam();
    const TPicture source = Textured(c, 4);
    // A picture 100 levels away from the source everywhere, so every segment
    // written from it is new.
    TPicture other = Copy(source);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < 720; ++x) {
            quint8 &v = other.plane(0)[qsizetype(y) * other.stride(0) + x];
            // Moves each luma value 100 levels toward the other half of the range, for example 40
            // to 140 and 200 to 100.
            v = quint8(v < 128 ? v + 100 : v - 100);
        }
    const QByteArray original = LibavcodecFrame(c.standard, source);
    QByteArray frame = original;
    // The chosen segments include the first and the last, and segments in later DIF sequences.
    const std::vector<int> chosen = {0, 3, 27, 100, 200, dvseg::SegmentCount(c.standard) - 1};
    for (int seg : chosen)
        dvseg::EncodeSegment(ConstPlanes(other), c.standard, seg, Bytes(frame));

    // Marks bytes 3 to 79 of each chosen block, so any change to an ID or to another block is
    // counted outside.
    std::vector<bool> inChosen(size_t(frame.size()), false);
    for (int seg : chosen) {
        const qsizetype offset = dvseg::SegmentOffset(c.standard, seg);
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k)
            for (int i = 3; i < dif::BlockSize; ++i)
                inChosen[size_t(offset + k * dif::BlockSize + i)] = true;
    }
    int changedOutside = 0;
    int changedInside = 0;
    for (qsizetype i = 0; i < frame.size(); ++i) {
        if (frame[i] == original[i])
            continue;
        if (inChosen[size_t(i)])
            ++changedInside;
        else
            ++changedOutside;
    }
    EXPECT_EQ(changedOutside, 0);
    // At least 100 changed bytes per chosen segment show the new picture was actually written.
    EXPECT_GT(changedInside, int(chosen.size()) * 100);

    // The chosen macroblocks now show the other picture, the rest the source.
    const TPicture decoded = LibavcodecPicture(frame);
    ASSERT_FALSE(decoded.isNull());
    auto squaredError = [&decoded](const TPicture &p, const dvseg::TMacroblockRect &r) {
        double sum = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const int d = decoded.plane(0)[qsizetype(y) * decoded.stride(0) + x]
                              - p.plane(0)[qsizetype(y) * p.stride(0) + x];
                sum += d * d;
            }
        return sum;
    };
    for (int seg = 0; seg < dvseg::SegmentCount(c.standard); ++seg) {
        const bool isChosen = std::find(chosen.begin(), chosen.end(), seg) != chosen.end();
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
            const dvseg::TMacroblockRect r = dvseg::Macroblock(c.standard, seg, k);
            const double toOther = squaredError(other, r);
            const double toSource = squaredError(source, r);
            // Each macroblock must be more than four times closer, in squared error, to the
            // picture it should show than to the other one.
            ASSERT_LT(4 * (isChosen ? toOther : toSource), isChosen ? toSource : toOther)
                << "segment " << seg << " macroblock " << k;
        }
    }
}

// Noise needs the coarsest quantisation and more; whatever the encoder
// does, it writes the segment's 5 blocks after their ID bytes and nothing
// else.
TEST_P(DvSegmentCodec, NoiseStaysInsideItsSegment)
{
    const TStandardCase &c = GetParam();
    const TPicture noise = Noise(c, 6);
    const QByteArray original = LibavcodecFrame(c.standard, Flat(c));
    QByteArray frame = original;
    for (int seg = 0; seg < dvseg::SegmentCount(c.standard); ++seg) {
        dvseg::EncodeSegment(ConstPlanes(noise), c.standard, seg, Bytes(frame));
        const qsizetype offset = dvseg::SegmentOffset(c.standard, seg);
        // Three regions must stay unchanged: everything before the segment, each block's 3 ID
        // bytes, and everything after the segment's SegmentSize bytes.
        ASSERT_EQ(std::memcmp(frame.constData(), original.constData(), size_t(offset)), 0) << seg;
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k)
            ASSERT_EQ(std::memcmp(frame.constData() + offset + k * dif::BlockSize,
                                  original.constData() + offset + k * dif::BlockSize, 3),
                      0)
                << seg;
        // The segment's five blocks are contiguous, so offset + SegmentSize is the first byte past
        // them.
        const qsizetype end = offset + dvseg::SegmentSize;
        ASSERT_EQ(std::memcmp(frame.constData() + end, original.constData() + end, size_t(frame.size() - end)), 0)
            << seg;
        // Put the segment back, so the next one is checked on its own.
        std::memcpy(frame.data() + offset, original.constData() + offset, dvseg::SegmentSize);
    }
}

// ---------------------------------------------------------------------------
// Decoding.

// Largest difference over all planes of two pictures of the same shape.
int MaxDifference(const TPicture &a, const TPicture &b, const TStandardCase &c)
{
    int most = 0;
    for (int plane = 0; plane < 3; ++plane) {
        // Plane sizes come from the case, as in the picture builders.
        const int w = plane ? c.chromaWidth : 720;
        const int h = plane ? c.chromaHeight : c.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                most = std::max(most, std::abs(a.plane(plane)[qsizetype(y) * a.stride(plane) + x]
                                               - b.plane(plane)[qsizetype(y) * b.stride(plane) + x]));
    }
    return most;
}

TEST_P(DvSegmentCodec, DecodedSegmentsMatchLibavcodec)
{
    const TStandardCase &c = GetParam();
    const TPicture textured = Textured(c, 7);
    const TPicture noise = Noise(c, 8);
    struct Frame
    {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray theirs = LibavcodecFrame(c.standard, textured);
    Frame frames[] = {
        {"libavcodec, textured", theirs},
        {"EncodeSegment, textured", Reencoded(c.standard, theirs, textured)},
        {"EncodeSegment, noise", Reencoded(c.standard, LibavcodecFrame(c.standard, noise), noise)},
    };
    for (Frame &f : frames) {
        SCOPED_TRACE(f.name);
        const TPicture expected = LibavcodecPicture(f.bytes);
        ASSERT_FALSE(expected.isNull());
        // Decoding starts from flat grey, so any sample DecodeSegment leaves unwritten stays 128
        // and shows as a difference.
        TPicture ours = Flat(c);
        int whole = 0;
        for (int seg = 0; seg < dvseg::SegmentCount(c.standard); ++seg)
            whole += dvseg::DecodeSegment(Bytes(f.bytes), c.standard, seg, Planes(ours));
        // Every block of every segment ends where it should.
        EXPECT_EQ(whole, dvseg::SegmentCount(c.standard));
        // Each sample may differ from libavcodec's decode by at most 2 levels, on libavcodec's
        // frames and on our own.
        EXPECT_LE(MaxDifference(ours, expected, c), 2);
    }
}

// Garbage in a segment gives some picture in its macroblocks and leaves the
// rest of the picture alone; the reader never leaves the segment's bytes.
TEST_P(DvSegmentCodec, GarbageSegmentsAreConcealed)
{
    const TStandardCase &c = GetParam();
    const TPicture source = Textured(c, 9);
    const QByteArray frame = LibavcodecFrame(c.standard, source);
    std::mt19937 random(10);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> anySegment(0, dvseg::SegmentCount(c.standard) - 1);
    int concealed = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const int seg = anySegment(random);
        // Only the segment's bytes are given: one copy of them in a buffer of
        // its own, at the offset the reader expects.
        const qsizetype offset = dvseg::SegmentOffset(c.standard, seg);
        // The buffer ends exactly at the segment's end, so a read past its bytes leaves the
        // vector; bytes before the offset stay zero.
        std::vector<quint8> bytes(size_t(offset + dvseg::SegmentSize));
        std::memcpy(bytes.data() + offset, frame.constData() + offset, dvseg::SegmentSize);
        // Odd trials fill the segment with random bytes; even trials flip 4 single bits of a good
        // segment.
        if (trial % 2) {
            for (int i = 0; i < dvseg::SegmentSize; ++i)
                bytes[size_t(offset + i)] = quint8(byte(random));
        } else {
            // A few flipped bits in an otherwise good segment.
            for (int n = 0; n < 4; ++n)
                bytes[size_t(offset + byte(random) % dvseg::SegmentSize)] ^= quint8(1 << (byte(random) % 8));
        }
        TPicture picture = Copy(source);
        // A false result from DecodeSegment counts as concealed. Either way, only the segment's
        // macroblocks may change, and only luma is checked.
        concealed += !dvseg::DecodeSegment(bytes.data(), c.standard, seg, Planes(picture));

        dvseg::TMacroblockRect mbs[dvseg::MacroblocksPerSegment];
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k)
            mbs[k] = dvseg::Macroblock(c.standard, seg, k);
        int outside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 720; ++x) {
                bool in = false;
                for (const auto &r : mbs)
                    in = in || Inside(r, x, y);
                // A luma pixel counts as outside only if it lies in none of the five rectangles
                // and differs from the source.
                outside += !in && picture.plane(0)[qsizetype(y) * picture.stride(0) + x]
                                      != source.plane(0)[qsizetype(y) * source.stride(0) + x];
            }
        ASSERT_EQ(outside, 0) << "trial " << trial;
    }
    // Random bytes almost never make 30 well-formed blocks.
    EXPECT_GT(concealed, 250);
}

// The standard's name labels each case, as in DvSegmentCodec.NoiseStaysInsideItsSegment/Ntsc.
INSTANTIATE_TEST_SUITE_P(DvSegments, DvSegmentCodec, testing::ValuesIn(kStandards),
                         [](const testing::TestParamInfo<TStandardCase> &info) { return info.param.name; });

} // namespace
