#pragma once
// The web server on libmicrohttpd: one event thread (epoll) for every
// connection, so a slow or idle connection costs a little memory and no
// thread. The library holds the limits it can (connections in all, a memory
// pool per connection that bounds its headers, an idle timeout); this class
// adds what it cannot: connections per address (none for the PC itself), the
// headers' total, a deadline for each whole request, room for approved
// browsers when strangers fill the table, the PC's own names, and streams
// paced as the phones' pushes are.
// Whatever waits (an admission, a command, a stream with nothing new) is
// suspended in the library, never a blocked thread.

#include <memory>

#include "service/web/WebServer.h"

namespace zimsvc {

class MhdWebServer : public WebServer {
public:
    MhdWebServer(const WebOptions& options, const WebParts& parts);
    ~MhdWebServer() override;
    MhdWebServer(const MhdWebServer&) = delete;
    MhdWebServer& operator=(const MhdWebServer&) = delete;

    bool start() override;
    void stop() override;
    uint16_t port() const override;
    const std::string& error() const override;
    std::vector<std::string> urls() const override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;  // shared with the jobs it posts, which may run after it
};

}  // namespace zimsvc
