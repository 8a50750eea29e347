#pragma once
// The command port each session gets of its own. The confirmation of an open
// request names it, and a phone opens its command port to whatever port it is
// told; the service's answer goes to the address the request came from. So a
// command that arrives on a session's port comes from someone who received
// that answer: a forger sending from the phone's address never sees it, and
// cannot keep a session alive, or have reports pushed, with guessed words.
//
// The ports are the kernel's pick among its ephemeral ones (bound to port 0),
// so they are neither predictable nor anybody else's.

#include <cstdint>

namespace zimsvc {

class SessionPorts {
public:
    virtual ~SessionPorts() = default;
    // A new port of our own for a session; 0 when none could be had (the
    // session then uses the service's one command port).
    virtual uint16_t open() = 0;
    // The session ended: its port is closed.
    virtual void close(uint16_t port) = 0;
};

}  // namespace zimsvc
