/*
 * Formats a printf-style message and writes it to standard error with its kind and the device
 * clock's time, or returns early when the profile has logging off.
 */
#include "platform/device/DatagramLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"

namespace Osp { namespace Device {

bool datagramLogOn() { return profile().logDatagrams; }

void logDatagramEvent(const char* kind, const char* format, ...)
{
    if (!datagramLogOn()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the pass that writes the text needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string what(length > 0 ? static_cast<size_t>(length) : 0u, '\0');
    if (length > 0) std::vsnprintf(what.data(), what.size() + 1, format, again);
    va_end(again);
    // One write per line, so lines of several threads never interleave.
    std::fprintf(stderr, "[%s] %lld ms %s\n", kind, clock().nowMs(), what.c_str());
}

}}  // namespace Osp::Device
