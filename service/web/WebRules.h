#pragma once
// What the web server asks of every request, without sockets: the page's own
// origin, the token cookie, the commands a page may send, and a per-host rate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zimsvc {

namespace WebRules {

constexpr const char* COOKIE = "zim_browser";
constexpr size_t MAX_COMMAND = 256;  // the phone's own message buffer
constexpr size_t MAX_BODY = 1024;

// A request from the page itself: an Origin header naming the scheme and the
// Host the request went to. A request without Origin is not from the page
// when it changes something (browsers always send it then).
bool sameOrigin(const std::string& origin, const std::string& host);
// The token in a Cookie header; empty when there is none or it is malformed.
std::string tokenFrom(const std::string& cookieHeader);
// 32 hex digits, as made by newToken.
bool usableToken(const std::string& token);
// 128 random bits from the kernel as 32 hex digits; empty when none could be had.
std::string newToken();
// The header that keeps the token: out of scripts' reach, never sent along
// with a request another site's page starts.
std::string setCookie(const std::string& token);
// A player command the phone sends, well formed and not too long.
bool pageCommand(const std::string& line);
// A report's bytes as UTF-8 on one line. Players' own texts (MPRIS) reach the
// wire as UTF-8 and stay so; disallowed sequences become U+FFFD and bytes of
// no UTF-8 shape are read one byte per character (ISO-8859-1), by Utf8::fromWire.
std::string reportToUtf8Line(const std::string& bytes);
// "192.168.1.20" from an address in host byte order.
std::string addressText(uint32_t address);

}  // namespace WebRules

// Requests per host: a bucket of `burst` that refills at `perSecond`, for a
// bounded number of hosts (the longest unheard is forgotten first).
class RequestRate {
public:
    RequestRate(double perSecond, double burst) : m_perSecond(perSecond), m_burst(burst) {}
    bool allow(uint32_t host, long long nowMs);

    static constexpr size_t HOSTS = 256;

private:
    struct Bucket {
        uint32_t host;
        double tokens;
        long long atMs;
    };
    double m_perSecond;
    double m_burst;
    std::vector<Bucket> m_buckets;
};

}  // namespace zimsvc
