#pragma once
// Asynchronous D-Bus calls as the MPRIS parts make them: the answer (or the
// error) goes to onReply(const sdbus::Error*, results...) when the loop
// processes the bus, so a slow player never holds up the service.

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <string>
#include <utility>

#include "service/log/ServiceLog.h"

namespace zimsvc {

// A player that does not answer within this time is not waited for.
constexpr uint64_t MPRIS_CALL_TIMEOUT_US = 2'000'000;

inline std::string errorText(const sdbus::Error& e) { return e.getMessage().empty() ? e.getName() : e.getMessage(); }

// False (and said why) when the call could not even be sent, e.g. the bus is gone.
template <class Reply, class... Args> bool mprisAsk(sdbus::IProxy& proxy, const std::string& iface,
                                                    const std::string& method, Reply&& onReply, Args&&... args)
{
    try {
        proxy.callMethodAsync(method)
            .onInterface(iface)
            .withTimeout(MPRIS_CALL_TIMEOUT_US)
            .withArguments(std::forward<Args>(args)...)
            .uponReplyInvoke(std::forward<Reply>(onReply));
        return true;
    } catch (const sdbus::Error& e) {
        ServiceLog::warning(proxy.getObjectPath() + " " + method + ": " + errorText(e));
        return false;
    }
}

}  // namespace zimsvc
