#pragma once
// The MAC text the remote names itself by when it opens a session. A device
// that reports none (a desktop PC) gets a random, locally administered one at
// first start, kept in the registry: every install is a phone of its own, so
// approving one desktop remote approves no other.

#include <cstdint>
#include <functional>

#include "platform/base/String.h"

class bApp;

class DeviceIdentity {
public:
    static constexpr const char* SETTING_MAC = "device-mac";

    // The device's own MAC text when it has one; else the registry's; else a
    // new random one, stored there (and saved at once). random gives 64 bits.
    static Osp::Base::String macText(bApp* app, const Osp::Base::String& deviceMac,
                                     const std::function<uint64_t()>& random);
    // Six two-digit hex bytes joined by colons.
    static bool isMacText(const Osp::Base::String& text);
    // Six bytes from random bits, the first marked locally administered and unicast.
    static Osp::Base::String randomMac(uint64_t bits);
};
