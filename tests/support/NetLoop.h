#pragma once
// Event-loop pumping and port choice for network tests. Turns are bounded, so
// a fault shows as a failed condition, never as a hang.

#include <cstdint>
#include <functional>
#include <string>

namespace zimtest {

// Runs loop turns until cond() holds or maxTurns passed; returns cond().
bool pumpUntil(const std::function<bool()>& cond, int maxTurns = 200);
// Runs loop turns until a few in a row dispatch nothing; false when the loop
// was still busy after maxTurns.
bool settle(int maxTurns = 200);
// A UDP (TCP) port that was free on loopback a moment ago.
int freeUdpPort();
int freeTcpPort();
// Bytes written by hand on one TCP connection to address:port (from the
// loopback address `from`, in host order, when not 0); what comes back within
// `ms`, until the peer closes.
std::string rawTcp(const std::string& address, int port, const std::string& bytes, int ms, uint32_t from = 0);

}  // namespace zimtest
