#pragma once
// Event-loop pumping and port choice for network tests. Turns are bounded, so
// a fault shows as a failed condition, never as a hang.

#include <functional>

namespace zimtest {

// Runs loop turns until cond() holds or maxTurns passed; returns cond().
bool pumpUntil(const std::function<bool()>& cond, int maxTurns = 200);
// Runs loop turns until a few in a row dispatch nothing; false when the loop
// was still busy after maxTurns.
bool settle(int maxTurns = 200);
// A UDP (TCP) port that was free on loopback a moment ago.
int freeUdpPort();
int freeTcpPort();

}  // namespace zimtest
