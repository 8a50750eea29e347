/*
 * Switches the radio state held in the device profile and tells listeners about it. Each manager
 * registers itself on construction and leaves the registry on destruction. Requests only schedule
 * work on the event loop; the callbacks check the state again, change it, then notify through the
 * registry. They capture no manager, so the one that asked may be gone by then.
 */
#include "platform/net/WifiManager.h"

#include <algorithm>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"

namespace Osp { namespace Net { namespace Wifi {

using namespace Base;

using Device::EventLoop;
using Device::profile;
using Device::WifiMode;

namespace {

const char* const SSID = "zimnet";

struct Entry {
    uint64_t serial;
    WifiManager* manager;
    // Points at the manager's own listener field, so a listener set later by Construct is seen;
    // until then it is null and delivery skips the entry.
    IWifiManagerEventListener** listener;
};

std::vector<Entry>& registry()
{
    static std::vector<Entry> r;
    return r;
}

uint64_t s_nextSerial = 1;

// Delivers to every manager alive at delivery time; a listener may destroy
// managers (its own included) while this runs.
template <class Fn> void notifyAll(Fn fn)
{
    // Serials are copied first because a listener may change the registry. Each is looked up again
    // before its call, so a destroyed manager is skipped and one created during delivery is not
    // called.
    std::vector<uint64_t> serials;
    for (const Entry& e : registry()) serials.push_back(e.serial);
    for (uint64_t s : serials) {
        auto& r = registry();
        auto it = std::find_if(r.begin(), r.end(), [s](const Entry& e) { return e.serial == s; });
        if (it != r.end() && *it->listener) fn(**it->listener);
    }
}

}  // namespace

WifiManager::WifiManager() : m_serial(s_nextSerial++) { registry().push_back(Entry{m_serial, this, &m_listener}); }

WifiManager::~WifiManager()
{
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [this](const Entry& e) { return e.serial == m_serial; }), r.end());
}

result WifiManager::Construct(IWifiManagerEventListener& listener)
{
    m_listener = &listener;
    return E_SUCCESS;
}

bool WifiManager::IsActivated() const { return profile().wifi == WifiMode::ON; }

result WifiManager::Activate()
{
    if (!m_listener) return E_INVALID_STATE;
    if (profile().wifi == WifiMode::ON) return E_SUCCESS;
    if (profile().wifi == WifiMode::OFF) return E_INVALID_STATE;
    EventLoop::instance().addTimer(profile().wifiSwitchDelayMs, [] {
        // Two Activate calls within the delay start two timers; the second finds the radio on and
        // stops here, so listeners hear one activation.
        if (profile().wifi != WifiMode::OFF_ACTIVATABLE) return;
        profile().wifi = WifiMode::ON;
        notifyAll([](IWifiManagerEventListener& l) { l.OnWifiActivated(E_SUCCESS); });
        EventLoop::instance().post([] {
            // The radio may have gone off since the activation notice.
            if (profile().wifi != WifiMode::ON) return;
            notifyAll([](IWifiManagerEventListener& l) { l.OnWifiConnected(Base::String(SSID), E_SUCCESS); });
        });
    });
    return E_SUCCESS;
}

result WifiManager::Deactivate()
{
    if (!m_listener || profile().wifi != WifiMode::ON) return E_INVALID_STATE;
    EventLoop::instance().addTimer(profile().wifiSwitchDelayMs, [] {
        if (profile().wifi != WifiMode::ON) return;
        profile().wifi = WifiMode::OFF_ACTIVATABLE;
        notifyAll([](IWifiManagerEventListener& l) { l.OnWifiDeactivated(E_SUCCESS); });
    });
    return E_SUCCESS;
}

Base::String WifiManager::GetMacAddress() const { return Base::String::FromUtf8(profile().macAddress); }

void WifiManager::RaiseDisconnected()
{
    EventLoop::instance().post([] { notifyAll([](IWifiManagerEventListener& l) { l.OnWifiDisconnected(); }); });
}

void WifiManager::RaiseDeactivated()
{
    EventLoop::instance().post([] {
        // A radio in mode OFF stays unswitchable, yet listeners are still notified.
        if (profile().wifi == WifiMode::ON) profile().wifi = WifiMode::OFF_ACTIVATABLE;
        notifyAll([](IWifiManagerEventListener& l) { l.OnWifiDeactivated(E_SUCCESS); });
    });
}

}}}  // namespace Osp::Net::Wifi
