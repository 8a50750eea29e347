// The entry of the D-Bus bridge module: everything here links sdbus-c++, and
// nothing outside the module does.

#include <memory>

#include "service/bridge/BusBridge.h"
#include "service/bus/DesktopNotifier.h"
#include "service/bus/MprisPlayer.h"

#ifndef ZIM_VERSION
// The loading side compares this text with its own, so both have to be built with the same
// definition.
#define ZIM_VERSION "unknown"
#endif

namespace {

zimsvc::Player* createMprisPlayer(const char* busAddress, const char* pinned, std::string* why)
{
    // Null arguments become empty strings here, since a std::string cannot be built from a null
    // pointer.
    auto player = std::make_unique<zimsvc::MprisPlayer>(
        zimsvc::MprisPlayer::Options{busAddress ? busAddress : "", pinned ? pinned : ""});
    // Until release() the unique_ptr owns the player, so a failed one is destroyed on return; its
    // error text is therefore copied out first.
    if (!player->ok()) {
        if (why) *why = player->error();
        return nullptr;
    }
    return player.release();
}

zimsvc::OwnerNotifier* createDesktopNotifier(const char* busAddress, std::string* why)
{
    auto notifier =
        std::make_unique<zimsvc::DesktopNotifier>(zimsvc::DesktopNotifier::Options{busAddress ? busAddress : ""});
    if (!notifier->ok()) {
        if (why) *why = notifier->error();
        return nullptr;
    }
    return notifier.release();
}

// The stamp has to stay the first member, so that its address is also the table's and the receiver
// can cast back to it.
const zimsvc::BusBridge BRIDGE = {{zimsvc::BUS_BRIDGE_ABI, ZIM_VERSION}, createMprisPlayer, createDesktopNotifier};

}  // namespace

// Default visibility and C linkage let dlsym() find the plain name even when the module is built
// with hidden symbols.
extern "C" __attribute__((visibility("default"))) const zimsvc::ModuleStamp* zimBusBridge() { return &BRIDGE.stamp; }
