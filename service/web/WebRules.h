#pragma once
// What the web server asks of every request, without sockets: the names the
// PC answers to, the page's own origin, the token cookie and the commands a
// page may send.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zimsvc { namespace WebRules {

constexpr const char* COOKIE = "zim_browser";
constexpr size_t MAX_COMMAND = 256;  // the phone's own message buffer
constexpr size_t MAX_BODY = 1024;
constexpr size_t MAX_HEADERS = 8 * 1024;  // all of one request's header lines together

// A request from the page itself: an Origin header naming the scheme and the
// Host the request went to. A request without Origin is not from the page
// when it changes something (browsers always send it then).
bool sameOrigin(const std::string& origin, const std::string& host);
// A Host header ("name" or "name:port") that names this PC at `port`:
// `localhost`, a 127.0.0.0/8 address, one of `ownAddresses` (host byte order)
// or one of `names` (the owner's --web-host). Any other name is what a page
// from elsewhere whose name now points here (DNS rebinding) would send.
bool allowedHost(const std::string& host, uint16_t port, const std::vector<uint32_t>& ownAddresses,
                 const std::vector<std::string>& names);
// The dotted IPv4 address, strictly; false for anything else.
bool parseAddress(const std::string& text, uint32_t& address);
// The token in a Cookie header; empty when there is none or it is malformed.
std::string tokenFrom(const std::string& cookieHeader);
// 32 hex digits, as made by newToken.
bool usableToken(const std::string& token);
// 128 random bits from the kernel as 32 hex digits; empty when none could be had.
std::string newToken();
// The header that keeps the token: out of scripts' reach, never sent along
// with a request another site's page starts.
std::string setCookie(const std::string& token);
// A player command the phone sends, well formed and not too long.
bool pageCommand(const std::string& line);
// A report's bytes as UTF-8 on one line. Players' own texts (MPRIS) reach the
// wire as UTF-8 and stay so; disallowed sequences become U+FFFD and bytes of
// no UTF-8 shape are read one byte per character (ISO-8859-1), by utf8::fromWire.
std::string reportToUtf8Line(const std::string& bytes);

}}  // namespace zimsvc::WebRules
