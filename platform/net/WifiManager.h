#pragma once
// The Wi-Fi radio, driven by the device profile: profile().wifi is the radio's
// state (On; Off and not switchable; OffActivatable). Activate and Deactivate
// answer at once and switch after profile().wifiSwitchDelayMs on the device
// clock; every live manager then hears OnWifiActivated and, on the next loop
// turn, OnWifiConnected — or OnWifiDeactivated.

#include <cstdint>

#include "platform/base/Result.h"
#include "platform/base/String.h"
#include "platform/net/IWifiManagerEventListener.h"

namespace Osp { namespace Net { namespace Wifi {

class WifiManager : public Base::Object {
public:
    WifiManager();
    ~WifiManager() override;
    WifiManager(const WifiManager&) = delete;
    WifiManager& operator=(const WifiManager&) = delete;

    result Construct(IWifiManagerEventListener& listener);
    bool IsActivated() const;
    // E_INVALID_STATE when the radio cannot be switched on (mode Off);
    // E_SUCCESS and no notice when it is already on.
    result Activate();
    // E_INVALID_STATE when the radio is not on.
    result Deactivate();
    Base::String GetMacAddress() const;  // the profile's MAC text, unchanged

    // For tests and automation: the access point is lost (OnWifiDisconnected),
    // or the radio is switched off from outside (OnWifiDeactivated; the radio
    // stays switchable). Posted to every live manager.
    static void RaiseDisconnected();
    static void RaiseDeactivated();

private:
    IWifiManagerEventListener* m_listener = nullptr;
    uint64_t m_serial;
};

}}}  // namespace Osp::Net::Wifi
