#include <gtest/gtest.h>

#include "graphics/ColorBlend.h"

namespace {

struct MergeCase {
    unsigned long bottom, top, expected;
};

TEST(BlendTest, MergeColorOverColor)
{
    const MergeCase cases[] = {
        {0xFF0000FF, 0x80FF0000, 0xFF7F007E},  // half red over opaque blue
        {0xFF123456, 0x00123456, 0xFF123456},  // transparent top: bottom unchanged
        {0x00ABCDEF, 0x40102030, 0x40102030},  // transparent bottom: top unchanged
        {0x80FFFFFF, 0xFF010203, 0xFF010203},  // opaque top wins
        {0x80FFFFFF, 0x80000000, 0xC0545454},  // half over half: alpha 192, k 170
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(MergeColorOverColor_old(c.bottom, c.top), c.expected) << std::hex << c.bottom << " " << c.top;
}

struct MixCase {
    float fx, fy;
    unsigned long expected;
};

TEST(BlendTest, ColorMixWeightsAllFourChannels)
{
    const unsigned long c1 = 0x40404040, c2 = 0x80808080, c3 = 0xC0C0C0C0, c4 = 0x00000000;
    const MixCase cases[] = {
        {0.0f, 0.0f, c1},          // exactly the top-left corner
        {0.5f, 0.5f, 0x60606060},  // weights 64 each: (0x40 + 0x80 + 0xC0 + 0) / 4
        {2.0f, -1.0f, c2},         // clamped to the top-right corner
        {1.0f, 1.0f, c4},
    };
    for (const MixCase& c : cases) EXPECT_EQ(colorMix(c1, c2, c3, c4, c.fx, c.fy), c.expected) << c.fx << "," << c.fy;
    // Truncated weights sum to 253 at a third: white comes out slightly darker.
    EXPECT_EQ(colorMix(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1.0f / 3, 1.0f / 3), 0xFCFCFCFCul);
}

}  // namespace
