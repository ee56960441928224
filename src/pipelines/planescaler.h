#pragma once

// Resamples 8-bit picture planes with a cubic filter: Keys' cubic with
// a = -0.6 (libswscale's bicubic), widened by the ratio when a plane shrinks
// so that it also smooths. Sample positions are centred: output sample i of
// n covers the source from i * m / n to (i + 1) * m / n, so every plane of a
// picture (luma and each subsampled chroma plane) keeps its place.
//
// The filters are made once per size and kept while the sizes stay; a
// picture then allocates nothing. Both directions run as column filters over
// whole rows, sixteen samples at a time where the processor has AVX2, the
// sums kept to 1/64 of a level: a change of width filters the transposed
// plane, or the rows' even and odd samples when the width halves. Use each
// instance from one thread at a time.

#include <QtGlobal>

#include <cstdint>
#include <vector>

class TPlaneScaler
{
public:
    // One plane, srcWidth x srcHeight at src, into dstWidth x dstHeight at
    // dst; strides are the bytes from one row to the next.
    void scale(const quint8 *src, qsizetype srcStride, int srcWidth, int srcHeight, quint8 *dst, qsizetype dstStride,
               int dstWidth, int dstHeight);

private:
    // For each output sample: the first source sample and the weights of its
    // taps (14-bit fixed point summing to 16384), edges folded inwards.
    struct TFilter
    {
        int from = 0;
        int to = 0;
        int taps = 0;
        std::vector<int> first;
        std::vector<std::int16_t> weights; // taps per output sample
    };
    static void makeFilter(TFilter &filter, int from, int to);
    // The rows of a plane halved in width by m_columns, without transposing.
    void halveRows(const quint8 *src, qsizetype srcStride, int rows, quint8 *dst, qsizetype dstStride);

    TFilter m_rows;
    TFilter m_columns;
    std::vector<quint8> m_transposed;
    std::vector<quint8> m_filtered;
    std::vector<quint8> m_between;
    std::vector<quint8> m_padded;
    std::vector<std::int16_t> m_even, m_odd; // a row's even and odd samples, times 128
};
