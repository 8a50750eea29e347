/*
 * Decides on the text of a request alone: whether its origin and host fit, which token its cookie
 * holds and whether its line is a command for the page. The functions keep no state, so threads
 * can call them without a lock. Anything malformed gives false or an empty string, never an
 * exception for the caller to handle.
 */
#include "service/web/WebRules.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>

#include "service/Protocol.h"
#include "service/base/Utf8.h"

namespace zimsvc { namespace WebRules {

bool sameOrigin(const std::string& origin, const std::string& host)
{
    return !host.empty() && origin == "http://" + host;
}

bool parseAddress(const std::string& text, uint32_t& address)
{
    if (text.empty() || text.size() > 15) return false;
    uint32_t out = 0;
    int parts = 0;
    size_t at = 0;
    while (parts < 4) {
        size_t end = at;
        while (end < text.size() && end - at < 4 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // The scan takes up to four digits so that "1234" is seen as too long here. "0" passes,
        // but "01" does not, as some readers take a leading zero for octal.
        if (end == at || end - at > 3 || (end - at > 1 && text[at] == '0')) return false;
        const int n = std::stoi(text.substr(at, end - at));
        if (n > 255) return false;
        out = (out << 8) | static_cast<uint32_t>(n);
        ++parts;
        if (parts == 4) {
            if (end != text.size()) return false;
            break;
        }
        if (end >= text.size() || text[end] != '.') return false;
        at = end + 1;
    }
    address = out;
    return true;
}

bool allowedHost(const std::string& host, uint16_t port, const std::vector<uint32_t>& ownAddresses,
                 const std::vector<std::string>& names)
{
    std::string name = host;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = name.substr(colon + 1);
        // At most five digits keep stoul in range. For port 8080, "pc:8080" passes, while
        // "pc:08080" and "pc:" do not.
        if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoul(digits) != port)
            return false;
        name.erase(colon);
    }
    // "localhost." is the fully qualified form of "localhost", so one closing dot is dropped
    // before comparing.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || name.size() > 253) return false;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    uint32_t address = 0;
    // A numeric host is settled here and is not looked up among `names`.
    if (parseAddress(name, address))
        return (address >> 24) == 127 ||
               std::find(ownAddresses.begin(), ownAddresses.end(), address) != ownAddresses.end();
    if (name == "localhost") return true;
    // `name` is in lower case already, so only the listed name needs folding.
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        if (n.size() != name.size()) return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(n[i])) != name[i]) return false;
        return true;
    });
}

std::string tokenFrom(const std::string& cookieHeader)
{
    // The "=" belongs to the comparison, so a cookie whose name merely starts the same is passed
    // over.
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
            // The first cookie of this name decides; if it is malformed, a later one is not tried.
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
    // Fewer bytes than asked for count as failure. Each byte gives two digits (0xa7 becomes "a7"),
    // so 16 bytes make the 32 that `usableToken` wants.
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
    if (line.empty() || line.size() > MAX_COMMAND) return false;
    // Unsigned, so that bytes from 0x80 up are not negative and mistaken for control characters.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return false;
    std::string word, arg;
    splitCommand(line, word, arg);
    // The player's commands only: the session words are the service's own business.
    const MediaWords::Word* known = MediaWords::find(word);
    return known && known->fromPage;
}

std::string reportToUtf8Line(const std::string& bytes)
{
    std::string out = utf8::fromWire(bytes);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';  // one report is one line of the stream
    return out;
}

}}  // namespace zimsvc::WebRules
