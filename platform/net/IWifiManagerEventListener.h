#pragma once
// Wi-Fi notices, delivered on the event thread.

#include "platform/base/Collection.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Net { namespace Wifi {

class IWifiManagerEventListener {
public:
    virtual ~IWifiManagerEventListener() = default;
    virtual void OnWifiActivated(result r) = 0;
    virtual void OnWifiConnected(const Base::String& ssid, result r) = 0;
    virtual void OnWifiDeactivated(result r) = 0;
    virtual void OnWifiDisconnected() = 0;
    virtual void OnWifiRssiChanged(long rssi) = 0;
    // The listener owns the list and its entries (null when the scan failed).
    virtual void OnWifiScanCompletedN(Base::Collection::ArrayList* bssInfos, result r) = 0;
};

}}}  // namespace Osp::Net::Wifi
