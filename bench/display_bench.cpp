// Cost of showing one frame: the headless copy, the window's texture upload
// and present (SDL offscreen driver, software renderer), and the PNG
// screenshot; plus parsing a long input script.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/device/FrameBuffer.h"
#include "platform/device/display/HeadlessDisplay.h"
#include "platform/device/display/InputScript.h"
#include "platform/device/display/SdlDisplay.h"

using namespace Osp::Device;

namespace {

void fillFrame(uint32_t seed)
{
    FrameBuffer& fb = screenBuffer();
    for (size_t i = 0; i < fb.pixels.size(); ++i)
        fb.pixels[i] = 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u + seed) & 0xFFFFFFu);
}

// A present copies only what was drawn since the last one; these mark the
// whole frame each time, as after a whole repaint.
void damageWhole()
{
    FrameBuffer& fb = screenBuffer();
    fb.damage.add(Osp::Graphics::Rectangle(0, 0, fb.width, fb.height));
}

// The rectangle a position report changes (text and slider, 43 x 42 pixels).
void damageReport() { screenBuffer().damage.add(Osp::Graphics::Rectangle(218, 173, 43, 42)); }

void headlessPresent(benchmark::State& state, void (*damage)())
{
    screenBuffer().resize();
    fillFrame(1);
    HeadlessDisplay display{DisplayInput{}};
    display.open();
    display.present();
    for (auto _ : state) {
        damage();
        display.present();
    }
}

void BM_HeadlessPresent(benchmark::State& state) { headlessPresent(state, damageWhole); }
BENCHMARK(BM_HeadlessPresent);

void BM_HeadlessPresentReport(benchmark::State& state) { headlessPresent(state, damageReport); }
BENCHMARK(BM_HeadlessPresentReport);

void windowPresent(benchmark::State& state, void (*damage)())
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Software rendering into a plain framebuffer: no GL driver to load (or leak).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    screenBuffer().resize();
    fillFrame(2);
    SdlDisplay display{DisplayInput{}};
    if (!display.open()) {
        state.SkipWithError("no SDL video driver");
        return;
    }
    for (auto _ : state) {
        damage();
        display.present();
    }
    display.close();
}

void BM_WindowPresentOffscreen(benchmark::State& state) { windowPresent(state, damageWhole); }
BENCHMARK(BM_WindowPresentOffscreen);

void BM_WindowPresentReportOffscreen(benchmark::State& state) { windowPresent(state, damageReport); }
BENCHMARK(BM_WindowPresentReportOffscreen);

void BM_Screenshot(benchmark::State& state)
{
    screenBuffer().resize();
    fillFrame(3);
    HeadlessDisplay display{DisplayInput{}};
    display.open();
    display.present();
    const std::string path = "/tmp/zim-display-bench.png";
    for (auto _ : state) benchmark::DoNotOptimize(display.writeScreenshot(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

void BM_ParseScript(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i * 100) + (i % 3 ? " tap 240 400\n" : " drag 10 700 400 700 300\n");
    for (auto _ : state) benchmark::DoNotOptimize(InputScript::parse(text).actions.size());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
