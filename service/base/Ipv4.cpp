/*
 * Converts through inet_ntop and inet_pton, which work in network order, so each direction swaps
 * the bytes to keep callers in host order.
 */
#include "service/base/Ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace zimsvc {

std::string ipText(uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::optional<uint32_t> parseIp(const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

}  // namespace zimsvc
