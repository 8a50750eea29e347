#pragma once
// IPv4 addresses as the service keeps them (a number in host order, so
// 127.0.0.1 is 0x7f000001) and as people and files write them.

#include <cstdint>
#include <optional>
#include <string>

namespace zimsvc {

std::string ipText(uint32_t address);  // "192.168.1.20"
// The dotted quad and nothing else; none for any other text.
std::optional<uint32_t> parseIp(const std::string& text);

}  // namespace zimsvc
