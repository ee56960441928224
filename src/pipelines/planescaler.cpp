#include "pipelines/planescaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif


namespace {

constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;

// Keys' cubic with a = -0.6.
double Cubic(double x)
{
    constexpr double a = -0.6;
    x = std::abs(x);
    if (x <= 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

// dst = the transposed src (src: width x height; dst: height x width), in
// blocks of 16 x 16 that SSE2 turns in registers.
void Transpose(const quint8 *src, qsizetype srcStride, int width, int height, quint8 *dst, qsizetype dstStride)
{
    constexpr int kBlock = 16;
    for (int y0 = 0; y0 < height; y0 += kBlock)
        for (int x0 = 0; x0 < width; x0 += kBlock) {
            const int y1 = std::min(height, y0 + kBlock), x1 = std::min(width, x0 + kBlock);
#if defined(__SSE2__)
            if (y1 - y0 == kBlock && x1 - x0 == kBlock) {
                __m128i r[16];
                for (int k = 0; k < 16; ++k)
                    r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + (y0 + k) * srcStride + x0));
                // Rows paired: a[k] holds columns 0-7, b[k] columns 8-15 of
                // rows 2k and 2k + 1, a column in each 16-bit unit.
                __m128i a[8], b[8];
                for (int k = 0; k < 8; ++k) {
                    a[k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
                    b[k] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
                }
                // c[4q + m]: rows 4m to 4m + 3 of columns 4q to 4q + 3, a column in each 32-bit unit.
                __m128i c[16];
                for (int m = 0; m < 4; ++m) {
                    c[m] = _mm_unpacklo_epi16(a[2 * m], a[2 * m + 1]);
                    c[4 + m] = _mm_unpackhi_epi16(a[2 * m], a[2 * m + 1]);
                    c[8 + m] = _mm_unpacklo_epi16(b[2 * m], b[2 * m + 1]);
                    c[12 + m] = _mm_unpackhi_epi16(b[2 * m], b[2 * m + 1]);
                }
                // e[4q + 2h + n]: rows 8n to 8n + 7 of columns 4q + 2h and 4q + 2h + 1.
                __m128i e[16];
                for (int q = 0; q < 4; ++q)
                    for (int n = 0; n < 2; ++n) {
                        e[4 * q + n] = _mm_unpacklo_epi32(c[4 * q + 2 * n], c[4 * q + 2 * n + 1]);
                        e[4 * q + 2 + n] = _mm_unpackhi_epi32(c[4 * q + 2 * n], c[4 * q + 2 * n + 1]);
                    }
                for (int q = 0; q < 4; ++q)
                    for (int h = 0; h < 2; ++h) {
                        const int column = 4 * q + 2 * h;
                        const __m128i top = e[4 * q + 2 * h], bottom = e[4 * q + 2 * h + 1];
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + (x0 + column) * dstStride + y0),
                                         _mm_unpacklo_epi64(top, bottom));
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + (x0 + column + 1) * dstStride + y0),
                                         _mm_unpackhi_epi64(top, bottom));
                    }
                continue;
            }
#endif
            for (int y = y0; y < y1; ++y) {
                const quint8 *row = src + y * srcStride;
                for (int x = x0; x < x1; ++x)
                    dst[x * dstStride + y] = row[x];
            }
        }
}

// One term of a column filter in 16-bit steps: the sample (times 128) times
// its weight (14 bits), rounded to 1/64 of a level: a multiply-high with
// rounding, which the processor does sixteen at a time. The sum of a row's
// terms starts at 32 and is shifted down by 6. A filter reads its source
// rows as they are, or widened to 16 bits and multiplied by 128 already (the
// halving filter, whose taps read each sample several times).
inline std::int16_t Term(std::int16_t wide, std::int16_t weight)
{
    return std::int16_t((std::int32_t(wide) * weight + (1 << 14)) >> 15);
}

inline std::int16_t Term(quint8 sample, std::int16_t weight)
{
    return Term(std::int16_t(sample << 7), weight);
}

// Output row of a column filter: the weighted sum of its source rows.
template <typename Sample>
void FilterRow(const Sample *const *rows, const std::int16_t *w, int taps, int from, int width, quint8 *out)
{
    for (int x = from; x < width; ++x) {
        std::int16_t acc = 32;
        for (int t = 0; t < taps; ++t)
            acc = std::int16_t(acc + Term(rows[t][x], w[t]));
        out[x] = quint8(std::clamp<int>(acc >> 6, 0, 255));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Term() of sixteen samples.
__attribute__((target("avx2"), always_inline)) inline __m256i Term16(const std::int16_t *wide, __m256i weight)
{
    return _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(wide)), weight);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Term16(const quint8 *samples, __m256i weight)
{
    const __m256i s16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(samples)));
    return _mm256_mulhrs_epi16(_mm256_slli_epi16(s16, 7), weight);
}

