// The checks every web request goes through, without sockets.

#include <gtest/gtest.h>

#include <string>

#include "service/web/WebRules.h"

using namespace zimsvc;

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
    const std::string cookie = WebRules::setCookie(a);
    for (const char* part : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
}

TEST(WebRules, OnlyThePlayersCommandsPass)
{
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

TEST(RequestRate, BurstThenRefillPerHost)
{
    RequestRate rate(10, 3);
    const uint32_t a = 0x0a000001, b = 0x0a000002;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow(a, 0)) << i;
    EXPECT_FALSE(rate.allow(a, 0));
    EXPECT_TRUE(rate.allow(b, 0)) << "another host has its own bucket";
    EXPECT_FALSE(rate.allow(a, 50));
    EXPECT_TRUE(rate.allow(a, 100)) << "a tenth of a second refills one";
    EXPECT_FALSE(rate.allow(a, 100));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow(a, 10'000)) << "never more than the burst";
    EXPECT_FALSE(rate.allow(a, 10'000));
}

TEST(RequestRate, ManyHostsStayBounded)
{
    RequestRate rate(1, 1);
    for (uint32_t h = 0; h < RequestRate::HOSTS * 2; ++h) EXPECT_TRUE(rate.allow(h, h));
    EXPECT_FALSE(rate.allow(RequestRate::HOSTS * 2 - 1, RequestRate::HOSTS * 2)) << "the newest is still known";
}
