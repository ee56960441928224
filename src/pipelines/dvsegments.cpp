#include "dvsegments.h"

namespace dvseg {
namespace {

bool IsPal(TDvStandard s) { return s == TDvStandard::Pal; }
int Sequences(TDvStandard s) { return IsPal(s) ? dif::Sequences625 : dif::Sequences525; }

// ---------------------------------------------------------------------------
// Where the macroblocks of a segment go.
//
// The picture is cut into superblocks, 5 across and one row of them per DIF
// sequence. Macroblock k of a segment comes from superblock column
// ColumnOfMacroblock[k] of superblock row (sequence + RowShift[k]) modulo the
// sequence count; the segment's index in the sequence says which macroblock of
// that superblock it is, walking the superblock column by column, down one
// column and up the next.

constexpr int RowShift[MacroblocksPerSegment] = {2, 6, 8, 0, 4};

// PAL: superblocks of 9 x 3 macroblocks of 16x16.
constexpr int ColumnOfMacroblock625[MacroblocksPerSegment] = {2, 1, 3, 0, 4};
constexpr int SuperblockColumns625 = 9;
constexpr int SuperblockRows625 = 3;

// NTSC: superblocks 6 macroblocks of 32x8 high; the walk of each starts at
// this 32-pixel column, and those of macroblocks 1 and 2 start half a column
// down. Past RightColumn525 the macroblocks are 16x16, 3 to a superblock.
constexpr int FirstColumn525[MacroblocksPerSegment] = {9, 4, 13, 0, 18};
constexpr int SuperblockRows525 = 6;

TMacroblockRect Place(TDvStandard s, int segment, int k)
{
    const int sequence = segment / SegmentsPerSequence;
    const int index = segment % SegmentsPerSequence;
    const int row = (sequence + RowShift[k]) % Sequences(s);
    if (IsPal(s)) {
        const int column = index / SuperblockRows625;
        int r = index % SuperblockRows625;
        if (column & 1)
            r = SuperblockRows625 - 1 - r;
        return {(ColumnOfMacroblock625[k] * SuperblockColumns625 + column) * 16, (row * SuperblockRows625 + r) * 16,
                16, 16};
    }
    const int walk = index + (k == 1 || k == 2 ? SuperblockRows525 / 2 : 0);
    const int column = FirstColumn525[k] + walk / SuperblockRows525;
    int r = walk % SuperblockRows525;
    if ((walk / SuperblockRows525) & 1)
        r = SuperblockRows525 - 1 - r;
    if (column * 32 >= RightColumn525)
        return {RightColumn525, (row * SuperblockRows525 + 2 * r) * 8, 16, 16};
    return {column * 32, (row * SuperblockRows525 + r) * 8, 32, 8};
}

} // namespace

int SegmentCount(TDvStandard s) { return Sequences(s) * SegmentsPerSequence; }

TMacroblockRect Macroblock(TDvStandard s, int segment, int k) { return Place(s, segment, k); }

qsizetype SegmentOffset(TDvStandard s, int segment)
{
    Q_UNUSED(s);
    const int sequence = segment / SegmentsPerSequence;
    const int index = segment % SegmentsPerSequence;
    // After the 6 head blocks, an audio block opens every 3 segments.
    const int block = 6 + index * MacroblocksPerSegment + index / 3 + 1;
    return qsizetype(dif::SequenceOffset(sequence)) + qsizetype(block) * dif::BlockSize;
}

} // namespace dvseg
