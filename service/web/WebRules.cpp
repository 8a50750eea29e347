#include "service/web/WebRules.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>

#include "service/Protocol.h"
#include "service/Utf8.h"

namespace zimsvc {

namespace WebRules {

bool sameOrigin(const std::string& origin, const std::string& host)
{
    return !host.empty() && origin == "http://" + host;
}

std::string tokenFrom(const std::string& cookieHeader)
{
    const std::string name = std::string(COOKIE) + "=";
    size_t at = 0;
    while (at < cookieHeader.size()) {
        size_t end = cookieHeader.find(';', at);
        if (end == std::string::npos) end = cookieHeader.size();
        std::string part = cookieHeader.substr(at, end - at);
        size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos) part.erase(0, first);
        if (part.compare(0, name.size(), name) == 0) {
            std::string token = part.substr(name.size());
            while (!token.empty() && token.back() == ' ') token.pop_back();
            return usableToken(token) ? token : std::string();
        }
        at = end + 1;
    }
    return {};
}

bool usableToken(const std::string& token)
{
    return token.size() == 32 && std::all_of(token.begin(), token.end(),
                                             [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string newToken()
{
    unsigned char bits[16];
    if (getrandom(bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return {};
    static const char HEX[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bits) {
        token += HEX[b >> 4];
        token += HEX[b & 15];
    }
    return token;
}

std::string setCookie(const std::string& token)
{
    // Ten years: the owner's approval is meant to last, as a phone's does.
    return std::string(COOKIE) + "=" + token + "; Path=/; Max-Age=315360000; HttpOnly; SameSite=Strict";
}

bool pageCommand(const std::string& line)
{
    static const char* const WORDS[] = {"media.play",       "media.prev",       "media.next",       "media.add_pos",
                                        "media.set_pos",    "media.set_volume", "media.add_volume", "media.set_shuffle",
                                        "media.set_repeat", "media.set_track"};
    if (line.empty() || line.size() > MAX_COMMAND) return false;
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return false;
    std::string word, arg;
    splitCommand(line, word, arg);
    return std::any_of(std::begin(WORDS), std::end(WORDS), [&](const char* w) { return word == w; });
}

std::string reportToUtf8Line(const std::string& bytes)
{
    std::string out = Utf8::fromWire(bytes);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';  // one report is one line of the stream
    return out;
}

std::string addressText(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

}  // namespace WebRules

bool RequestRate::allow(uint32_t host, long long nowMs)
{
    auto it = std::find_if(m_buckets.begin(), m_buckets.end(), [&](const Bucket& b) { return b.host == host; });
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= HOSTS) {
            auto oldest = std::min_element(m_buckets.begin(), m_buckets.end(),
                                           [](const Bucket& a, const Bucket& b) { return a.atMs < b.atMs; });
            m_buckets.erase(oldest);
        }
        m_buckets.push_back({host, m_burst, nowMs});
        it = m_buckets.end() - 1;
    }
    double refill = static_cast<double>(nowMs - it->atMs) / 1000.0 * m_perSecond;
    it->tokens = std::min(m_burst, it->tokens + std::max(0.0, refill));
    it->atMs = nowMs;
    if (it->tokens < 1.0) return false;
    it->tokens -= 1.0;
    return true;
}

}  // namespace zimsvc
