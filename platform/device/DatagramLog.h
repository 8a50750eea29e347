#pragma once
// The datagram log (--log-datagrams): a line on standard error for every
// datagram sent or received and, on the same device clock, for every tick of
// the application's timers and every frame shown, so that a report can be
// lined up with the tick and the present that acted on it. Each line reads
// "[kind] <ms> ms <what>".

namespace Osp { namespace Device {

// Whether the log is on (the device profile's logDatagrams).
bool datagramLogOn();
// One line of the log, written whole; nothing when the log is off.
void logDatagramEvent(const char* kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

}}  // namespace Osp::Device
