// A module as the service's loader meets it, built once per way it can be
// wrong: a good stamp, a table of another shape, another version, no entry.

#include "service/base/ModuleLoader.h"

namespace {

#if defined(ZIM_STAMP_ABI)
const zimsvc::ModuleStamp STAMP{8, ZIM_VERSION};
#elif defined(ZIM_STAMP_VERSION)
const zimsvc::ModuleStamp STAMP{7, "0.0.0-another"};
#else
const zimsvc::ModuleStamp STAMP{7, ZIM_VERSION};
#endif

}  // namespace

#if !defined(ZIM_STAMP_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) const zimsvc::ModuleStamp* zimTestModule() { return &STAMP; }
#else
extern "C" __attribute__((visibility("default"))) const zimsvc::ModuleStamp* zimTestModuleUnderAnotherName()
{
    return &STAMP;
}
#endif
