#include "stages/deinter.h"

#include "pipelines/avx2clone.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace {

bool SameSize(const TConstPictureRows &a, int width, int height)
{
    return a.width == width && a.height == height;
}

// Comb pixels of one odd row: CombMeasure per pixel, computed a run of
// pixels at a time as per-byte products first (a loop the compiler turns
// into vector code), then summed per pixel. Built for AVX2 as well, which
// the program uses where the processor has it.
TARVEX_AVX2_CLONE void DetectRow(const quint8 *above, const quint8 *centre, const quint8 *below, quint8 *comb, int width)
{
    constexpr int kRun = 256;
    std::int32_t products[3 * kRun];
    for (int x0 = 0; x0 < width; x0 += kRun) {
        const int n = std::min(kRun, width - x0);
        const quint8 *a = above + 3 * x0, *c = centre + 3 * x0, *b = below + 3 * x0;
        for (int i = 0; i < 3 * n; ++i)
            products[i] = (std::int32_t(a[i]) - c[i]) * (std::int32_t(b[i]) - c[i]);
        for (int x = 0; x < n; ++x) {
            const std::int32_t measure = products[3 * x] + 6 * products[3 * x + 1] + 3 * products[3 * x + 2];
            comb[x0 + x] = measure >= CombThreshold ? 1 : 0;
        }
    }
}

// Comb pixels with a comb pixel on their left or right.
void KeepRow(const quint8 *comb, quint8 *kept, int width)
{
    if (width == 1) {
        kept[0] = 0;
        return;
    }
    kept[0] = comb[0] & comb[1];
    for (int x = 1; x < width - 1; ++x)
        kept[x] = comb[x] & (comb[x - 1] | comb[x + 1]);
    kept[width - 1] = comb[width - 1] & comb[width - 2];
}

// Kept pixels become the average of the pixels above and below.
void RepairRow(const quint8 *above, const quint8 *below, const quint8 *kept, quint8 *out, int width)
{
    for (int x = 0; x < width; ++x) {
        if (!kept[x])
            continue;
        const int i = 3 * x;
        out[i] = quint8((above[i] + below[i]) >> 1);
        out[i + 1] = quint8((above[i + 1] + below[i + 1]) >> 1);
        out[i + 2] = quint8((above[i + 2] + below[i + 2]) >> 1);
    }
}

// The comb measure on YUV pixels. The measure is a bilinear form of the RGB
// differences to the pixels above and below, and RGB is linear in YUV
// (BT.601, limited range), so it is the same bilinear form of the YUV
// differences: sum over i, j of Q[i][j] * dA[i] * dB[j], where Q is the RGB
// transform's matrix weighted by 3, 6 and 1. Integer form: 256 times Q.
namespace yuvcomb {
constexpr int YY = 3471; // 10 * 1.164^2
constexpr int YU = -99;  // 1.164 * (6 * -0.392 + 2.017)
constexpr int YV = -27;  // 1.164 * (3 * 1.596 + 6 * -0.813)
constexpr int UU = 1277; // 6 * 0.392^2 + 2.017^2
constexpr int UV = 489;  // 6 * 0.392 * 0.813
constexpr int VV = 2971; // 3 * 1.596^2 + 6 * 0.813^2
constexpr int Threshold = CombThreshold * 256;
} // namespace yuvcomb

