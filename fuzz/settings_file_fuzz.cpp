// Arbitrary bytes as the service's settings file. Whatever it holds, reading
// it ends, approve-all is on only for a line that says so, and every warning
// (which the service logs) is one line of printable UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "service/ServiceSettings.h"
#include "service/base/Utf8.h"

using namespace zimsvc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/zim_fuzz_settings_" + std::to_string(getpid());
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary) << text;
    const ServiceSettings s = ServiceSettings::read(path);
    if (s.approveAll && text.find("approve-all") == std::string::npos) std::abort();
    for (const std::string& w : s.warnings) {
        if (!utf8::valid(w)) std::abort();
        for (unsigned char c : w)
            if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