// The same sixteen samples at a time, Taps taps kept in registers (0: any
// number, read as it goes); the tail as above.
template <int Taps, typename Sample>
__attribute__((target("avx2"))) void FilterRowAvx2(const Sample *const *rows, const std::int16_t *w, int taps, int width,
                                                   quint8 *out)
{
    constexpr int kHeld = Taps > 0 ? Taps : 1;
    const Sample *row[kHeld];
    __m256i weight[kHeld];
    for (int t = 0; t < Taps; ++t) {
        row[t] = rows[t];
        weight[t] = _mm256_set1_epi16(w[t]);
    }
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i acc = _mm256_set1_epi16(32);
        if constexpr (Taps > 0) {
            for (int t = 0; t < Taps; ++t)
                acc = _mm256_add_epi16(acc, Term16(row[t] + x, weight[t]));
        } else {
            for (int t = 0; t < taps; ++t)
                acc = _mm256_add_epi16(acc, Term16(rows[t] + x, _mm256_set1_epi16(w[t])));
        }
        const __m256i levels = _mm256_srai_epi16(acc, 6);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(levels, levels), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm256_castsi256_si128(bytes));
    }
    FilterRow(rows, w, taps, x, width, out);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Each output row of a column filter.
// out[x] = the weighted sum over t of rows[t][x], for x below width.
template <typename Sample>
void WeightedSum(const Sample *const *rows, const std::int16_t *w, int taps, int width, quint8 *out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        switch (taps) {
        case 4: FilterRowAvx2<4, Sample>(rows, w, taps, width, out); return;
        case 5: FilterRowAvx2<5, Sample>(rows, w, taps, width, out); return;
        case 6: FilterRowAvx2<6, Sample>(rows, w, taps, width, out); return;
        case 7: FilterRowAvx2<7, Sample>(rows, w, taps, width, out); return;
        case 8: FilterRowAvx2<8, Sample>(rows, w, taps, width, out); return;
        default: FilterRowAvx2<0, Sample>(rows, w, taps, width, out); return;
        }
    }
#endif
    FilterRow(rows, w, taps, 0, width, out);
}

void FilterRows(const quint8 *src, qsizetype srcStride, int width, int outputs, const int *firsts,
                const std::int16_t *weights, int taps, quint8 *dst, qsizetype dstStride)
{
    std::vector<const quint8 *> rows(static_cast<size_t>(taps));
    for (int i = 0; i < outputs; ++i) {
        for (int t = 0; t < taps; ++t)
            rows[size_t(t)] = src + (firsts[i] + t) * srcStride;
        WeightedSum(rows.data(), weights + size_t(i) * size_t(taps), taps, width, dst + i * dstStride);
    }
}

// even[k] = from[2k] * 128, odd[k] = from[2k + 1] * 128 for k below pairs.
void SplitPairs(const quint8 *__restrict from, int pairs, std::int16_t *__restrict even, std::int16_t *__restrict odd)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; k + 8 <= pairs; k += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 2 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(even + k), _mm_slli_epi16(_mm_and_si128(s, low), 7));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(odd + k), _mm_slli_epi16(_mm_srli_epi16(s, 8), 7));
    }
#endif
    for (; k < pairs; ++k) {
        even[k] = std::int16_t(from[2 * k] << 7);
        odd[k] = std::int16_t(from[2 * k + 1] << 7);
    }
}

void CopyRows(const quint8 *src, qsizetype srcStride, int width, int height, quint8 *dst, qsizetype dstStride)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + y * dstStride, src + y * srcStride, size_t(width));
}

} // namespace

void TPlaneScaler::makeFilter(TFilter &filter, int from, int to)
{
    if (filter.from == from && filter.to == to)
        return;
    const double ratio = double(from) / double(to);
    const double widen = std::max(ratio, 1.0); // a shrinking filter spans more source samples
    const int taps = std::min(from, int(std::ceil(4.0 * widen - 1e-9)));
    filter.from = from;
    filter.to = to;
    filter.taps = taps;
    filter.first.assign(size_t(to), 0);
    filter.weights.assign(size_t(to) * size_t(taps), 0);
    std::vector<double> w(static_cast<size_t>(taps));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * ratio - 0.5;
        const int j0 = int(std::floor(centre - 2.0 * widen)) + 1;
        const int j1 = int(std::floor(centre + 2.0 * widen));
        const int first = std::clamp(j0, 0, from - taps);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0.0;
        for (int j = j0; j <= j1; ++j) {
            const double k = Cubic((j - centre) / widen);
            const int at = std::clamp(j, 0, from - 1) - first; // edges folded inwards
            if (at < 0 || at >= taps)
                continue;
            w[size_t(at)] += k;
            sum += k;
        }
        // Fixed point, the rounding error put on the largest weight so that
        // a flat plane stays flat.
        int total = 0, largest = 0;
        std::int16_t *out = filter.weights.data() + size_t(i) * size_t(taps);
        for (int t = 0; t < taps; ++t) {
            out[t] = std::int16_t(std::lround(sum != 0.0 ? w[size_t(t)] / sum * kOne : (t == 0 ? kOne : 0)));
            total += out[t];
            if (out[t] > out[largest])
                largest = t;
        }
        out[largest] = std::int16_t(out[largest] + (kOne - total));
        filter.first[size_t(i)] = first;
    }
}

