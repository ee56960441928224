#include "pipelines/planescaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A function built twice, for AVX2 and for any x86-64 processor; the loader
// picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TARVEX_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define TARVEX_AVX2_CLONE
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

// Output row i of a column filter of `taps` taps: the weighted sum of its
// source rows, the sums kept in registers over a run of the row.
template <int Taps>
inline void FilterRow(const quint8 *const *rows, const std::int16_t *w, int width, quint8 *out)
{
    for (int x = 0; x < width; ++x) {
        std::int32_t acc = kOne / 2;
        for (int t = 0; t < Taps; ++t)
            acc += std::int32_t(w[t]) * rows[t][x];
        out[x] = quint8(std::clamp(acc >> kWeightBits, 0, 255));
    }
}

// The same for any number of taps, a few at a time.
inline void FilterRowAny(const quint8 *const *rows, const std::int16_t *w, int taps, int width, quint8 *out,
                         std::int32_t *acc)
{
    for (int x = 0; x < width; ++x)
        acc[x] = kOne / 2;
    for (int t = 0; t < taps; ++t) {
        const std::int32_t wt = w[t];
        const quint8 *r = rows[t];
        for (int x = 0; x < width; ++x)
            acc[x] += wt * r[x];
    }
    for (int x = 0; x < width; ++x)
        out[x] = quint8(std::clamp(acc[x] >> kWeightBits, 0, 255));
}

// Each output row of a column filter.
TARVEX_AVX2_CLONE void FilterRows(const quint8 *src, qsizetype srcStride, int width, int outputs, const int *firsts,
                                  const std::int16_t *weights, int taps, quint8 *dst, qsizetype dstStride,
                                  std::int32_t *acc)
{
    constexpr int kMaxTaps = 16;
    const quint8 *rows[kMaxTaps];
    for (int i = 0; i < outputs; ++i) {
        const std::int16_t *w = weights + size_t(i) * size_t(taps);
        quint8 *out = dst + i * dstStride;
        for (int t = 0; t < std::min(taps, kMaxTaps); ++t)
            rows[t] = src + (firsts[i] + t) * srcStride;
        switch (taps) {
        case 1: FilterRow<1>(rows, w, width, out); break;
        case 2: FilterRow<2>(rows, w, width, out); break;
        case 3: FilterRow<3>(rows, w, width, out); break;
        case 4: FilterRow<4>(rows, w, width, out); break;
        case 5: FilterRow<5>(rows, w, width, out); break;
        case 6: FilterRow<6>(rows, w, width, out); break;
        case 7: FilterRow<7>(rows, w, width, out); break;
        case 8: FilterRow<8>(rows, w, width, out); break;
        default:
            if (taps <= kMaxTaps) {
                FilterRowAny(rows, w, taps, width, out, acc);
            } else {
                // Very wide filters (a plane shrunk more than four times).
                for (int x = 0; x < width; ++x) {
                    std::int32_t sum = kOne / 2;
                    for (int t = 0; t < taps; ++t)
                        sum += std::int32_t(w[t]) * src[(firsts[i] + t) * srcStride + x];
                    out[x] = quint8(std::clamp(sum >> kWeightBits, 0, 255));
                }
            }
        }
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

void TPlaneScaler::scale(const quint8 *src, qsizetype srcStride, int srcWidth, int srcHeight, quint8 *dst,
                         qsizetype dstStride, int dstWidth, int dstHeight)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    // A change of width: the plane transposed, its rows filtered, transposed back.
    const auto horizontal = [&](const quint8 *from, qsizetype fromStride, int rows, quint8 *into, qsizetype intoStride) {
        makeFilter(m_columns, srcWidth, dstWidth);
        m_transposed.resize(size_t(srcWidth) * size_t(rows));
        m_filtered.resize(size_t(dstWidth) * size_t(rows));
        Transpose(from, fromStride, srcWidth, rows, m_transposed.data(), rows);
        m_sums.resize(size_t(rows));
        FilterRows(m_transposed.data(), rows, rows, dstWidth, m_columns.first.data(), m_columns.weights.data(),
                   m_columns.taps, m_filtered.data(), rows, m_sums.data());
        Transpose(m_filtered.data(), rows, rows, dstWidth, into, intoStride);
    };
    const auto vertical = [&](const quint8 *from, qsizetype fromStride, int width, quint8 *into, qsizetype intoStride) {
        makeFilter(m_rows, srcHeight, dstHeight);
        m_sums.resize(size_t(width));
        FilterRows(from, fromStride, width, dstHeight, m_rows.first.data(), m_rows.weights.data(), m_rows.taps, into,
                   intoStride, m_sums.data());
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
