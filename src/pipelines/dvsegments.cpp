#include "dvsegments.h"

#include "pipelines/avx2clone.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>

#include <QtEndian>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// ---------------------------------------------------------------------------
// The compressed macroblock in its DIF block: 3 ID bytes, the status and
// quantisation number byte, then 4 luma DCT blocks of 14 bytes and 2 chroma
// DCT blocks of 10 bytes. Each DCT block starts with a 9-bit DC, the DCT mode
// bit and a 2-bit class number; the rest is room for AC codes.

constexpr int HeaderBits = 12;
constexpr int SegmentBlocks = MacroblocksPerSegment * BlocksPerMacroblock; // 30

constexpr int DctBlockBits(int b) { return b < 4 ? 14 * 8 : 10 * 8; }
// Bit offset in the segment of DCT block b (0 to 5) of macroblock m.
constexpr int DctBlockStart(int m, int b)
{
    return (m * dif::BlockSize + 4 + (b < 4 ? b * 14 : 56 + (b - 4) * 10)) * 8;
}
constexpr int AcRoom(int b) { return DctBlockBits(b) - HeaderBits; }
// AC bits a whole segment holds: 2680.
constexpr int SegmentAcBits = MacroblocksPerSegment * (4 * AcRoom(0) + 2 * AcRoom(4));

// ---------------------------------------------------------------------------
// Transforms. Coefficients are kept as an 8x8 array, row = vertical
// frequency, column = horizontal frequency, scaled so the transforms are
// orthonormal. In the 2-4-8 mode rows 0-3 hold the 4-point vertical transform
// of the sums of the two fields' rows, rows 4-7 that of their differences.

// cos(m pi / 16) for m = 0 to 8.
constexpr double CosTable[9] = {1.0,
                                0.98078528040323044913,
                                0.92387953251128675613,
                                0.83146961230254523708,
                                0.70710678118654752440,
                                0.55557023301960222474,
                                0.38268343236508977173,
                                0.19509032201612826785,
                                0.0};
constexpr double Sqrt1_2 = 0.70710678118654752440;

constexpr double CosPi16(int m)
{
    m %= 32;
    if (m > 16)
        m = 32 - m;
    return m > 8 ? -CosTable[16 - m] : CosTable[m];
}

// 8-point orthonormal basis: Basis8[u][x].
constexpr std::array<std::array<float, 8>, 8> MakeBasis8()
{
    std::array<std::array<float, 8>, 8> t{};
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            t[u][x] = float((u ? 0.5 : 0.5 * Sqrt1_2) * CosPi16((2 * x + 1) * u));
    return t;
}
// 4-point basis on the field sums and differences, (a +- b) / sqrt 2 folded in.
constexpr std::array<std::array<float, 4>, 4> MakeBasis4()
{
    std::array<std::array<float, 4>, 4> t{};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            t[k][j] = float((k ? 0.5 : 0.5 * Sqrt1_2) * CosPi16(2 * (2 * j + 1) * k));
    return t;
}
constexpr auto Basis8 = MakeBasis8();
constexpr auto Basis4 = MakeBasis4();

// Eight floats or ints in one value (the vector extension of GCC and Clang),
// worked on as a whole by the processor's vector instructions. They only
// pass between functions of this file, so how AVX would pass them does not
// matter.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float TRow __attribute__((vector_size(32)));
typedef qint32 TIntRow __attribute__((vector_size(32)));
typedef quint8 TByteRow32 __attribute__((vector_size(32)));
typedef quint8 TByteRow8 __attribute__((vector_size(8)));

