#pragma once

// Video segments of a raw DV frame (25 Mb/s, IEC 61834): where their
// macroblocks sit in the picture, where their DIF blocks sit in the frame,
// and encoding or decoding one segment on its own. A conversion that changes
// a small part of the picture re-encodes only the segments that part touches
// and keeps every other byte of the frame.
//
// A segment is 5 video DIF blocks, one compressed macroblock each (4 luma and
// 2 chroma DCT blocks), whose bits may overflow from one DCT block into the
// others of its macroblock and from one macroblock into the others of its
// segment. Segments are numbered sequence * 27 + index in the sequence.
//
// Every function works directly on the caller's bytes and planes, holds no
// state and allocates nothing beyond small stack buffers. Pictures are of the
// standard's size: PAL 720x576 planar 4:2:0 (chroma 360x288), NTSC 720x480
// planar 4:1:1 (chroma 180x480).

#include "dv/dvcodes.h"
#include "dv/dvstandard.h"

#include <QtGlobal>

namespace dvseg {

constexpr int SegmentsPerSequence = 27;
constexpr int MacroblocksPerSegment = 5;
constexpr int BlocksPerMacroblock = 6;     // 4 luma, then Cr, then Cb
constexpr int SegmentSize = MacroblocksPerSegment * dif::BlockSize; // 400
constexpr int PictureWidth = 720;
constexpr int PictureHeight625 = 576;
constexpr int PictureHeight525 = 480;
// NTSC macroblocks from this column on are 16x16 instead of 32x8.
constexpr int RightColumn525 = 704;

// Segments of a frame: 324 for PAL, 270 for NTSC.
int SegmentCount(TDvStandard s);

// A macroblock's place in the picture, in luma pixels: 16x16 for PAL; 32x8
// for NTSC, 16x16 in the NTSC right-hand column (x >= RightColumn525).
struct TMacroblockRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Place of macroblock k (0 to 4) of the segment.
TMacroblockRect Macroblock(TDvStandard s, int segment, int k);

// Frame offset of the segment's first DIF block; its 5 blocks follow it.
qsizetype SegmentOffset(TDvStandard s, int segment);

// The planes of a picture of the standard's size (PAL yuv420p, NTSC yuv411p).
struct TPlanes
{
    quint8 *y = nullptr;
    quint8 *u = nullptr;
    quint8 *v = nullptr;
    int yStride = 0;
    int cStride = 0;
};

struct TConstPlanes
{
    const quint8 *y = nullptr;
    const quint8 *u = nullptr;
    const quint8 *v = nullptr;
    int yStride = 0;
    int cStride = 0;
};

// Encodes the segment's 5 macroblocks from the picture into the segment's 5
// DIF blocks of frame (SegmentSize bytes from SegmentOffset). The 3 ID bytes
// of each block are kept; nothing else of the frame is touched.
void EncodeSegment(const TConstPlanes &picture, TDvStandard s, int segment, quint8 *frame);

// Decodes the segment's 5 macroblocks from frame into the picture at their
// places. Damaged data is concealed: coefficients that cannot be read stay
// zero, nothing is read outside the segment's blocks. False when some DCT
// block had to be concealed.
bool DecodeSegment(const quint8 *frame, TDvStandard s, int segment, const TPlanes &picture);

} // namespace dvseg
