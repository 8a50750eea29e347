#pragma once
// What every fuzz target sets up once per process: a private scratch folder as
// the device's /Res and /Home, a manual clock, the fixed-metrics test font, and
// a network profile that keeps any send on loopback.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/graphics/Font.h"

namespace zimfuzz {

struct Sandbox {
    std::string dir;
    Osp::Device::ManualClock clock;

    Sandbox()
    {
        char templ[] = "/tmp/zim_fuzz_XXXXXX";
        const char* made = mkdtemp(templ);
        dir = made ? made : "/tmp";
        auto& p = Osp::Device::profile();
        p.resDir = dir;
        p.homeDir = dir;
        p.localAddress = "127.0.0.1";
        p.broadcastRedirect = "127.0.0.1";
        p.wifi = Osp::Device::WifiMode::ON;
        Osp::Device::setClock(&clock);
        Osp::Graphics::Font::UseTestMetrics(true);
    }
};

// The one instance of a target's state, made at its first input and kept for
// the whole run (set-up such as loading a skin is too slow to repeat).
template <class State> State& once()
{
    static State state;
    return state;
}

// A finding: print why and abort, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz assertion: %s\n", why.c_str());
    std::abort();
}

}  // namespace zimfuzz
