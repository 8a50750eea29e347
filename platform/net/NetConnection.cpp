/*
 * Takes a connection object to its started state without touching an interface itself. Starting
 * checks the account and the profile's Wi-Fi mode, then posts a task that looks up the local
 * address, sets the state and tells the listener. Stopping resets the flags and sends no notice.
 */
#include "platform/net/NetConnection.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"

namespace Osp { namespace Net {

using namespace Base;

Base::String LocalAddressText()
{
    const std::string& configured = Device::profile().localAddress;
    if (!configured.empty()) return Base::String::FromUtf8(configured);
    Base::String found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, and other families cannot be read
        // as sockaddr_in.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (it->ifa_flags & IFF_LOOPBACK) continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        found = Ip4Address(ntohl(sa->sin_addr.s_addr)).ToString();
        break;
    }
    ::freeifaddrs(list);
    return found;
}

// A start task still queued finds the flag false or expired and leaves without touching this
// object.
NetConnection::~NetConnection() { *m_alive = false; }

result NetConnection::Construct(NetAccountId account)
{
    if (account == INVALID_HANDLE) return E_INVALID_ARG;
    m_account = account;
    return E_SUCCESS;
}

result NetConnection::AddNetConnectionListener(INetConnectionEventListener& listener)
{
    // There is a single slot, so a new listener replaces the previous one.
    m_listener = &listener;
    return E_SUCCESS;
}

result NetConnection::RemoveNetConnectionListener(INetConnectionEventListener& listener)
{
    if (m_listener != &listener) return E_OBJ_NOT_FOUND;
    m_listener = nullptr;
    return E_SUCCESS;
}

result NetConnection::Start()
{
    if (m_account == INVALID_HANDLE) return E_INVALID_STATE;
    if (Device::profile().wifi != Device::WifiMode::ON) return E_NETWORK_UNAVAILABLE;
    std::weak_ptr<bool> alive = m_alive;
    Device::EventLoop::instance().post([this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        Base::String text = LocalAddressText();
        Ip4Address local(text);
        // Without a usable address the start still succeeds, and GetLocalAddress returns null.
        m_hasLocal = !text.IsEmpty() && !local.IsAny();
        m_local = local;
        m_started = true;
        // Comes last, so the listener already sees the started state and the address.
        if (m_listener) m_listener->OnNetConnectionStarted(*this, E_SUCCESS);
    });
    return E_SUCCESS;
}

result NetConnection::Stop()
{
    if (!m_started) return E_INVALID_STATE;
    m_started = false;
    m_hasLocal = false;
    return E_SUCCESS;
}

}}  // namespace Osp::Net
