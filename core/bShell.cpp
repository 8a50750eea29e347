/*
 * Answers clock and screen queries from the platform's system classes, and routes traces and
 * warnings through two process-wide handler pointers, so a newly set handler sees only later
 * calls.
 */
#include "core/bShell.h"

#include <cstdio>

#include "platform/system/SystemInfo.h"
#include "platform/system/SystemTime.h"

namespace bShell {

namespace {

TraceHandler g_traceHandler = nullptr;
WarnHandler g_warnHandler = nullptr;

int systemInt(const char* key)
{
    int v = 0;
    if (Osp::Base::IsFailed(Osp::System::SystemInfo::GetValue(Osp::Base::String(key), v))) return 0;
    return v;
}

}  // namespace

// Passing an earlier reading gives the elapsed time: 5200 now minus 5000 is 200; passing 0 gives
// the raw count.
long long tickCount(long long since)
{
    long long ticks = 0;
    Osp::System::SystemTime::GetTicks(ticks);
    return ticks - since;
}

int screenWidth() { return systemInt("ScreenWidth"); }
int screenHeight() { return systemInt("ScreenHeight"); }

void setTraceHandler(TraceHandler handler) { g_traceHandler = handler; }

void trace(const Osp::Base::String& text, unsigned long result)
{
    if (g_traceHandler) g_traceHandler(text, result);
}

void setWarnHandler(WarnHandler handler) { g_warnHandler = handler; }

void warn(const Osp::Base::String& text)
{
    if (g_warnHandler) {
        g_warnHandler(text);
        // A handled warning stops here, keeping stderr free of it.
        return;
    }
    std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
    std::fflush(stderr);
}

}  // namespace bShell
