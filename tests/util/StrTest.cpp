/*
 * Checks character search in bStr and how a bStr is built from narrow bytes, a null pointer and a
 * platform string.
 */
#include <gtest/gtest.h>

#include "util/bStr.h"

namespace {

TEST(Str, FindChar)
{
    bStr s("a;b;\xE9;");
    const struct {
        char c;
        int start;
        int index;
    } rows[] = {
        {'a', 0, 0},                                                // the first character
        {';', 0, 1},    {';', 2, 3},   {';', 6, -1}, {'z', 0, -1},  // absent
        {'\xE9', 0, 4},                                             // a byte above 0x7F is its Latin-1 character
        {'a', -1, -1},  {'a', 99, -1},                              // start outside the text
    };
    for (const auto& r : rows) EXPECT_EQ(s.findChar(r.c, r.start), r.index) << r.c << " " << r.start;
}

TEST(Str, Constructors)
{
    EXPECT_EQ(bStr("caf\xE9").GetLength(), 4);
    EXPECT_EQ(bStr("caf\xE9")[3], u'\u00E9');
    EXPECT_TRUE(bStr(static_cast<const char*>(nullptr)).IsEmpty());
    // The euro sign lies above U+00FF, so no single Latin-1 byte gives it; finding y at index 2
    // shows that it counts as one character.
    Osp::Base::String platform(u"x\u20ACy");
    EXPECT_EQ(bStr(platform), platform);
    EXPECT_EQ(bStr(platform).findChar('y', 0), 2);
}

}  // namespace