void TPlaneScaler::halveRows(const quint8 *src, qsizetype srcStride, int rows, quint8 *dst, qsizetype dstStride)
{
    // Every output sample sits at the same place between its source samples
    // (2i + 0.5), so all take the weights of the middle one; the row is
    // padded with its edge samples, which is what folding the edge taps
    // inwards does. Each row is split into its even and odd samples, so
    // that the taps read runs of consecutive samples.
    const TFilter &f = m_columns;
    const int taps = f.taps, middle = f.to / 2;
    const std::int16_t *w = f.weights.data() + size_t(middle) * size_t(taps);
    const int pad = taps + 1;
    const int base = f.first[size_t(middle)] - 2 * middle + pad; // padded place of tap 0 of output 0
    const int half = (f.from + 2 * pad) / 2 + 16;
    m_padded.assign(size_t(f.from + 2 * pad), 0);
    m_even.assign(size_t(half), 0);
    m_odd.assign(size_t(half), 0);
    std::vector<const std::int16_t *> tapRows(static_cast<size_t>(taps));
    for (int t = 0; t < taps; ++t) {
        const int at = base + t;
        tapRows[size_t(t)] = at % 2 == 0 ? m_even.data() + at / 2 : m_odd.data() + at / 2;
    }
    quint8 *const padded = m_padded.data();
    std::int16_t *const even = m_even.data(), *const odd = m_odd.data();
    const int pairs = (f.from + 2 * pad) / 2;
    for (int r = 0; r < rows; ++r) {
        const quint8 *row = src + r * srcStride;
        std::memset(padded, row[0], size_t(pad));
        std::memcpy(padded + pad, row, size_t(f.from));
        std::memset(padded + pad + f.from, row[f.from - 1], size_t(pad));
        SplitPairs(padded, pairs, even, odd);
        WeightedSum(tapRows.data(), w, taps, f.to, dst + r * dstStride);
    }
}

void TPlaneScaler::scale(const quint8 *src, qsizetype srcStride, int srcWidth, int srcHeight, quint8 *dst,
                         qsizetype dstStride, int dstWidth, int dstHeight)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    // A change of width: the plane transposed, its rows filtered, transposed back.
    const auto horizontal = [&](const quint8 *from, qsizetype fromStride, int rows, quint8 *into, qsizetype intoStride) {
        makeFilter(m_columns, srcWidth, dstWidth);
        if (srcWidth == 2 * dstWidth && dstWidth >= 16) {
            halveRows(from, fromStride, rows, into, intoStride);
            return;
        }
        m_transposed.resize(size_t(srcWidth) * size_t(rows));
        m_filtered.resize(size_t(dstWidth) * size_t(rows));
        Transpose(from, fromStride, srcWidth, rows, m_transposed.data(), rows);
        FilterRows(m_transposed.data(), rows, rows, dstWidth, m_columns.first.data(), m_columns.weights.data(),
                   m_columns.taps, m_filtered.data(), rows);
        Transpose(m_filtered.data(), rows, rows, dstWidth, into, intoStride);
    };
    const auto vertical = [&](const quint8 *from, qsizetype fromStride, int width, quint8 *into, qsizetype intoStride) {
        makeFilter(m_rows, srcHeight, dstHeight);
        FilterRows(from, fromStride, width, dstHeight, m_rows.first.data(), m_rows.weights.data(), m_rows.taps, into,
                   intoStride);
    };
    const bool widthChanges = srcWidth != dstWidth, heightChanges = srcHeight != dstHeight;
    if (!widthChanges && !heightChanges) {
        CopyRows(src, srcStride, srcWidth, srcHeight, dst, dstStride);
    } else if (!widthChanges) {
        vertical(src, srcStride, srcWidth, dst, dstStride);
    } else if (!heightChanges) {
        horizontal(src, srcStride, srcHeight, dst, dstStride);
    } else if (dstHeight < srcHeight) {
        // Fewer rows first, so that the costlier change of width has fewer to do.
        m_between.resize(size_t(srcWidth) * size_t(dstHeight));
        vertical(src, srcStride, srcWidth, m_between.data(), srcWidth);
        horizontal(m_between.data(), srcWidth, dstHeight, dst, dstStride);
    } else {
        m_between.resize(size_t(dstWidth) * size_t(srcHeight));
        horizontal(src, srcStride, srcHeight, m_between.data(), dstWidth);
        vertical(m_between.data(), dstWidth, dstWidth, dst, dstStride);
    }
}
