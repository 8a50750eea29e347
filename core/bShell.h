#pragma once
// What the lower framework (graphics, screen, util) needs from the
// application shell, without depending on it: the tick count, the screen size
// and a way into the trace history. The shell (bApp) installs its trace
// history here; until then, and in programs without one, traces go nowhere.

#include "platform/base/String.h"

namespace bShell {

// Milliseconds of the device clock minus since.
long long tickCount(long long since);

// The device's screen size in pixels; 0 when the query fails.
int screenWidth();
int screenHeight();

// Records text with a platform result in the trace history.
using TraceHandler = void (*)(const Osp::Base::String& text, unsigned long result);
void setTraceHandler(TraceHandler handler);  // null: traces go nowhere
void trace(const Osp::Base::String& text, unsigned long result);

// A warning for whoever runs the program (a skin line that cannot be used as
// written): one line on the debug output (stderr), where bApp::log writes,
// unless a handler takes warnings instead (a fuzzer keeps stderr for crashes).
void warn(const Osp::Base::String& text);
using WarnHandler = void (*)(const Osp::Base::String& text);
void setWarnHandler(WarnHandler handler);  // null: back to stderr

}  // namespace bShell
