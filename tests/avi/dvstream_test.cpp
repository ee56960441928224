// The format of a stream of DV frames, decided from its first frames.

#include "avi/dvstream.h"

#include "avitestfiles.h"
#include "dv/dvcodes.h"
#include "support/dvdamage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace avitest;

namespace {

constexpr quint32 kFiftyFields = 1u << 21;

std::vector<QByteArray> Frames(TAviDvSystem system, int count)
{
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(MakeDvFrame(system, quint32(i)));
    return frames;
}

// One damaged pack in the first frame decides nothing: the packs come from
// the first frames that agree, the standard from the frames' size.
TEST(DvStreamFormat, FirstFramesThatAgreeDecide)
{
    struct TCase
    {
        const char *name;
        TAviDvSystem system;
        std::function<void(std::vector<QByteArray> &)> damage;
        size_t frame; // the frame whose packs decide
    };
    const TCase cases[] = {
        {"whole PAL", TAviDvSystem::Pal, [](auto &) {}, 0},
        {"whole NTSC", TAviDvSystem::Ntsc, [](auto &) {}, 0},
        {"VAUX of frame 0", TAviDvSystem::Pal, [](auto &f) { f[0] = WithoutFiftyFieldsFlag(f[0]); }, 1},
        {"AAUX of frame 0", TAviDvSystem::Pal, [](auto &f) { f[0] = WithAudioAt32k(f[0]); }, 1},
        {"AAUX of frames 0 and 2", TAviDvSystem::Pal, [](auto &f) { f[0] = WithAudioAt32k(f[0]); f[2] = WithAudioAt32k(f[2]); }, 3},
        {"frame 0 cut short", TAviDvSystem::Ntsc, [](auto &f) { f[0].chop(1000); }, 1},
        {"every VAUX", TAviDvSystem::Pal, [](auto &f) { for (QByteArray &x : f) x = WithoutFiftyFieldsFlag(x); }, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> frames = Frames(c.system, 8);
        c.damage(frames);
        const std::optional<TDvStreamFormat> format = DvFormatOfFrames(frames);
        ASSERT_TRUE(format.has_value());
        const bool pal = c.system == TAviDvSystem::Pal;
        EXPECT_EQ(format->frame, c.frame);
        EXPECT_EQ(format->frameBytes, frames[c.frame]);
        EXPECT_EQ(format->pal, pal);
        EXPECT_EQ(format->frameTime(), pal ? 400000 : 333667);
        // The 50/60 flag of the VAUX word follows the frames' size.
        EXPECT_EQ((format->info.vauxSrc & kFiftyFields) != 0, pal);
        EXPECT_TRUE(format->audio.pairs[0].present);
        EXPECT_EQ(format->audio.pairs[0].rate, 48000);
    }
}

// Without a run of frames that agree, the facts most frames share; none
// without a DV frame.
TEST(DvStreamFormat, MostFramesDecideWithoutARunAndNoFrameGivesNone)
{
    std::vector<QByteArray> frames = Frames(TAviDvSystem::Pal, 5);
    frames[0] = WithAudioAt32k(frames[0]);
    frames[3] = WithAudioAt32k(frames[3]);
    const std::optional<TDvStreamFormat> format = DvFormatOfFrames(frames);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->frame, 1u) << "48 kHz in frames 1, 2 and 4";
    EXPECT_EQ(format->audio.pairs[0].rate, 48000);
    EXPECT_FALSE(DvFormatOfFrames({}).has_value());
    EXPECT_FALSE(DvFormatOfFrames({QByteArray(1000, '\0'), QByteArray(144000, '\0')}).has_value());
}

} // namespace
