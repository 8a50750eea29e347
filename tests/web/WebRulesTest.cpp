// The checks every web request goes through, without sockets.

#include <gtest/gtest.h>

#include <string>

#include "service/web/WebRules.h"

using namespace zimsvc;

// Calls the WebRules functions directly with plain strings and numbers, so no server or player is
// needed. Most tests run a table of inputs with expected results, using EXPECT so that one wrong
// row does not hide the rest. Together they cover the origin, host and cookie of a request, the
// command line in its body, and the text sent back to the page.
TEST(WebRules, OriginMustBeThePageItself)
{
    struct Case {
        const char* origin;
        const char* host;
        bool same;
    } cases[] = {
        {"http://192.168.1.5:6680", "192.168.1.5:6680", true},
        {"http://192.168.1.5:6680", "192.168.1.5:6681", false},
        {"https://192.168.1.5:6680", "192.168.1.5:6680", false},
        {"http://evil.example", "192.168.1.5:6680", false},
        {"null", "192.168.1.5:6680", false},
        {"", "192.168.1.5:6680", false},
        {"http://", "", false},
        {"http://192.168.1.5:6680/", "192.168.1.5:6680", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRules::sameOrigin(c.origin, c.host), c.same) << c.origin << " " << c.host;
}

TEST(WebRules, TokenComesOnlyFromItsOwnWellFormedCookie)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    // An empty result means no token. The cookie's name must match whole, so "xzim_browser" does
    // not count although it ends in the right name. The value must be 32 lower-case hex digits:
    // substr(1) leaves 31, and the capitals fail as well.
    struct Case {
        std::string header;
        std::string token;
    } cases[] = {
        {"zim_browser=" + token, token},
        {"a=1; zim_browser=" + token + "; b=2", token},
        {"xzim_browser=" + token, ""},
        {"zim_browser=" + token.substr(1), ""},
        {"zim_browser=0123456789ABCDEF0123456789ABCDEF", ""},
        {"zim_browser=../../etc/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRules::tokenFrom(c.header), c.token) << c.header;
}

TEST(WebRules, NewTokensAreUsableAndDiffer)
{
    std::string a = WebRules::newToken(), b = WebRules::newToken();
    EXPECT_TRUE(WebRules::usableToken(a)) << a;
    EXPECT_NE(a, b);
    // HttpOnly keeps the token from scripts, SameSite=Strict keeps browsers from sending it with
    // requests that other sites start, and Path=/ makes it go along to the command and stream
    // addresses too.
    const std::string cookie = WebRules::setCookie(a);
    for (const char* part : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
}

TEST(WebRules, OnlyThePlayersCommandsPass)
{
    // A line must hold exactly one command, so a line feed inside it is refused. The row with a
    // zero byte passes its length, 10 + 1 + 1 = 12, because a string built from the bare literal
    // would end at the zero and become the valid "media.next".
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {"media.next", true},
        {"media.set_volume 42.50", true},
        {"media.set_track 3", true},
        {"media.init 127.0.0.1", false},  // sessions are the phones' business
        {"media.get_shortlist 14", false},
        {"media.close", false},
        {"media.next\nmedia.next", false},
        {std::string("media.next\0x", 12), false},
        {"media.set_volume " + std::string(300, '1'), false},
        {"", false},
        {"rm -rf /", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRules::pageCommand(c.line), c.ok) << c.line;
}

TEST(WebRules, ReportsBecomeOneLineOfUtf8)
{
    // Bytes that do not form UTF-8 are read as one character each: f6 is U+00F6 and becomes c3 b6,
    // and a lone c3 becomes c3 83. Sequences with the right form but a forbidden value become one
    // U+FFFD each: c0 af would be 2f, ed a0 80 is U+D800, and f4 90 80 80 is U+110000. Line breaks
    // turn into spaces, so a report cannot spread over two lines.
    struct Case {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"media.title Bj\xc3\xb6rk - J\xc3\xb3ga", "media.title Bj\xc3\xb6rk - J\xc3\xb3ga"},  // a player's UTF-8
        {"media.title Bj\xf6rk", "media.title Bj\xc3\xb6rk"},                                  // one byte per character
        {"media.title \xc3", "media.title \xc3\x83"},                                          // cut short: not UTF-8
        {"media.title \xc0\xaf", "media.title \xef\xbf\xbd"},  // an overlong '/' is no '/'
        {"media.title \xed\xa0\x80 \xf4\x90\x80\x80",
         "media.title \xef\xbf\xbd \xef\xbf\xbd"},  // surrogate, past U+10FFFF
        {"a\nb\rc", "a b c"},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRules::reportToUtf8Line(c.bytes), c.shown) << c.bytes;
}

TEST(WebRules, OnlyThePcsOwnNamesAreServed)
{
    // What a page whose name was pointed here (DNS rebinding) sends, and what the owner's own links send.
    const std::vector<uint32_t> own = {0xc0a80105};  // 192.168.1.5
    const std::vector<std::string> names = {"media-pc.lan"};
    struct Case {
        const char* host;
        bool allowed;
    } cases[] = {
        {"192.168.1.5:6680", true},
        {"192.168.1.5", true},
        {"localhost:6680", true},
        {"LocalHost.:6680", true},
        {"127.0.0.1:6680", true},
        {"127.9.8.7:6680", true},
        {"media-pc.lan:6680", true},
        {"MEDIA-PC.LAN.:6680", true},
        {"evil.example:6680", false},
        {"192.168.1.6:6680", false},
        {"192.168.1.5:6681", false},
        {"192.168.1.5:", false},
        {"192.168.1.5:06680x", false},
        {"127.0.0.1:06680", false},
        {"192.168.001.5:6680", false},
        {"3232235781:6680", false},
        {"127.0.0.1.evil.example:6680", false},
        {"localhost.evil.example:6680", false},
        {"media-pc.lan.evil:6680", false},
        {"[::1]:6680", false},
        {"", false},
        {":6680", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRules::allowedHost(c.host, 6680, own, names), c.allowed) << c.host;
}

TEST(WebRules, AddressesAreReadStrictly)
{
    uint32_t a = 0;
    EXPECT_TRUE(WebRules::parseAddress("10.0.0.255", a));
    // The first part lands in the highest byte: 10 is 0a and 255 is ff, giving 0a0000ff.
    EXPECT_EQ(a, 0x0a0000ffu);
    // A leading zero is refused because some readers take such a part as octal, which would make
    // 010 mean 8.
    for (const char* bad : {"10.0.0", "10.0.0.256", "10.0.0.1.", "010.0.0.1", "10..0.1", "1e1.0.0.1", " 10.0.0.1", ""})
        EXPECT_FALSE(WebRules::parseAddress(bad, a)) << bad;
}
