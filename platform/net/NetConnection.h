#pragma once
// A network connection over an account's bearer. Start posts
// OnNetConnectionStarted on the event loop, with the local address taken from
// the device profile (or the host's first non-loopback IPv4 interface).

#include <memory>

#include "platform/base/Result.h"
#include "platform/net/INetConnectionEventListener.h"
#include "platform/net/Ip4Address.h"
#include "platform/net/NetTypes.h"

namespace Osp { namespace Net {

class NetConnection : public Base::Object {
public:
    NetConnection() = default;
    ~NetConnection() override;
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    result Construct(NetAccountId account);
    result AddNetConnectionListener(INetConnectionEventListener& listener);
    result RemoveNetConnectionListener(INetConnectionEventListener& listener);
    // E_NETWORK_UNAVAILABLE while Wi-Fi is not activated.
    result Start();
    result Stop();
    bool IsStarted() const { return m_started; }
    // Null until started, or when the device has no address.
    const Ip4Address* GetLocalAddress() const { return m_hasLocal ? &m_local : nullptr; }

private:
    NetAccountId m_account = INVALID_HANDLE;
    INetConnectionEventListener* m_listener = nullptr;
    bool m_started = false;
    bool m_hasLocal = false;
    Ip4Address m_local;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The device's own IPv4 address as text: the profile's local address, else the
// first non-loopback IPv4 interface of the host; empty when there is none.
Base::String LocalAddressText();

}}  // namespace Osp::Net
