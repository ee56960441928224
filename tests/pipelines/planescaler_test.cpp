#include "codectestsupport.h"

#include "pipelines/pictureconverter.h"
#include "pipelines/planescaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>

using namespace codectest;

namespace {

// A picture with what camcorder pictures hold: smooth gradients, fine detail
// and hard edges, in every plane.
TPicture Textured(int width, int height, AVPixelFormat format)
{
    TPicture p(width, height, format);
    FillPlanes(p, [&](int plane, int px, int py) {
        const double fx = double(px) / width, fy = double(py) / height;
        double v = 60 + 120 * fx * fy + 25 * std::sin(fx * 40 + plane) * std::cos(fy * 23);
        if (px > width / 2 && py > height / 3 && py < 2 * height / 3)
            v += 50; // a block with hard edges
        return std::clamp(std::lround(v), 16L, 235L);
    });
    return p;
}

// libswscale's bicubic conversion of the same picture.
TPicture Swscale(const TPicture &src, int width, int height, AVPixelFormat format)
{
    TPicture dst(width, height, format);
    SwsContext *c = sws_getContext(src.width(), src.height(), src.format(), width, height, format, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
    sws_scale(c, src.avFrame()->data, src.avFrame()->linesize, 0, src.height(), dst.avFrame()->data,
              dst.avFrame()->linesize);
    sws_freeContext(c);
    return dst;
}

} // namespace

// The conversions between the DV pictures of the two standards give what
// libswscale's bicubic scaling gives, within rounding and filter detail.
TEST(PlaneScaler, DvStandardsAsLibswscaleScalesThem)
{
    struct Case
    {
        int fromHeight;
        AVPixelFormat from;
        int toHeight;
        AVPixelFormat to;
    };
    for (const Case c : {Case{576, AV_PIX_FMT_YUV420P, 480, AV_PIX_FMT_YUV411P},
                         Case{480, AV_PIX_FMT_YUV411P, 576, AV_PIX_FMT_YUV420P}}) {
        SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.from) << " to " << av_get_pix_fmt_name(c.to));
        const TPicture source = Textured(720, c.fromHeight, c.from);
        TPicture ours(720, c.toHeight, c.to);
        TPictureConverter converter;
        ASSERT_TRUE(converter.convert(source, ours)) << converter.errorString().toStdString();
        EXPECT_GT(Psnr(ours, Swscale(source, 720, c.toHeight, c.to)), 50.0);
    }
}

// A flat plane stays flat at any size, edges included; sizes that are not
// multiples of the transposing blocks keep every sample.
TEST(PlaneScaler, FlatStaysFlatAtAnySize)
{
    TPlaneScaler scaler;
    for (const auto &[sw, sh, dw, dh] : std::vector<std::array<int, 4>>{
             {720, 576, 720, 480}, {360, 288, 180, 480}, {180, 480, 360, 288}, {37, 21, 5, 50}, {3, 2, 31, 17}, {16, 16, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
        std::vector<quint8> src(size_t(sw) * sh, 77), dst(size_t(dw) * dh, 0);
        scaler.scale(src.data(), sw, sw, sh, dst.data(), dw, dw, dh);
        for (const quint8 v : dst)
            ASSERT_EQ(v, 77);
    }
}

// Each output sample is the filter applied where it belongs: a ramp across
// the plane stays a ramp (the transposed horizontal pass puts every sample
// back in its place), and a plane kept at its size is copied.
TEST(PlaneScaler, SamplesKeepTheirPlace)
{
    TPlaneScaler scaler;
    const int sw = 200, sh = 37, dw = 100, dh = 45;
    std::vector<quint8> src(size_t(sw) * sh), dst(size_t(dw) * dh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            src[size_t(y) * sw + x] = quint8(x + 20);
    scaler.scale(src.data(), sw, sw, sh, dst.data(), dw, dw, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 2; x < dw - 2; ++x)
            ASSERT_NEAR(dst[size_t(y) * dw + x], (x + 0.5) * 2 - 0.5 + 20, 1.0) << x << "," << y;

    std::vector<quint8> same(src.size());
    scaler.scale(src.data(), sw, sw, sh, same.data(), sw, sw, sh);
    EXPECT_EQ(same, src);
}
