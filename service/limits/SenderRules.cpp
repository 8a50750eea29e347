/*
 * Decides by source address who may talk to the service: the built-in local ranges first, then
 * those added by the user, each a masked base address.
 */
#include "service/limits/SenderRules.h"

#include <arpa/inet.h>

#include "service/base/Ipv4.h"
#include "service/base/StrictNumber.h"

namespace zimsvc {

namespace {

constexpr AddressRange LOCAL_RANGES[] = {
    {0x7f000000, 0xff000000},  // 127.0.0.0/8
    {0x0a000000, 0xff000000},  // 10.0.0.0/8
    {0xac100000, 0xfff00000},  // 172.16.0.0/12
    {0xc0a80000, 0xffff0000},  // 192.168.0.0/16
    {0xa9fe0000, 0xffff0000},  // 169.254.0.0/16
};

}  // namespace

bool parseRange(const std::string& text, AddressRange& range)
{
    size_t slash = text.find('/');
    int bits = 32;
    // Without a slash the 32 bits stay, so the range is a single address.
    if (slash != std::string::npos && (!parseInt(text.substr(slash + 1), bits) || bits < 0 || bits > 32)) return false;
    const std::optional<uint32_t> address = parseIp(text.substr(0, slash));
    if (!address) return false;
    // Shifted in 64 bits, so no set bit is pushed out of the word.
    range.mask = static_cast<uint32_t>(0xFFFFFFFFull << (32 - bits));
    range.base = *address & range.mask;
    return true;
}

// True when one of the top eight mask bits is missing: /7 is wider, /8 is not.
bool widerThanPrivate(const AddressRange& range) { return (range.mask & 0xff000000u) != 0xff000000u; }

bool SenderRules::allows(uint32_t address) const
{
    for (const AddressRange& r : LOCAL_RANGES)
        if (r.contains(address)) return true;
    for (const AddressRange& r : m_extra)
        if (r.contains(address)) return true;
    return false;
}

}  // namespace zimsvc