// Comb pixels of odd row y of a 4:2:0 picture, from column `from` (even) on:
// the row shares its chroma with the row above, so only the luma differs
// there.
void DetectRow420(const quint8 *above, const quint8 *centre, const quint8 *below, const quint8 *uc, const quint8 *ub,
                  const quint8 *vc, const quint8 *vb, quint8 *comb, int from, int width)
{
    for (int c = from / 2; c < width / 2; ++c) {
        const std::int32_t chroma = yuvcomb::YU * (std::int32_t(ub[c]) - uc[c]) + yuvcomb::YV * (std::int32_t(vb[c]) - vc[c]);
        for (int k = 0; k < 2; ++k) {
            const int x = 2 * c + k;
            const std::int32_t dya = std::int32_t(above[x]) - centre[x];
            const std::int32_t dyb = std::int32_t(below[x]) - centre[x];
            comb[x] = dya * (yuvcomb::YY * dyb + chroma) >= yuvcomb::Threshold ? 1 : 0;
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Eight bytes from p as 32-bit integers.
__attribute__((target("avx2"), always_inline)) inline __m256i Widen8(const quint8 *p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

// The same sixteen pixels (eight chroma samples) a step, in the same
// integer arithmetic; the rest of the row as above.
__attribute__((target("avx2"))) void DetectRow420Avx2(const quint8 *above, const quint8 *centre, const quint8 *below,
                                                      const quint8 *uc, const quint8 *ub, const quint8 *vc,
                                                      const quint8 *vb, quint8 *comb, int width)
{
    const __m256i yy = _mm256_set1_epi32(yuvcomb::YY), yu = _mm256_set1_epi32(yuvcomb::YU);
    const __m256i yv = _mm256_set1_epi32(yuvcomb::YV), below_threshold = _mm256_set1_epi32(yuvcomb::Threshold - 1);
    const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const int c = x / 2;
        const __m256i chroma = _mm256_add_epi32(_mm256_mullo_epi32(yu, _mm256_sub_epi32(Widen8(ub + c), Widen8(uc + c))),
                                                _mm256_mullo_epi32(yv, _mm256_sub_epi32(Widen8(vb + c), Widen8(vc + c))));
        __m256i measure[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i mid = Widen8(centre + x + 8 * h);
            const __m256i dya = _mm256_sub_epi32(Widen8(above + x + 8 * h), mid);
            const __m256i dyb = _mm256_sub_epi32(Widen8(below + x + 8 * h), mid);
            const __m256i pixelChroma = _mm256_permutevar8x32_epi32(chroma, h ? second : first);
            measure[h] = _mm256_mullo_epi32(dya, _mm256_add_epi32(_mm256_mullo_epi32(yy, dyb), pixelChroma));
        }
        // -1 or 0 per pixel, packed to bytes in order, then 1 or 0.
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_cmpgt_epi32(measure[0], below_threshold), _mm256_cmpgt_epi32(measure[1], below_threshold)),
            0xD8);
        const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(comb + x), _mm_and_si128(bytes, _mm_set1_epi8(1)));
    }
    DetectRow420(above, centre, below, uc, ub, vc, vb, comb, x, width);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Comb pixels of a row of a 4:1:1 picture, whose rows each have their own
// chroma: four pixels a chroma sample.
TARVEX_AVX2_CLONE void DetectRow411(const quint8 *above, const quint8 *centre, const quint8 *below, const quint8 *ua,
                                    const quint8 *uc, const quint8 *ub, const quint8 *va, const quint8 *vc,
                                    const quint8 *vb, quint8 *comb, int width)
{
    for (int c = 0; c < width / 4; ++c) {
        const std::int32_t dua = std::int32_t(ua[c]) - uc[c], dub = std::int32_t(ub[c]) - uc[c];
        const std::int32_t dva = std::int32_t(va[c]) - vc[c], dvb = std::int32_t(vb[c]) - vc[c];
        // The terms of the form that do not hold the pixel's own luma.
        const std::int32_t withA = yuvcomb::YU * dub + yuvcomb::YV * dvb;
        const std::int32_t withB = yuvcomb::YU * dua + yuvcomb::YV * dva;
        const std::int32_t chroma = dua * (yuvcomb::UU * dub + yuvcomb::UV * dvb) + dva * (yuvcomb::UV * dub + yuvcomb::VV * dvb);
        for (int k = 0; k < 4; ++k) {
            const int x = 4 * c + k;
            const std::int32_t dya = std::int32_t(above[x]) - centre[x];
            const std::int32_t dyb = std::int32_t(below[x]) - centre[x];
            const std::int32_t measure = dya * (yuvcomb::YY * dyb + withA) + withB * dyb + chroma;
            comb[x] = measure >= yuvcomb::Threshold ? 1 : 0;
        }
    }
}

// Kept pixels of a luma row become the average of the luma above and below.
void RepairLuma(const quint8 *above, const quint8 *below, const quint8 *kept, quint8 *out, int width)
{
    for (int x = 0; x < width; ++x)
        if (kept[x])
            out[x] = quint8((above[x] + below[x]) >> 1);
}

// A chroma sample covers four pixels (2 x 2 in 4:2:0, 4 x 1 in 4:1:1), n of
// them kept: the mean of what they become, where a kept pixel takes
// repaired8 / 8 and the others keep `own`.
inline quint8 MeanChroma(int own, int repaired8, int n)
{
    return quint8((32 * own + n * (repaired8 - 8 * own) + 16) / 32);
}

} // namespace

