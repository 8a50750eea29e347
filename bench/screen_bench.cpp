// Speed of the screen's hot paths: routing a touch to a full screen, a hold
// poll with update, and reading a skin of 32 object lines.

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "core/bEvents.h"
#include "platform/base/String.h"
#include "platform/device/Clock.h"
#include "screen/bScreen.h"
#include "screen/bScreenSkin.h"

using Osp::Base::String;

namespace {

// Each benchmark installs this clock through setClock(), and nothing here advances it, so time
// stands still while the loops run. It has static storage because its address is handed out and
// must outlive each benchmark function.
Osp::Device::ManualClock g_clock;

// Adds 32 objects, eight of each kind. The first arguments run 1-8, 20-27, 40-47 and 60-67, so no
// number is used twice. The fields form a row from x 0 to 480, and the point (100, 30) the
// benchmarks touch falls in the second one, x 60 to 120.
void fillScreen(bScreen& screen)
{
    for (int i = 0; i < 8; ++i) screen.addField(i + 1, i * 60, 0, 60, 60);
    for (int i = 0; i < 8; ++i) screen.addText(20 + i, 0, 100 + i * 40, 480, 40, 5, String(u"text"), false);
    for (int i = 0; i < 8; ++i) screen.addSliderBar(40 + i, 240, 500, String(), String(), 400, 0);
    for (int i = 0; i < 8; ++i) screen.addButton(60 + i, 40 + i * 50, 700);
}

void BM_TouchFullScreen(benchmark::State& state)
{
    Osp::Device::setClock(&g_clock);
    bScreen screen;
    fillScreen(screen);
    int kind = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.touch(100, 30, kind));
        kind = kind == 1 ? 2 : 1;
    }
}
BENCHMARK(BM_TouchFullScreen);

void BM_HoldPollAndUpdate(benchmark::State& state)
{
    Osp::Device::setClock(&g_clock);
    bScreen screen;
    fillScreen(screen);
    // A single press before timing starts, with no release after it, so each poll in the loop
    // finds the same touch still down.
    screen.touch(100, 30, TOUCH_PRESS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.touchHold());
        benchmark::DoNotOptimize(screen.update());
    }
}
BENCHMARK(BM_HoldPollAndUpdate);

void BM_LoadSkin32Lines(benchmark::State& state)
{
    Osp::Device::setClock(&g_clock);
    std::filesystem::path p = std::filesystem::temp_directory_path() / "zim_bench_skin.txt";
    {
        // The inner block closes the stream, and so flushes the file, before load() reads it.
        std::ofstream out(p);
        for (int i = 0; i < 16; ++i)
            out << "text, " << i + 1 << ", 20, " << 30 * i << ", 440, 30, 5, \"Some title " << i
                << "\", 0xFFFFFF, 20\n";
        for (int i = 0; i < 16; ++i)
            out << "list, " << 100 + i << ", 0, 220, 480, 320, 10, 22, 0xC0C0C0, 0xFFFFFF, 0, 0x2060A0\n";
    }
    String path = String::FromUtf8(p.string());
    // One screen takes every load, while the skin object is new in each iteration, so building it
    // and its addID() call are part of the measured time.
    bScreen screen;
    for (auto _ : state) {
        bScreenSkin skin;
        skin.addID(String(u"play"), 10);
        benchmark::DoNotOptimize(skin.load(screen, path));
    }
    std::filesystem::remove(p);
}
BENCHMARK(BM_LoadSkin32Lines);

}  // namespace

BENCHMARK_MAIN();
