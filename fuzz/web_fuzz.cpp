// Arbitrary bytes through the rules every web request meets before anything
// else: the first byte picks the rule, the rest is the header or body text
// (an Origin and its Host are split at the first line feed). Each answer must
// hold what the server relies on: a token only of the cookie's own form and
// taken from it, a same origin only for exactly the page's own, an allowed
// Host only of the PC's own names at its port, a command only of the player's
// words and bounded, a stream line of well-formed UTF-8 without a line break.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "service/base/Ipv4.h"
#include "service/web/WebRules.h"

using namespace zimsvc;

namespace {

constexpr uint16_t PORT = 6680;
const std::vector<uint32_t> OWN = {0xc0a80105};  // 192.168.1.5
const std::vector<std::string> NAMES = {"media-pc.lan"};

bool wellFormedUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (extra == 9 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void checkHost(const std::string& host)
{
    if (!WebRules::allowedHost(host, PORT, OWN, NAMES)) return;
    std::string name = host;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        if (name.substr(colon + 1) != std::to_string(PORT)) zimfuzz::fail("allowed at another port: " + host);
        name.erase(colon);
    }
    if (!name.empty() && name.back() == '.') name.pop_back();
    name = lower(name);
    uint32_t a = 0;
    const bool address = WebRules::parseAddress(name, a);
    if (address && ipText(a) != name) zimfuzz::fail("an address read loosely: " + host);
    const bool ours = name == "localhost" || name == NAMES[0] || (address && ((a >> 24) == 127 || a == OWN[0]));
    if (!ours) zimfuzz::fail("a stranger's name allowed: " + host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: {
        const std::string token = WebRules::tokenFrom(text);
        if (!token.empty() && (!WebRules::usableToken(token) ||
                               text.find(std::string(WebRules::COOKIE) + "=" + token) == std::string::npos))
            zimfuzz::fail("a token not from the cookie: " + token);
        break;
    }
    case 1: {
        const size_t cut = text.find('\n');
        const std::string origin = text.substr(0, cut);
        const std::string host = cut == std::string::npos ? std::string() : text.substr(cut + 1);
        if (WebRules::sameOrigin(origin, host) && (host.empty() || origin != "http://" + host))
            zimfuzz::fail("another origin taken as the page's own");
        break;
    }
    case 2: checkHost(text); break;
    case 3:
        if (WebRules::pageCommand(text)) {
            if (text.size() > WebRules::MAX_COMMAND) zimfuzz::fail("an overlong command");
            if (text.rfind("media.", 0) != 0) zimfuzz::fail("not a media command: " + text);
            for (unsigned char c : text)
                if (c < 0x20 || c == 0x7f) zimfuzz::fail("a control character in a command");
        }
        break;
    default: {
        const std::string line = WebRules::reportToUtf8Line(text);
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            zimfuzz::fail("a stream line broken in two");
        if (!wellFormedUtf8(line)) zimfuzz::fail("a stream line that is not UTF-8");
        break;
    }
    }
    return 0;
}
