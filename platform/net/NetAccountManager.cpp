/*
 * Hands out one fixed account id, for the Wi-Fi bearer, once the manager is constructed; a lookup
 * sets the last result on success as well as on failure.
 */
#include "platform/net/NetAccountManager.h"

namespace Osp { namespace Net {

using namespace Base;

static const NetAccountId WIFI_ACCOUNT = 1;

result NetAccountManager::Construct()
{
    m_constructed = true;
    return E_SUCCESS;
}

NetAccountId NetAccountManager::GetNetAccountId(NetBearerType bearer) const
{
    if (!m_constructed) {
        Base::SetLastResult(E_INVALID_STATE);
        return INVALID_HANDLE;
    }
    if (bearer != NET_BEARER_WIFI) {
        Base::SetLastResult(E_OBJ_NOT_FOUND);
        return INVALID_HANDLE;
    }
    Base::SetLastResult(E_SUCCESS);
    return WIFI_ACCOUNT;
}

}}  // namespace Osp::Net
