/*
 * Settles one MAC text for the remote and keeps it over restarts: the text randomMac formats is
 * what isMacText accepts again at the next start, so both must keep to one form.
 */
#include "remote/DeviceIdentity.h"

#include <cstdio>

#include "app/bApp.h"

using Osp::Base::String;

bool DeviceIdentity::isMacText(const String& text)
{
    if (text.GetLength() != 17) return false;
    for (int i = 0; i < 17; ++i) {
        const char16_t c = text[i];
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        // Every third place (2, 5, 8, 11, 14) must be a colon and the rest hex digits of either
        // case.
        if (i % 3 == 2 ? c != u':' : !hex) return false;
    }
    return true;
}

String DeviceIdentity::randomMac(uint64_t bits)
{
    unsigned b[6];
    for (unsigned& v : b) {
        v = static_cast<unsigned>(bits & 0xFF);
        bits >>= 8;
    }
    // A first byte of 0xff becomes 0xfe: both low bits are cleared, then the local one is set.
    b[0] = (b[0] & 0xFCu) | 0x02u;  // locally administered, not a group address
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return String(text);
}

String DeviceIdentity::macText(bApp* app, const String& deviceMac, const std::function<uint64_t()>& random)
{
    if (!deviceMac.IsEmpty()) return deviceMac;
    const String key(SETTING_MAC);
    if (app) {
        const String kept = app->regGetS(key, String());
        // A missing or malformed entry falls through and is overwritten below.
        if (isMacText(kept)) return kept;
    }
    const String made = randomMac(random());
    if (app) {
        app->regSetS(key, made);
        app->updateRegistry();  // kept even if this run ends without a clean quit
        app->log(String("no device MAC: this remote names itself ") + made);
    }
    return made;
}
