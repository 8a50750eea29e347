// Arbitrary bytes as a phone's name and MAC text, made into what the owner
// reads: the log's words and the desktop notification's body (markup). The
// text is always well-formed UTF-8 with no control (C0, DEL, C1) or
// bidirectional character, no unescaped quote, and the body has no '<' or
// '>' and no '&' that does not start an entity of ours.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/approval/ApprovalStore.h"
#include "service/base/DisplayText.h"
#include "service/base/Utf8.h"
#include "service/bus/DesktopNotifier.h"

using namespace zimsvc;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void checkShown(const std::string& text)
{
    check(utf8::valid(text));
    for (size_t at = 0; at < text.size();) {
        const char32_t cp = utf8::next(text, at);
        check(!(cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)));
        check(!((cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200e || cp == 0x200f ||
                cp == 0x061c || cp == 0x2028 || cp == 0x2029));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string safe = DisplayText::safe(bytes);
    checkShown(safe);
    for (size_t i = 0; i < safe.size(); ++i) {
        if (safe[i] != '"') continue;
        // A quote is always escaped: an odd number of backslashes before it.
        size_t backslashes = 0;
        while (backslashes < i && safe[i - 1 - backslashes] == '\\') ++backslashes;
        check(backslashes % 2 == 1);
    }

    Client c;
    c.kind = ApprovalStore::KIND_PHONE;
    const size_t colon = bytes.find(':');
    c.name = ApprovalStore::cleanName(bytes.substr(0, colon));
    c.id = colon == std::string::npos ? "m" : bytes.substr(colon + 1, 64);
    c.address = 0x0a000002;
    const std::string body = DesktopNotifier::bodyFor(c);
    checkShown(body);
    check(body.find('<') == std::string::npos && body.find('>') == std::string::npos);
    for (size_t at = body.find('&'); at != std::string::npos; at = body.find('&', at + 1))
        check(body.compare(at, 5, "&amp;") == 0 || body.compare(at, 4, "&lt;") == 0 ||
              body.compare(at, 4, "&gt;") == 0);
    return 0;
}
