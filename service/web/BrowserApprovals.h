#pragma once
// Whether a browser may use the web remote: a browser is known by the random
// token it holds as a cookie and is let in as a phone is. Asked on the
// service's own thread only.

#include <cstdint>
#include <string>

namespace zimsvc {

class BrowserApprovals {
public:
    enum class Status {
        ADMITTED,  // approved by the PC's owner, or on this PC
        WAITING,   // the owner is asked, or was asked and has not said yes
        DENIED,    // not usable as a client
    };
    virtual ~BrowserApprovals() = default;
    // The browser with this token asks to be let in; `name` describes it to the
    // owner. With `ask` (a page opened, a stream started) an unknown browser
    // raises the owner's question; without it (each command) nothing is noted.
    virtual Status admit(const std::string& token, const std::string& name, uint32_t address, bool ask) = 0;
};

}  // namespace zimsvc
