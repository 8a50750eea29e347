#pragma once
// Finds and loads one of the service's modules (the D-Bus bridge, the web
// server): beside the service's executable (a build folder), then where
// installing puts it relative to the executable (see InstallLayout), so an
// installed tree works from any prefix. Only those absolute paths are tried:
// no search path, no environment variable. The module hands out one table
// that starts with a ModuleStamp; the service and its modules are built
// together, and the table's number and the version must agree before use.

#include <string>
#include <vector>

namespace zimsvc {

// The first member of every module's table.
struct ModuleStamp {
    int abi;              // the table's shape, bumped whenever it changes
    const char* version;  // the project version the module was built from
};

struct ModuleKind {
    const char* fileName;  // e.g. "zim-media-service-dbus.so"
    const char* entry;     // the extern "C" function that hands out the table
    int abi;               // the table's number this service was built with
    const char* what;      // for the messages, e.g. "the D-Bus bridge"
};

class ModuleLoader {
public:
    // Where a module is looked for, in order.
    static std::vector<std::string> candidates(const char* fileName);
    // The module's table, kept mapped for the process's life (what it makes
    // may live until the service ends); null with `why` set (one line, naming
    // the paths tried) when it cannot be had. Never throws.
    template <class Table> static const Table* load(const ModuleKind& kind, std::string& why)
    {
        return static_cast<const Table*>(loadStamped(kind, why));
    }

private:
    // The table as its stamp (its first member, so the same address).
    static const void* loadStamped(const ModuleKind& kind, std::string& why);
};

}  // namespace zimsvc
