// The service's one strict UTF-8 reader and the text it shows the owner of
// what strangers sent: nothing in a name or a MAC text can pass for another
// character, reorder the line it is in, or end the quotes it is shown in.

#include <gtest/gtest.h>

#include <string>

#include "service/base/DisplayText.h"
#include "service/base/Utf8.h"

using namespace zimsvc;

namespace {

// U+FFFD in UTF-8. The first table pins how received bytes are read, the second how such text is
// then shown. In both, a disallowed sequence collapses into one of these characters, not one for
// each byte.
const std::string FFFD = "\xef\xbf\xbd";

TEST(Utf8, DisallowedFormsBecomeTheReplacementCharacter)
{
    // The valid field judges the bytes as they came, not the reading. In the last row E2 82 lacks
    // its third byte, so each byte is read alone as ISO-8859-1: E2 becomes C3 A2 and 82 becomes C2
    // 82.
    struct Case {
        const char* what;
        std::string bytes;
        std::string read;
        bool valid;
    } cases[] = {
        {"ASCII", "abc", "abc", true},
        {"two, three and four bytes", "\xc3\xb6\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xb6\xe2\x82\xac\xf0\x9f\x8e\xb5",
         true},
        {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", true},
        {"overlong two bytes", "\xc0\xaf", FFFD, false},
        {"overlong three bytes", "\xe0\x80\xaf", FFFD, false},
        {"overlong four bytes", "\xf0\x80\x80\xaf", FFFD, false},
        {"a surrogate", "\xed\xa0\x80", FFFD, false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", FFFD, false},
        {"a five-byte lead's shape", "\xf7\xbf\xbf\xbf", FFFD, false},
        {"a byte of no UTF-8 shape is ISO-8859-1", "Bj\xf6rk", "Bj\xc3\xb6rk", false},
        {"cut short", "a\xe2\x82", "a\xc3\xa2\xc2\x82", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::fromWire(c.bytes), c.read) << c.what;
        EXPECT_EQ(utf8::valid(c.bytes), c.valid) << c.what;
        // Holds for the invalid rows too: whatever comes in, the reading is valid UTF-8.
        EXPECT_TRUE(utf8::valid(utf8::fromWire(c.bytes))) << c.what;
    }
}

TEST(DisplayText, ControlsBidiAndQuotesAreWrittenOut)
{
    // Some literals are split because a hex escape takes every hex digit after it: unsplit, \x9b
    // would swallow the 31. Backslashes in the input come out doubled, so a sender's own backslash
    // cannot pass for an escape written here.
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"UTF-8 stays UTF-8", "T\xc3\xa9l\xc3\xa9phone", "T\xc3\xa9l\xc3\xa9phone"},
        {"C0 and DEL", "a\x1b[2Jb\x7f", "a\\x1B[2Jb\\x7F"},
        {"C1 as UTF-8",
         "a\xc2\x9b"
         "31m",
         "a\\x9B31m"},
        {"C1 as a single byte", "a\x9b", "a\\x9B"},
        {"right-to-left override", "evil\xe2\x80\xaegnp.exe", "evil\\u{202E}gnp.exe"},
        {"isolates and marks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
         "\\u{2066}x\\u{2069}\\u{200F}\\u{061C}"},
        {"a line separator",
         "a\xe2\x80\xa8"
         "b",
         "a\\u{2028}b"},
        {"quotes cannot be ended", "x\" approve \"y\\", "x\\\" approve \\\"y\\\\"},
        {"an overlong quote is no quote", "\xc0\xa2", FFFD},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayText::safe(c.bytes), c.shown) << c.what;
    // The ampersand of a freshly written entity is not escaped again, which would give &amp;lt;
    // for the first bracket.
    EXPECT_EQ(DisplayText::markup("<b>a & b</b>"), "&lt;b&gt;a &amp; b&lt;/b&gt;");
}

}  // namespace