inline TRow LoadRow(const float *p)
{
    TRow r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline void StoreRow(float *p, const TRow &r) { std::memcpy(p, &r, sizeof r); }

// Half the cosine of m pi / 16, a factor of the fast transforms below.
inline TRow HalfCos(int m) { return TRow{} + float(0.5 * CosPi16(m)); }

// Basis4's transform of four rows, each column on its own.
[[gnu::always_inline]] inline void Dct4(const TRow p[4], TRow out[4])
{
    const TRow e0 = p[0] + p[3], e1 = p[1] + p[2];
    const TRow o0 = p[0] - p[3], o1 = p[1] - p[2];
    out[0] = (e0 + e1) * HalfCos(4);
    out[2] = (e0 - e1) * HalfCos(4);
    out[1] = o0 * HalfCos(2) + o1 * HalfCos(6);
    out[3] = o0 * HalfCos(6) - o1 * HalfCos(2);
}

// The orthonormal 8-point transform of eight rows, each column on its own:
// out[u] = sum over x of Basis8[u][x] in[x]. The basis is symmetric about
// its middle for even u, antisymmetric for odd u: the even outputs are
// Basis4's transform of the sums of mirrored inputs, the odd ones are taken
// from their differences. out and in may be the same.
[[gnu::always_inline]] inline void Dct8(const TRow in[8], TRow out[8])
{
    TRow sum[4], diff[4];
    for (int i = 0; i < 4; ++i) {
        sum[i] = in[i] + in[7 - i];
        diff[i] = in[i] - in[7 - i];
    }
    TRow even[4];
    Dct4(sum, even);
    for (int k = 0; k < 4; ++k)
        out[2 * k] = even[k];
    for (int u = 1; u < 8; u += 2)
        out[u] = diff[0] * HalfCos(u) + diff[1] * HalfCos(3 * u) + diff[2] * HalfCos(5 * u) + diff[3] * HalfCos(7 * u);
}

// The 8x8 array mirrored about its diagonal.
[[gnu::always_inline]] inline void Transpose(TRow r[8])
{
    TRow t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    TRow q[8];
    for (int i = 0; i < 8; i += 4)
        for (int j = 0; j < 2; ++j) {
            q[i + 2 * j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            q[i + 2 * j + 1] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(q[i], q[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(q[i], q[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The forward transform of the rows of pixels (minus 128), returned
// transposed: row u of out holds horizontal frequency u, its columns the
// vertical frequencies (or, in the 2-4-8 mode, the 4 sums then the 4
// differences).
[[gnu::always_inline]] inline void ForwardDct(TRow rows[8], bool fields, TRow out[8])
{
    if (!fields) {
        Dct8(rows, rows);
    } else {
        TRow sum[4], diff[4];
        for (int j = 0; j < 4; ++j) {
            sum[j] = rows[2 * j] + rows[2 * j + 1];
            diff[j] = rows[2 * j] - rows[2 * j + 1];
        }
        Dct4(sum, rows);
        Dct4(diff, rows + 4);
    }
    Transpose(rows);
    Dct8(rows, out);
}

// Transforms back and writes the pixels. Rows of in that are all zero add
// nothing and are passed over. The transform works on whole rows of 8: every
// step adds one row times one factor, each sum taken term by term in the
// order of the matrix product.
[[gnu::always_inline]] inline void InverseDct(const float in[64], bool fields, quint8 out[64])
{
    TRow coef[8];
    bool zero[8];
    for (int v = 0; v < 8; ++v) {
        coef[v] = LoadRow(in + v * 8);
        const TIntRow nonzero = coef[v] != 0;
        quint64 any[4];
        std::memcpy(any, &nonzero, sizeof any);
        zero[v] = !(any[0] | any[1] | any[2] | any[3]);
    }
    TRow rows[8];
    if (!fields) {
        for (int y = 0; y < 8; ++y) {
            TRow acc = {};
            for (int v = 0; v < 8; ++v)
                if (!zero[v])
                    acc += coef[v] * Basis8[v][y];
            rows[y] = acc;
        }
    } else {
        for (int j = 0; j < 4; ++j) {
            TRow sum = {};
            TRow diff = {};
            for (int k = 0; k < 4; ++k) {
                if (!zero[k])
                    sum += coef[k] * Basis4[k][j];
                if (!zero[k + 4])
                    diff += coef[k + 4] * Basis4[k][j];
            }
            rows[2 * j] = sum + diff;
            rows[2 * j + 1] = sum - diff;
        }
    }
    for (int y = 0; y < 8; ++y) {
        TRow acc = {};
        for (int u = 0; u < 8; ++u)
            acc += LoadRow(Basis8[u].data()) * rows[y][u];
        // Pixels: acc + 128 rounded to the nearest integer, halves away from
        // zero (lround's), and clamped to 0 to 255.
        TRow v = acc + 128.0f;
        v = v < -1.0f ? TRow{} - 1.0f : v;
        v = v > 256.0f ? TRow{} + 256.0f : v;
        const TIntRow whole = __builtin_convertvector(v, TIntRow);
        TIntRow pixel = whole - (v - __builtin_convertvector(whole, TRow) >= 0.5f);
        pixel = pixel < 0 ? TIntRow{} : pixel;
        pixel = pixel > 255 ? TIntRow{} + 255 : pixel;
        // The low bytes of the 8 ints.
        const TByteRow32 all = TByteRow32(pixel);
        const TByteRow8 bytes = __builtin_shufflevector(all, all, 0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(out + y * 8, &bytes, 8);
    }
}

// ---------------------------------------------------------------------------
// Scan orders, weights, areas and quantisation.

// The usual zigzag over the 8x8 array.
constexpr std::array<quint8, 64> MakeZigzag()
{
    std::array<quint8, 64> scan{};
    int i = 0;
    for (int d = 0; d < 15; ++d) {
        const int lo = std::max(0, d - 7);
        const int hi = std::min(d, 7);
        for (int n = 0; n <= hi - lo; ++n) {
            const int row = (d & 1) ? lo + n : hi - n;
            scan[i++] = quint8(row * 8 + d - row);
        }
    }
    return scan;
}

// 2-4-8 mode: a walk over the 4x8 half (position = k * 8 + u), each step
// taking the sum coefficient, then the difference coefficient of that place.
constexpr quint8 FieldHalfWalk[32] = {0,  1,  8,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 26, 19,
                                      12, 5,  6,  13, 20, 27, 28, 21, 14, 7,  15, 22, 29, 30, 23, 31};
constexpr std::array<quint8, 64> MakeFieldScan()
{
    std::array<quint8, 64> scan{};
    for (int n = 0; n < 32; ++n) {
        scan[2 * n] = FieldHalfWalk[n];
        scan[2 * n + 1] = quint8(32 + FieldHalfWalk[n]);
    }
    return scan;
}
constexpr std::array<std::array<quint8, 64>, 2> Scan = {MakeZigzag(), MakeFieldScan()};
// The inverse: the scan position of each place of the 8x8 array.
constexpr std::array<quint8, 64> Invert(const std::array<quint8, 64> &scan)
{
    std::array<quint8, 64> inverse{};
    for (int i = 0; i < 64; ++i)
        inverse[scan[i]] = quint8(i);
    return inverse;
}
constexpr std::array<std::array<quint8, 64>, 2> ScanOf = {Invert(Scan[0]), Invert(Scan[1])};

// Per-frequency weight factors w(0) to w(7); a coefficient is weighted by
// w(h) w(v) / 2 (the DC by 1/4), v counting the 4-point frequencies of the
// 2-4-8 mode twice.
constexpr double WeightFactor[8] = {1.0,
                                    CosTable[4] / (4 * CosTable[7] * CosTable[2]),
                                    CosTable[4] / (2 * CosTable[6]),
                                    1 / (2 * CosTable[5]),
                                    7.0 / 8.0,
                                    CosTable[4] / CosTable[3],
                                    CosTable[4] / CosTable[2],
                                    CosTable[4] / CosTable[1]};

constexpr std::array<std::array<float, 64>, 2> MakeWeights()
{
    std::array<std::array<float, 64>, 2> w{};
    for (int row = 0; row < 8; ++row)
        for (int u = 0; u < 8; ++u) {
            w[0][row * 8 + u] = float(WeightFactor[u] * WeightFactor[row] / 2);
            w[1][row * 8 + u] = float(WeightFactor[u] * WeightFactor[2 * (row % 4)] / 2);
        }
    w[0][0] = w[1][0] = 0.25f;
    return w;
}
constexpr auto Weight = MakeWeights();

// The tables above for coefficients in the forward transform's transposed
// order: place u * 8 + v holds what place v * 8 + u does.
constexpr int Transposed(int place) { return (place % 8) * 8 + place / 8; }
template <typename T> constexpr std::array<T, 64> TransposedPlaces(const std::array<T, 64> &byPlace)
{
    std::array<T, 64> t{};
    for (int place = 0; place < 64; ++place)
        t[Transposed(place)] = byPlace[place];
    return t;
}
constexpr std::array<quint8, 64> TransposedScan(const std::array<quint8, 64> &scan)
{
    std::array<quint8, 64> t{};
    for (int i = 0; i < 64; ++i)
        t[i] = quint8(Transposed(scan[i]));
    return t;
}
constexpr std::array<std::array<float, 64>, 2> WeightT = {TransposedPlaces(Weight[0]), TransposedPlaces(Weight[1])};
constexpr std::array<std::array<quint8, 64>, 2> ScanT = {TransposedScan(Scan[0]), TransposedScan(Scan[1])};
constexpr std::array<std::array<quint8, 64>, 2> ScanOfT = {TransposedPlaces(ScanOf[0]), TransposedPlaces(ScanOf[1])};

// Scan positions where the 4 quantisation areas start.
constexpr int AreaStart[5] = {1, 6, 21, 43, 64};
constexpr std::array<quint8, 64> MakeAreas()
{
    std::array<quint8, 64> a{};
    for (int i = 1; i < 64; ++i)
        while (i >= AreaStart[a[i] + 1])
            ++a[i];
    return a;
}
constexpr auto AreaOf = MakeAreas();

// The quantisation row of a DCT block is its macroblock's QNO plus an offset
// of its class; rows run 0 (coarsest) to 21. The step of an area is 2 to the
// power of the number of these thresholds above the row.
constexpr int ClassOffset[4] = {6, 3, 0, 1};
constexpr int QuantRows = 22;
constexpr int MaxQno = 15;
constexpr int AreaThresholds[4][4] = {{2, 6, 10, 0}, {4, 8, 12, 0}, {2, 6, 10, 14}, {4, 8, 12, 15}};

constexpr std::array<std::array<quint8, 4>, QuantRows> MakeShifts()
{
    std::array<std::array<quint8, 4>, QuantRows> t{};
    for (int r = 0; r < QuantRows; ++r)
        for (int a = 0; a < 4; ++a)
            for (int th : AreaThresholds[a])
                t[r][a] += r < th;
    return t;
}
constexpr auto Shift = MakeShifts();

// Rows with the same four steps quantise alike: StepSet[row] numbers the
// distinct step combinations, StepSets of them.
constexpr std::array<quint8, QuantRows> MakeStepSets()
{
    std::array<quint8, QuantRows> t{};
    for (int r = 1; r < QuantRows; ++r)
        t[r] = quint8(t[r - 1] + (Shift[r] != Shift[r - 1]));
    return t;
}
constexpr auto StepSet = MakeStepSets();
constexpr int StepSets = StepSet[QuantRows - 1] + 1;

// ---------------------------------------------------------------------------
// Variable-length codes of (run of zeros, level). Levels are followed by a
// sign bit (1 = negative). A pair without a code of its own is sent as a run
// code for run - 1 (which stands for run - 1 zeros and one more zero), then
// the code for (0, level).

struct TShortCode
{
    int run;
    int level;
    const char *bits;
};

constexpr TShortCode ShortCodes[] = {
    {0, 0, "11111001110"},  {0, 1, "00"},           {0, 2, "010"},          {0, 3, "1000"},
    {0, 4, "1001"},         {0, 5, "10110"},        {0, 6, "10111"},        {0, 7, "110010"},
    {0, 8, "110011"},       {0, 9, "1101101"},      {0, 10, "1101110"},     {0, 11, "1101111"},
    {0, 12, "11101010"},    {0, 13, "11101011"},    {0, 14, "11101100"},    {0, 15, "11101101"},
    {0, 16, "11101110"},    {0, 17, "11101111"},    {0, 18, "111101011"},   {0, 19, "111101100"},
    {0, 20, "111101101"},   {0, 21, "111101110"},   {0, 22, "111101111"},   {1, 0, "11111001111"},
    {1, 1, "0111"},         {1, 2, "10101"},        {1, 3, "1101011"},      {1, 4, "1101100"},
    {1, 5, "11100111"},     {1, 6, "11101000"},     {1, 7, "11101001"},     {1, 8, "111101010"},
    {1, 9, "1111100100"},   {1, 10, "1111100101"},  {1, 11, "1111100110"},  {1, 12, "11111010011"},
    {1, 13, "11111010100"}, {1, 14, "11111010101"}, {1, 15, "111110111101"}, {1, 16, "111110111110"},
    {1, 17, "111110111111"}, {2, 0, "111110101100"}, {2, 1, "10100"},       {2, 2, "1101010"},
    {2, 3, "11100110"},     {2, 4, "111101000"},    {2, 5, "111101001"},    {2, 6, "1111100011"},
    {2, 7, "111110111000"}, {2, 8, "111110111001"}, {2, 9, "111110111010"}, {2, 10, "111110111011"},
    {2, 11, "111110111100"}, {3, 0, "111110101101"}, {3, 1, "110000"},      {3, 2, "11100100"},
    {3, 3, "111100110"},    {3, 4, "1111100001"},   {3, 5, "1111100010"},   {3, 6, "11111010010"},
    {3, 7, "111110110111"}, {4, 0, "111110101110"}, {4, 1, "110001"},       {4, 2, "11100101"},
    {4, 3, "111100111"},    {4, 4, "11111010001"},  {4, 5, "111110110110"}, {5, 0, "111110101111"},
    {5, 1, "1101000"},      {5, 2, "111100100"},    {5, 3, "1111100000"},   {6, 1, "1101001"},
    {6, 2, "111100101"},    {6, 3, "11111010000"},  {7, 1, "11100000"},     {7, 2, "111110110000"},
    {7, 3, "111110110100"}, {8, 1, "11100001"},     {8, 2, "111110110001"}, {8, 3, "111110110101"},
    {9, 1, "11100010"},     {9, 2, "111110110010"}, {10, 1, "11100011"},    {10, 2, "111110110011"},
    {11, 1, "111100000"},   {12, 1, "111100001"},   {13, 1, "111100010"},   {14, 1, "111100011"},
};

// Long forms: "1111110" + 6-bit run for (run, 0), "1111111" + 8-bit level for (0, level).
constexpr quint32 LongRunPrefix = 0x7E;
constexpr quint32 LongLevelPrefix = 0x7F;
constexpr int LongRunBits = 13;
constexpr int LongLevelBits = 15;
constexpr quint32 EndOfBlock = 0x6; // "0110"
constexpr int EndOfBlockBits = 4;

struct TCode
{
    quint32 bits = 0;
    int length = 0; // 0: none
};

constexpr int ShortRuns = 15;
constexpr int ShortLevels = 23;

constexpr TCode Parse(const char *text)
{
    TCode c;
    for (; *text; ++text, ++c.length)
        c.bits = (c.bits << 1) | quint32(*text == '1');
    return c;
}

constexpr std::array<std::array<TCode, ShortLevels>, ShortRuns> MakeShortTable()
{
    std::array<std::array<TCode, ShortLevels>, ShortRuns> t{};
    for (const TShortCode &c : ShortCodes)
        t[c.run][c.level] = Parse(c.bits);
    return t;
}
constexpr auto ShortTable = MakeShortTable();

// Code of run zeros and one more zero (run 0 to 63).
constexpr TCode RunCode(int run)
{
    if (run < ShortRuns && ShortTable[run][0].length)
        return ShortTable[run][0];
    return {(LongRunPrefix << 6) | quint32(run), LongRunBits};
}

// Code of a nonzero level (1 to 255) after run zeros, sign bit not included.
constexpr TCode PairCode(int run, int level)
{
    if (run < ShortRuns && level < ShortLevels && ShortTable[run][level].length)
        return ShortTable[run][level];
    TCode c = level < ShortLevels ? ShortTable[0][level] : TCode{(LongLevelPrefix << 8) | quint32(level), LongLevelBits};
    if (run) {
        const TCode r = RunCode(run - 1);
        c = {(r.bits << c.length) | c.bits, r.length + c.length};
    }
    return c;
}

// Bits of (run, level) with the sign: PairBits[run][level].
constexpr std::array<std::array<quint8, 256>, 64> MakePairBits()
{
    std::array<std::array<quint8, 256>, 64> t{};
    for (int run = 0; run < 64; ++run)
        for (int level = 1; level < 256; ++level)
            t[run][level] = quint8(PairCode(run, level).length + 1);
    return t;
}
constexpr auto PairBits = MakePairBits();

// Codes of up to DecodeBits bits, looked up by the next DecodeBits bits.
constexpr int DecodeBits = 12;
struct TDecodeEntry
{
    qint8 run = -1; // -1: no code of up to DecodeBits bits; -2: end of block
    quint8 level = 0;
    quint8 length = 0;
};
constexpr std::array<TDecodeEntry, 1 << DecodeBits> MakeDecodeTable()
{
    std::array<TDecodeEntry, 1 << DecodeBits> t{};
    auto put = [&t](TCode c, TDecodeEntry e) {
        const int free = DecodeBits - c.length;
        for (quint32 i = 0; i < (1u << free); ++i)
            t[(c.bits << free) | i] = e;
    };
    for (const TShortCode &s : ShortCodes) {
        const TCode c = Parse(s.bits);
        put(c, {qint8(s.run), quint8(s.level), quint8(c.length)});
    }
    put({EndOfBlock, EndOfBlockBits}, {-2, 0, EndOfBlockBits});
    return t;
}
constexpr auto DecodeTable = MakeDecodeTable();

// ---------------------------------------------------------------------------
// Bit access, most significant bit first.

// Every buffer the bits are read from or written to has Padding bytes after
// its last bit: words are read and written whole, and the bytes they reach
// past that bit are written back as they were.
constexpr int Padding = 8;

inline int GetBit(const quint8 *p, int bit) { return (p[bit >> 3] >> (7 - (bit & 7))) & 1; }

// The 57 bits from bit on, at the top of the word.
inline quint64 Peek(const quint8 *p, int bit) { return qFromBigEndian<quint64>(p + (bit >> 3)) << (bit & 7); }

// count (1 to 57) bits from bit on.
inline quint64 GetBits(const quint8 *p, int bit, int count) { return Peek(p, bit) >> (64 - count); }

// Writes the low count (1 to 57) bits of value from bit on, keeping the other
// bits.
inline void PutBits(quint8 *p, int bit, quint64 value, int count)
{
    quint8 *at = p + (bit >> 3);
    const int shift = 64 - (bit & 7) - count;
    const quint64 mask = ((quint64(1) << count) - 1) << shift;
    const quint64 word = qFromBigEndian<quint64>(at);
    qToBigEndian((word & ~mask) | ((value << shift) & mask), at);
}

inline void CopyBits(quint8 *dst, int dstBit, const quint8 *src, int srcBit, int count)
{
    while (count > 0) {
        const int n = std::min(count, 56);
        PutBits(dst, dstBit, GetBits(src, srcBit, n), n);
        dstBit += n;
        srcBit += n;
        count -= n;
    }
}

// Writes a stream of bits from the start of an empty buffer of size bytes
// (Padding included), gathering them in a word and storing 32 at a time.
// Bits that would pass the buffer are dropped.
class TBitWriter
{
public:
    TBitWriter(quint8 *data, int size) : m_data(data), m_size(size) {}

    // The low length (1 to 32) bits of bits, nothing above them.
    void put(quint32 bits, int length)
    {
        m_word |= quint64(bits) << (64 - m_held - length);
        m_held += length;
        if (m_held < 32)
            return;
        if (m_stored + 4 <= m_size)
            qToBigEndian(quint32(m_word >> 32), m_data + m_stored);
        m_stored += 4;
        m_word <<= 32;
        m_held -= 32;
    }

    int pos() const { return m_stored * 8 + m_held; }

    // Stores the bits still held.
    void finish()
    {
        if (m_stored + 8 <= m_size)
            qToBigEndian(m_word, m_data + m_stored);
    }

private:
    quint8 *m_data;
    int m_size;
    int m_stored = 0; // bytes
    quint64 m_word = 0;
    int m_held = 0; // bits of m_word, from the top
};

// ---------------------------------------------------------------------------
// Pixels of the DCT blocks.

// The 8x8 pixels of DCT block b (0 to 5) of a macroblock, rows top to bottom.
// In the NTSC right-hand column a chroma block holds the upper 8 rows of the
// 4-pixel-wide chroma strip on its left and the lower 8 on its right.
struct TBlockPlace
{
    int plane; // 0 luma, 1 Cb (u), 2 Cr (v)
    int x, y;  // in the plane
    bool strip;
};

TBlockPlace BlockPlace(TDvStandard s, const TMacroblockRect &mb, int b)
{
    if (b < 4) {
        if (mb.width == 32)
            return {0, mb.x + 8 * b, mb.y, false};
        return {0, mb.x + 8 * (b & 1), mb.y + 8 * (b >> 1), false};
    }
    const int plane = b == 4 ? 2 : 1;
    if (IsPal(s))
        return {plane, mb.x / 2, mb.y / 2, false};
    return {plane, mb.x / 4, mb.y, mb.width == 16};
}

template<typename Planes>
auto PlanePointer(const Planes &p, int plane, int x, int y, int &stride)
{
    stride = plane ? p.cStride : p.yStride;
    auto base = plane == 0 ? p.y : plane == 1 ? p.u : p.v;
    return base + qsizetype(y) * stride + x;
}

// The block's 8 rows of 8 pixels, the first pixel in the lowest byte.
[[gnu::always_inline]] inline void ReadPixels(const TConstPlanes &picture, const TBlockPlace &place, quint64 rows[8])
{
    int stride = 0;
    const quint8 *p = PlanePointer(picture, place.plane, place.x, place.y, stride);
    for (int y = 0; y < 8; ++y) {
        if (place.strip) {
            quint32 left = 0, right = 0;
            std::memcpy(&left, p + qsizetype(y) * stride, 4);
            std::memcpy(&right, p + qsizetype(y + 8) * stride, 4);
            rows[y] = qFromLittleEndian(left) | quint64(qFromLittleEndian(right)) << 32;
        } else {
            quint64 row = 0;
            std::memcpy(&row, p + qsizetype(y) * stride, 8);
            rows[y] = qFromLittleEndian(row);
        }
    }
}

[[gnu::always_inline]] inline void WritePixels(const TPlanes &picture, const TBlockPlace &place, const quint8 in[64])
{
    int stride = 0;
    quint8 *p = PlanePointer(picture, place.plane, place.x, place.y, stride);
    for (int y = 0; y < 8; ++y) {
        if (place.strip) {
            std::memcpy(p + qsizetype(y) * stride, in + y * 8, 4);
            std::memcpy(p + qsizetype(y + 8) * stride, in + y * 8 + 4, 4);
        } else {
            std::memcpy(p + qsizetype(y) * stride, in + y * 8, 8);
        }
    }
}

// Sum of the absolute differences of the bytes of two rows, or of two pairs
// of rows (a and b against c and d).
[[gnu::always_inline]] inline int Differences(quint64 a, quint64 b, quint64 c, quint64 d)
{
#if defined(__SSE2__)
    const __m128i sums = _mm_sad_epu8(_mm_set_epi64x(qint64(b), qint64(a)), _mm_set_epi64x(qint64(d), qint64(c)));
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int sum = 0;
    const auto byte = [](quint64 row, int i) { return int((row >> i) & 0xFF); };
    for (int i = 0; i < 64; i += 8)
        sum += std::abs(byte(a, i) - byte(c, i)) + std::abs(byte(b, i) - byte(d, i));
    return sum;
#endif
}

// The 2-4-8 mode pays when the rows of one field are much more alike than
// the rows of the frame: busy blocks whose two fields differ. The activity
// is the sum of the absolute differences of vertically adjacent pixels, in
// the frame and in each field.
[[gnu::always_inline]] inline bool WantsFieldMode(const quint64 r[8])
{
    const int frame = Differences(r[0], r[1], r[1], r[2]) + Differences(r[2], r[3], r[3], r[4])
        + Differences(r[4], r[5], r[5], r[6]) + Differences(r[6], 0, r[7], 0) - 400;
    if (frame <= 0)
        return false;
    const int fields = Differences(r[0], r[1], r[2], r[3]) + Differences(r[2], r[3], r[4], r[5])
        + Differences(r[4], r[5], r[6], r[7]);
    return frame > fields;
}

// ---------------------------------------------------------------------------
// Encoding.

// The nonzero levels of a DCT block in scan order: weighted magnitudes,
// their scan positions, quantisation areas and signs.
struct TEncBlock
{
    qint16 level[64];
    quint8 pos[64];
    quint8 area[64];
    quint8 negative[64]; // 1 for a negative coefficient
    int nonzeroCount;
    qint16 bitsOfStepSet[StepSets]; // AcBits by step set, -1 until counted
    int dc;
    bool fields;
    int cls;
};

inline TRow Splat(float v) { return TRow{} + v; }

// The 8 bytes of a row of pixels as floats. (GCC converts a vector of bytes
// to floats one byte at a time; widening them to words and ints first keeps
// it in vectors.)
[[gnu::always_inline]] inline TRow BytesToFloats(quint64 row)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_set_epi64x(0, qint64(row)), zero);
    const __m128 low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    const __m128 high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    TRow r;
    for (int i = 0; i < 8; ++i)
        r[i] = float((row >> (8 * i)) & 0xFF);
    return r;
#endif
}

// Bit i set where lane i of the row is nonzero.
[[gnu::always_inline]] inline unsigned NonzeroLanes(const TIntRow &r)
{
#if defined(__SSE2__)
    const __m128i low = __m128i(__builtin_shufflevector(r, r, 0, 1, 2, 3));
    const __m128i high = __m128i(__builtin_shufflevector(r, r, 4, 5, 6, 7));
    const __m128i zero = _mm_setzero_si128();
    const __m128i isZero = _mm_packs_epi32(_mm_cmpeq_epi32(low, zero), _mm_cmpeq_epi32(high, zero));
    return ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(isZero, zero))) & 0xFFu;
#else
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= unsigned(r[i] != 0) << i;
    return bits;
#endif
}

[[gnu::always_inline]] inline void PrepareBlock(const quint64 pixels[8], bool chroma, TEncBlock &b)
{
    b.fields = WantsFieldMode(pixels);
    TRow rows[8];
    for (int y = 0; y < 8; ++y)
        rows[y] = BytesToFloats(pixels[y]) - 128.0f;
    TRow coef[8];
    ForwardDct(rows, b.fields, coef);

    const std::array<float, 64> &weight = WeightT[b.fields];
    // Rounded as lround does (halves away from zero), without a call into
    // libm: what is left after the conversion to int is exact in a float.
    const float dc = coef[0][0] * weight[0];
    const int whole = int(dc);
    const float rest = dc - float(whole);
    b.dc = std::clamp(whole + int(rest >= 0.5f) - int(rest <= -0.5f), -256, 255);
    // Levels and signs by place in the (transposed) 8x8 array, a row at a
    // time. Coefficients below 7/8 are left out, as they only cost bits.
    alignas(32) qint32 level[64];
    alignas(32) qint32 negative[64];
    TIntRow levels[8];
    TIntRow max = {};
    for (int r = 0; r < 8; ++r) {
        const TRow c = coef[r];
        const TIntRow below = c < Splat(0);
        const TRow magnitude = below ? -c : c;
        TIntRow l = __builtin_convertvector(magnitude * LoadRow(weight.data() + r * 8) + Splat(0.5f), TIntRow);
        l = magnitude * Splat(8) <= Splat(7) ? TIntRow{} : l;
        if (r == 0)
            l[0] = 0;
        max = max > l ? max : l;
        levels[r] = l;
        std::memcpy(level + r * 8, &l, sizeof l);
        std::memcpy(negative + r * 8, &below, sizeof below);
    }
    int most = 0;
    for (int i = 0; i < 8; ++i)
        most = std::max(most, int(max[i]));
    // Class 2 for every block with AC, class 3 where levels would pass 255
    // (it halves them); chroma one class coarser than luma.
    b.cls = most == 0 ? 0 : most > 255 ? 3 : 2;
    if (chroma)
        b.cls = std::min(b.cls + 1, 3);
    const int halve = b.cls == 3;
    // The places of the levels that stay nonzero, then their scan
    // positions, as bits, so that only those are visited (a block has a
    // dozen or so of its 63).
    quint64 atPlace = 0;
    for (int r = 0; r < 8; ++r)
        atPlace |= quint64(NonzeroLanes(levels[r] >> halve)) << (r * 8);
    const std::array<quint8, 64> &toScan = ScanOfT[b.fields];
    quint64 nonzero = 0;
    for (; atPlace; atPlace &= atPlace - 1)
        nonzero |= quint64(1) << toScan[std::countr_zero(atPlace)];
    const std::array<quint8, 64> &scan = ScanT[b.fields];
    int n = 0;
    for (; nonzero; nonzero &= nonzero - 1, ++n) {
        const int i = std::countr_zero(nonzero);
        const int place = scan[i];
        b.level[n] = qint16(std::min(level[place] >> halve, 255));
        b.pos[n] = quint8(i);
        b.area[n] = AreaOf[i];
        b.negative[n] = quint8(negative[place] & 1);
    }
    b.nonzeroCount = n;
}

// Reads and transforms the segment's 30 DCT blocks.
TARVEX_AVX2_CLONE void PrepareBlocks(const TConstPlanes &picture, TDvStandard s, int segment, TEncBlock *blocks)
{
    for (int m = 0; m < MacroblocksPerSegment; ++m) {
        const TMacroblockRect mb = Place(s, segment, m);
        for (int b = 0; b < BlocksPerMacroblock; ++b) {
            quint64 pixels[8];
            ReadPixels(picture, BlockPlace(s, mb, b), pixels);
            PrepareBlock(pixels, b >= 4, blocks[m * BlocksPerMacroblock + b]);
        }
    }
}

// The quantised level of nonzero level n in quantisation row row, levels
// below floor dropped.
inline int Quantised(const TEncBlock &b, int row, int n, int floor)
{
    const int q = b.level[n] >> Shift[row][b.area[n]];
    return q < floor ? 0 : q;
}

int QuantRow(const TEncBlock &b, int qno) { return qno + ClassOffset[b.cls]; }

// AC bits of the block, end of block included; counted once per step set
// and floor.
int AcBits(TEncBlock &b, int qno, int floor)
{
    const int row = QuantRow(b, qno);
    qint16 &known = b.bitsOfStepSet[StepSet[row]];
    if (known >= 0)
        return known;
    const std::array<quint8, 4> &shift = Shift[row];
    int bits = EndOfBlockBits;
    int last = 0;
    // Without branches, which would be mispredicted half the time: a level
    // that quantises to nothing adds the zero of PairBits[run][0] and leaves
    // last alone.
    for (int n = 0; n < b.nonzeroCount; ++n) {
        const int i = b.pos[n];
        const int q = b.level[n] >> shift[b.area[n]];
        const int keep = -int(q >= floor); // all ones or zero
        bits += PairBits[i - last - 1][q & keep];
        last += (i - last) & keep;
    }
    known = qint16(bits);
    return bits;
}

// Drops the levels that quantise to nothing with the QNO and floor: used
// once no finer QNO can be chosen any more.
void DropZeros(TEncBlock &b, int qno, int floor)
{
    const int row = QuantRow(b, qno);
    int kept = 0;
    for (int n = 0; n < b.nonzeroCount; ++n) {
        const bool keep = Quantised(b, row, n, floor) != 0;
        b.level[kept] = b.level[n];
        b.pos[kept] = b.pos[n];
        b.area[kept] = b.area[n];
        b.negative[kept] = b.negative[n];
        kept += keep;
    }
    b.nonzeroCount = kept;
}

void PutAc(const TEncBlock &b, int qno, int floor, TBitWriter &w)
{
    // The levels kept first, without branches; then their codes.
    const int row = QuantRow(b, qno);
    int kept[64];
    int count = 0;
    for (int n = 0; n < b.nonzeroCount; ++n) {
        kept[count] = n;
        count += Quantised(b, row, n, floor) != 0;
    }
    int last = 0;
    for (int k = 0; k < count; ++k) {
        const int n = kept[k];
        const int i = b.pos[n];
        const TCode c = PairCode(i - last - 1, Quantised(b, row, n, floor));
        w.put((c.bits << 1) | b.negative[n], c.length + 1);
        last = i;
    }
    w.put(EndOfBlock, EndOfBlockBits);
}

int MacroblockBits(TEncBlock *blocks, int qno, int floor)
{
    int bits = 0;
    for (int b = 0; b < BlocksPerMacroblock; ++b)
        bits += AcBits(blocks[b], qno, floor);
    return bits;
}

// Whether the AC bits of the segment with the first j macroblocks at QNO
// q - 1 and the others at q (q - 1 taken as 0 at q = 0) fit its room; the
// count stops at the first macroblock that makes them too many.
bool SegmentFits(TEncBlock *blocks, int q, int j, int floor)
{
    int total = 0;
    for (int m = 0; m < MacroblocksPerSegment && total <= SegmentAcBits; ++m)
        total += MacroblockBits(blocks + m * BlocksPerMacroblock, m < j ? std::max(q - 1, 0) : q, floor);
    return total <= SegmentAcBits;
}

// Chooses the QNOs that make the segment fit, finest first: the macroblocks
// take turns at one step coarser, in order, until the AC bits fit. Coarser
// QNOs never take more bits, so the round where the segment first fits with
// all 5 at one QNO is found by halving, then the turns of that round are
// walked. Where even QNO 0 is too much, small levels are dropped (floor).
void ChooseQuantisation(TEncBlock *blocks, int qno[MacroblocksPerSegment], int &floor)
{
    floor = 1;
    for (int j = 0; j < SegmentBlocks; ++j)
        std::fill(std::begin(blocks[j].bitsOfStepSet), std::end(blocks[j].bitsOfStepSet), qint16(-1));
    auto fits = [&](int q, int j) { return SegmentFits(blocks, q, j, floor); };
    // Finest QNO known to be too much, and the coarsest to try next: steps
    // of 1, 2, 4 and 8 down from the finest, as most segments fit near it.
    int tooMuch = MaxQno + 1;
    int probe = MaxQno;
    int step = 1;
    while (probe >= 0 && !fits(probe, 0)) {
        tooMuch = probe;
        probe -= step;
        step *= 2;
    }
    if (tooMuch > MaxQno) {
        std::fill(qno, qno + MacroblocksPerSegment, MaxQno);
        return;
    }
    if (tooMuch > 0) {
        // probe fits (or is below 0, where QNO 0 fits by the halving below).
        int fit = std::max(probe, 0);
        if (probe < 0 && !fits(0, 0))
            fit = -1;
        if (fit >= 0) {
            while (tooMuch - fit > 1) {
                const int mid = (tooMuch + fit) / 2;
                if (fits(mid, 0))
                    fit = mid;
                else
                    tooMuch = mid;
            }
            int j = 1;
            while (j < MacroblocksPerSegment && !fits(tooMuch, j))
                ++j;
            for (int m = 0; m < MacroblocksPerSegment; ++m)
                qno[m] = m < j ? tooMuch - 1 : tooMuch;
            return;
        }
    }
    // Even QNO 0 is too much.
    std::fill(qno, qno + MacroblocksPerSegment, 0);
    for (int j = 0; j < SegmentBlocks; ++j)
        DropZeros(blocks[j], 0, floor);
    while (!fits(0, 0)) {
        floor *= 2;
        for (int j = 0; j < SegmentBlocks; ++j) {
            std::fill(std::begin(blocks[j].bitsOfStepSet), std::end(blocks[j].bitsOfStepSet), qint16(-1));
            DropZeros(blocks[j], 0, floor);
        }
    }
}

// ---------------------------------------------------------------------------
// Decoding.

struct TDecBlock
{
    // Levels times their area's step, signed, by place in the 8x8 array; the
    // DC is kept apart. Weighted back by Dequantise.
    alignas(32) qint32 level[64];
    int dc;
    int pos;        // scan position of the last coefficient read
    bool ended;     // end of block read
    bool broken;    // ran past the last coefficient
    quint32 partial; // bits of a code cut off at the end of the room read last
    int partialBits;
    bool fields;
    int cls;
    int qno;
};

// A run of bits to read the AC codes from.
struct TBitSource
{
    const quint8 *data;
    int pos;
    int end;

    int left() const { return end - pos; }
};

// Reads codes of the block from the source until its end of block, a code
// that runs past its last coefficient, or the end of the source (keeping the
// cut-off bits of a code for the next source).
void ReadAc(TDecBlock &b, TBitSource &src)
{
    const std::array<quint8, 4> &shift = Shift[b.qno + ClassOffset[b.cls]];
    const int halved = b.cls == 3 ? 1 : 0;
    const std::array<quint8, 64> &scan = Scan[b.fields];
    // Worked on in locals, which the stores of levels cannot alias.
    int pos = b.pos;
    bool ended = b.ended;
    bool broken = b.broken;
    quint32 partial = b.partial;
    int partialBits = b.partialBits;
    int at = src.pos;
    // The source's bits from at on, at the top of window: valid of them.
    quint64 window = 0;
    int valid = 0;
    while (!ended && !broken) {
        const int left = src.end - at;
        const int available = partialBits + left;
        if (available <= 0)
            break;
        // The next 16 bits, zeros past the end.
        quint32 next;
        if (partialBits == 0 && left >= 16) {
            if (valid < 16) {
                window = Peek(src.data, at);
                valid = 64 - (at & 7);
            }
            next = quint32(window >> 48);
        } else {
            const int room = 16 - partialBits;
            const int fresh = std::min(room, left);
            next = partial << room;
            if (fresh > 0)
                next |= quint32(GetBits(src.data, at, fresh)) << (room - fresh);
            valid = 0;
        }

        int run = 0;
        int level = 0;
        int length = 0;
        bool endOfBlock = false;
        const TDecodeEntry &e = DecodeTable[next >> (16 - DecodeBits)];
        if (e.run >= 0) {
            run = e.run;
            level = e.level;
            length = e.length + (level ? 1 : 0);
        } else if (e.run == -2) {
            endOfBlock = true;
            length = e.length;
        } else if ((next >> 9) == LongRunPrefix) {
            run = int(next >> 3) & 0x3F;
            length = LongRunBits;
        } else if ((next >> 9) == LongLevelPrefix) {
            level = int(next >> 1) & 0xFF;
            length = LongLevelBits + (level ? 1 : 0);
        } else {
            broken = true;
            break;
        }
        if (length > available) {
            // The rest of this source is the start of a code.
            partial = next >> (16 - available);
            partialBits = available;
            at = src.end;
            break;
        }
        const int taken = length - partialBits;
        at += taken;
        window <<= taken;
        valid -= taken;
        partial = 0;
        partialBits = 0;
        if (endOfBlock) {
            ended = true;
            break;
        }
        pos += run + 1;
        if (pos > 63) {
            broken = true;
            break;
        }
        if (!level)
            continue;
        const bool negative = (next >> (16 - length)) & 1;
        const int step = shift[AreaOf[pos]] + halved;
        b.level[scan[pos]] = negative ? -(level << step) : level << step;
    }
    b.pos = pos;
    b.ended = ended;
    b.broken = broken;
    b.partial = partial;
    b.partialBits = partialBits;
    src.pos = at;
}

// Appends the bits left in src to a pool.
void Pool(const TBitSource &src, quint8 *pool, int &poolBits)
{
    if (src.left() <= 0)
        return;
    CopyBits(pool, poolBits, src.data, src.pos, src.left());
    poolBits += src.left();
}

// Reads the coefficients of the segment's 30 DCT blocks, following the
// codes from each block's room into the free room of its macroblock, then
// into that of the segment. The segment-wide room is only used when useSegment
// is set and nothing went wrong before it; false when codes read from it
// went wrong.
bool ReadSegment(const quint8 *seg, bool useSegment, TDecBlock *blocks)
{
    quint8 segmentPool[SegmentAcBits / 8 + 1 + Padding] = {};
    int segmentBits = 0;
    bool segmentDamaged = !useSegment;
    for (int m = 0; m < MacroblocksPerSegment; ++m) {
        const int qno = seg[m * dif::BlockSize + 3] & 0x0F;
        quint8 pool[(4 * AcRoom(0) + 2 * AcRoom(4)) / 8 + 1 + Padding] = {};
        int poolBits = 0;
        bool damaged = false;
        for (int bi = 0; bi < BlocksPerMacroblock; ++bi) {
            TDecBlock &b = blocks[m * BlocksPerMacroblock + bi];
            std::memset(&b, 0, sizeof b);
            const int start = DctBlockStart(m, bi);
            int dc = 0;
            for (int i = 0; i < 9; ++i)
                dc = (dc << 1) | GetBit(seg, start + i);
            dc -= (dc & 0x100) ? 0x200 : 0;
            b.fields = GetBit(seg, start + 9);
            b.cls = GetBit(seg, start + 10) * 2 + GetBit(seg, start + 11);
            b.qno = qno;
            b.dc = dc * 4;
            TBitSource src{seg, start + HeaderBits, start + DctBlockBits(bi)};
            ReadAc(b, src);
            if (b.ended || b.broken)
                Pool(src, pool, poolBits);
            damaged = damaged || b.broken;
        }
        if (damaged) {
            segmentDamaged = true;
            continue;
        }
        TBitSource src{pool, 0, poolBits};
        bool all = true;
        for (int bi = 0; bi < BlocksPerMacroblock && all; ++bi) {
            TDecBlock &b = blocks[m * BlocksPerMacroblock + bi];
            if (b.ended || src.left() <= 0)
                continue;
            ReadAc(b, src);
            if (b.broken)
                segmentDamaged = true;
            all = b.ended || b.broken;
        }
        if (all)
            Pool(src, segmentPool, segmentBits);
    }
    if (segmentDamaged)
        return true;
    TBitSource src{segmentPool, 0, segmentBits};
    bool fine = true;
    for (int j = 0; j < SegmentBlocks; ++j) {
        TDecBlock &b = blocks[j];
        if (!b.ended && src.left() > 0)
            ReadAc(b, src);
        fine = fine && !b.broken;
    }
    return fine;
}

// The coefficients of the block: each level divided by its weight, its
// magnitude rounded to the nearest integer, halves up.
[[gnu::always_inline]] inline void Dequantise(const TDecBlock &b, float coef[64])
{
    const std::array<float, 64> &weight = Weight[b.fields];
    for (int r = 0; r < 8; ++r) {
        TIntRow level;
        std::memcpy(&level, b.level + r * 8, sizeof level);
        const TIntRow negative = level < 0;
        const TRow exact = __builtin_convertvector(negative ? -level : level, TRow) / LoadRow(weight.data() + r * 8);
        const TIntRow whole = __builtin_convertvector(exact, TIntRow);
        const TRow value = __builtin_convertvector(whole - (exact - __builtin_convertvector(whole, TRow) >= 0.5f), TRow);
        StoreRow(coef + r * 8, negative ? -value : value);
    }
    coef[0] = float(b.dc);
}

// Transforms the segment's 30 DCT blocks back and writes their pixels.
TARVEX_AVX2_CLONE void WriteBlocks(const TDecBlock *blocks, TDvStandard s, int segment, const TPlanes &picture)
{
    for (int m = 0; m < MacroblocksPerSegment; ++m) {
        const TMacroblockRect mb = Place(s, segment, m);
        for (int bi = 0; bi < BlocksPerMacroblock; ++bi) {
            const TDecBlock &b = blocks[m * BlocksPerMacroblock + bi];
            alignas(32) float coef[64];
            Dequantise(b, coef);
            quint8 pixels[64];
            InverseDct(coef, b.fields, pixels);
            WritePixels(picture, BlockPlace(s, mb, bi), pixels);
        }
    }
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

void EncodeSegment(const TConstPlanes &picture, TDvStandard s, int segment, quint8 *frame)
{
    TEncBlock blocks[SegmentBlocks];
    PrepareBlocks(picture, s, segment, blocks);
    int qno[MacroblocksPerSegment];
    int floor = 1;
    ChooseQuantisation(blocks, qno, floor);

    // All AC streams one after the other; they fit in the segment's room.
    quint8 stream[SegmentAcBits / 8 + 1 + Padding] = {};
    TBitWriter w(stream, sizeof stream);
    int streamStart[SegmentBlocks + 1];
    for (int j = 0; j < SegmentBlocks; ++j) {
        streamStart[j] = w.pos();
        PutAc(blocks[j], qno[j / BlocksPerMacroblock], floor, w);
    }
    streamStart[SegmentBlocks] = w.pos();
    w.finish();

    // The segment is put together here, then copied over all but the ID
    // bytes of its blocks.
    quint8 seg[SegmentSize + Padding];
    std::memset(seg, 0xFF, sizeof seg);
    for (int m = 0; m < MacroblocksPerSegment; ++m)
        seg[m * dif::BlockSize + 3] = quint8(qno[m]); // status 0: no error

    // Pass 1: each DCT block in its own room.
    int used[SegmentBlocks];   // bits of each room taken
    int pending[SegmentBlocks]; // bits of each stream not placed yet
    for (int j = 0; j < SegmentBlocks; ++j) {
        const int m = j / BlocksPerMacroblock;
        const int b = j % BlocksPerMacroblock;
        const TEncBlock &e = blocks[j];
        const int start = DctBlockStart(m, b);
        PutBits(seg, start, ((quint32(e.dc) & 0x1FF) << 3) | (e.fields ? 4 : 0) | quint32(e.cls), HeaderBits);
        const int length = streamStart[j + 1] - streamStart[j];
        used[j] = std::min(length, AcRoom(b));
        pending[j] = length - used[j];
        CopyBits(seg, start + HeaderBits, stream, streamStart[j], used[j]);
    }

    // Passes 2 and 3: what is left over goes into the free room of the
    // macroblock's blocks, then into that of the whole segment, in order.
    auto spill = [&](int first, int last) {
        int room = first;
        for (int j = first; j < last; ++j) {
            while (pending[j] > 0 && room < last) {
                const int rb = room % BlocksPerMacroblock;
                const int take = std::min(AcRoom(rb) - used[room], pending[j]);
                const int from = streamStart[j + 1] - pending[j];
                CopyBits(seg, DctBlockStart(room / BlocksPerMacroblock, rb) + HeaderBits + used[room], stream, from,
                         take);
                used[room] += take;
                pending[j] -= take;
                if (used[room] == AcRoom(rb))
                    ++room;
            }
        }
    };
    for (int m = 0; m < MacroblocksPerSegment; ++m)
        spill(m * BlocksPerMacroblock, (m + 1) * BlocksPerMacroblock);
    spill(0, SegmentBlocks);

    quint8 *out = frame + SegmentOffset(s, segment);
    for (int m = 0; m < MacroblocksPerSegment; ++m)
        std::memcpy(out + m * dif::BlockSize + 3, seg + m * dif::BlockSize + 3, dif::BlockSize - 3);
}

bool DecodeSegment(const quint8 *frame, TDvStandard s, int segment, const TPlanes &picture)
{
    quint8 seg[SegmentSize + Padding] = {};
    std::memcpy(seg, frame + SegmentOffset(s, segment), SegmentSize);
    TDecBlock blocks[SegmentBlocks];
    // Codes that go wrong in the segment-wide room make all of it doubtful:
    // read again without it.
    if (!ReadSegment(seg, true, blocks))
        ReadSegment(seg, false, blocks);

    bool whole = true;
    for (const TDecBlock &b : blocks)
        whole = whole && b.ended && !b.broken;
    WriteBlocks(blocks, s, segment, picture);
    return whole;
}

} // namespace dvseg
