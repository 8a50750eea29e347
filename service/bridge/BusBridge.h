#pragma once
// What the service reaches on the D-Bus session bus lives in a module of its
// own (zim-media-service-dbus.so), loaded only when the service wants the bus,
// so that a service driving the simulated player needs no D-Bus library. The
// module hands out one table; the service and the module are built together,
// and the table's number and the version must agree before it is used.

#include <string>

#include "service/approval/OwnerNotifier.h"
#include "service/base/ModuleLoader.h"
#include "service/players/Player.h"

namespace zimsvc {

// Bumped whenever Player or this table changes shape.
constexpr int BUS_BRIDGE_ABI = 2;

struct BusBridge {
    ModuleStamp stamp;  // BUS_BRIDGE_ABI and the version (see ModuleLoader)
    // The PC's players over MPRIS (see MprisPlayer): owned by the caller, deleted
    // through Player*. Null when the bus cannot be reached, with `why` set.
    // `busAddress` empty: the user's session bus; `pinned` empty: any player.
    Player* (*createMprisPlayer)(const char* busAddress, const char* pinned, std::string* why);
    // The owner's question as a desktop notification (see DesktopNotifier):
    // owned by the caller; null when the bus cannot be reached, with `why` set.
    OwnerNotifier* (*createDesktopNotifier)(const char* busAddress, std::string* why);
};

}  // namespace zimsvc

// The module's one entry, looked up by this name.
#define ZIM_BUS_BRIDGE_ENTRY "zimBusBridge"
// It hands out the table by its stamp, the one type every module entry has.
extern "C" const zimsvc::ModuleStamp* zimBusBridge();