bool DeinterlacePlanes(const TYuvPlanes &p)
{
    const int width = p.width, height = p.height;
    const bool is420 = p.chroma == TYuvPlanes::Chroma420;
    if (!p.y || !p.u || !p.v || width <= 0 || height <= 0 || (is420 && (width % 2 || height % 2))
        || (!is420 && width % 4))
        return false;
    const auto luma = [&](int y) { return p.y + y * p.yStride; };
    const auto u = [&](int row) { return p.u + row * p.cStride; };
    const auto v = [&](int row) { return p.v + row * p.cStride; };
    std::vector<quint8> comb(size_t(width) + 1), kept(size_t(width) + 1);

    // Row by row from the top: a row's measure and repair read the luma rows
    // around it, which are even and never rewritten, and the chroma of the
    // row below, which a later row rewrites (4:2:0) or never (4:1:1).
    for (int y = 1; y < height - 1; y += 2) {
        const quint8 *above = luma(y - 1), *below = luma(y + 1);
        if (is420) {
            const int kc = y >> 1, kb = (y + 1) >> 1;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
            if (HasAvx2())
                DetectRow420Avx2(above, luma(y), below, u(kc), u(kb), v(kc), v(kb), comb.data(), width);
            else
#endif
                DetectRow420(above, luma(y), below, u(kc), u(kb), v(kc), v(kb), comb.data(), 0, width);
        } else {
            DetectRow411(above, luma(y), below, u(y - 1), u(y), u(y + 1), v(y - 1), v(y), v(y + 1), comb.data(), width);
        }
        KeepRow(comb.data(), kept.data(), width);
        if (!std::memchr(kept.data(), 1, size_t(width)))
            continue;
        RepairLuma(above, below, kept.data(), luma(y), width);
        const int span = is420 ? 2 : 4;
        quint8 *uOut = is420 ? u(y >> 1) : u(y), *vOut = is420 ? v(y >> 1) : v(y);
        for (int c = 0; c < width / span; ++c) {
            int n = 0;
            for (int k = 0; k < span; ++k)
                n += kept[size_t(c * span + k)];
            if (!n)
                continue;
            // The chroma above and below a kept pixel: in 4:2:0 the row above
            // shares this sample, so the mean is of this one and the next.
            const int uRepaired8 = is420 ? 4 * (uOut[c] + u((y + 1) >> 1)[c]) : 4 * (u(y - 1)[c] + u(y + 1)[c]);
            const int vRepaired8 = is420 ? 4 * (vOut[c] + v((y + 1) >> 1)[c]) : 4 * (v(y - 1)[c] + v(y + 1)[c]);
            uOut[c] = MeanChroma(uOut[c], uRepaired8, n);
            vOut[c] = MeanChroma(vOut[c], vRepaired8, n);
        }
    }
    return true;
}

TPictureRows PictureRows(QImage &image)
{
    if (image.isNull() || image.format() != QImage::Format_BGR888)
        return {};
    quint8 *bits = image.bits();
    return {bits, image.bytesPerLine(), image.width(), image.height()};
}

TConstPictureRows ConstPictureRows(const QImage &image)
{
    if (image.isNull() || image.format() != QImage::Format_BGR888)
        return {};
    return {image.constBits(), image.bytesPerLine(), image.width(), image.height()};
}

bool MatchDestination(const QImage &source, QImage &destination)
{
    if (&destination == &source
        || (destination.size() == source.size() && destination.format() == QImage::Format_BGR888))
        return true;
    destination = QImage(source.size(), QImage::Format_BGR888);
    return !destination.isNull();
}

TMaskRows MaskRows(QImage &mask)
{
    if (mask.isNull() || mask.format() != QImage::Format_Grayscale8)
        return {};
    quint8 *bits = mask.bits();
    return {bits, mask.bytesPerLine(), mask.width(), mask.height()};
}

TPictureRows DibRows(quint8 *bits, int width, int height, bool topDown)
{
    if (!bits || width <= 0 || height <= 0)
        return {};
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    if (topDown)
        return {bits, stride, width, height};
    return {bits + (height - 1) * stride, -stride, width, height};
}

bool DeinterlacePicture(const TConstPictureRows &source, const TPictureRows &destination,
                        const TMaskRows &combMask, const TMaskRows &keptMask)
{
    const int width = source.width, height = source.height;
    if (!source.top || width <= 0 || height <= 0 || !destination.top || !combMask.top || !keptMask.top
        || !SameSize(destination, width, height) || combMask.width != width || combMask.height != height
        || keptMask.width != width || keptMask.height != height)
        return false;

    const size_t rowBytes = size_t(width) * 3;
    const bool inPlace = destination.top == source.top && destination.stride == source.stride;
    if (!inPlace) {
        for (int y = 0; y < height; ++y)
            std::memcpy(destination.row(y), source.row(y), rowBytes);
    }

    // Row by row: a row's measure reads only that row and its even
    // neighbours, which are never rewritten, so repairing each row as soon as
    // it is measured gives the same picture as measuring the whole picture
    // first, and keeps the in-place case right.
    for (int y = 1; y < height - 1; y += 2) {
        const quint8 *above = source.row(y - 1);
        const quint8 *below = source.row(y + 1);
        quint8 *comb = combMask.row(y);
        quint8 *kept = keptMask.row(y);
        DetectRow(above, source.row(y), below, comb, width);
        KeepRow(comb, kept, width);
        RepairRow(above, below, kept, destination.row(y), width);
    }
    return true;
}

bool DeinterlacePicture(const QImage &source, QImage &destination, QImage &combMask, QImage &keptMask)
{
    const TConstPictureRows src = ConstPictureRows(source);
    if (!src.top || combMask.size() != source.size() || keptMask.size() != source.size()
        || combMask.format() != QImage::Format_Grayscale8 || keptMask.format() != QImage::Format_Grayscale8
        || !MatchDestination(source, destination))
        return false;
    // Writable views last: they may detach a mask or a destination that
    // shares its bytes, after which the source view must still be valid.
    const TPictureRows dst = PictureRows(destination);
    const TMaskRows comb = MaskRows(combMask);
    const TMaskRows kept = MaskRows(keptMask);
    return DeinterlacePicture(&destination == &source ? TConstPictureRows(dst) : src, dst, comb, kept);
}
