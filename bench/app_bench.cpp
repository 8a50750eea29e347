// Cost of the application shell's hot paths: one tap routed from the input
// sink to a form's handler, a trace line at a full history, drawing and
// answering a message box (real fonts), and an atomic save of the settings.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/bApp.h"
#include "app/bWidget.h"
#include "platform/app/AppRegistry.h"
#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/internal/InputSink.h"

namespace {

// Overrides the last step of the touch route with an addition, so the benchmark measures the
// routing rather than a handler's work.
class CountingWidget : public bWidget {
public:
    CountingWidget() : bWidget(0, "") {}
    // Adds up the kinds rather than counting calls, so that the total depends on what was
    // delivered.
    void touchEvent(int kind, const Osp::Ui::TouchEventInfo&, int, int) override { touches += kind; }
    long long touches = 0;
};

void BM_TapRouting(benchmark::State& state)
{
    Osp::Device::ManualClock clock;
    // Time moves only when the loop sets it, which makes the gap between taps independent of how
    // fast the machine is.
    Osp::Device::setClock(&clock);
    {
        // The inner block ends the frame before the input state, event loop and clock are reset,
        // so its destructor still finds them in use.
        Osp::Ui::Controls::Frame frame;
        auto* w = new CountingWidget;
        frame.AddControl(*w);
        frame.SetCurrentForm(*w);
        for (auto _ : state) {
            Osp::Ui::deliverTouch(Osp::Ui::TOUCH_PRESSED, 100, 200);
            Osp::Ui::deliverTouch(Osp::Ui::TOUCH_RELEASED, 100, 200);
            clock.set(clock.nowMs() + 1000);  // never a double press
        }
        benchmark::DoNotOptimize(w->touches);
    }
    Osp::Ui::resetInput();
    Osp::Device::EventLoop::instance().reset();
    // Takes back the pointer to the local clock before that goes out of scope.
    Osp::Device::setClock(nullptr);
}
BENCHMARK(BM_TapRouting);

void BM_TraceAtFullHistory(benchmark::State& state)
{
    bApp shell;
    // Fills all 40 slots, so every timed call also deletes an old line and shifts a full array.
    for (int i = 0; i < bApp::TRACE_LINES; ++i) shell.trace("warm-up ", i);
    Osp::Base::String text("socket_receive: ");
    // 42 is an int, so this takes the overload that appends a number, not the one that looks up an
    // error text.
    for (auto _ : state) shell.trace(text, 42);
}
BENCHMARK(BM_TraceAtFullHistory);

void BM_MessageBoxDrawAndAnswer(benchmark::State& state)
{
    // With a preset answer the modal wait needs no user, and the loop can run unattended.
    Osp::Device::profile().headless = true;
    Osp::Device::profile().boxAnswer = Osp::Device::BoxAnswer::YES;
    Osp::Device::screenBuffer().resize();
    // Each box logs a line: keep them out of the report.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, so that it can be put back after the loop.
    int savedErr = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY);
    // If the null device cannot be opened, the lines simply stay visible.
    if (null >= 0) ::dup2(null, 2);
    for (auto _ : state) {
        Osp::Ui::Controls::MessageBox box;
        box.Construct("zimControl media", "Wi-Fi is off. Switch it on to find your media player?",
                      Osp::Ui::Controls::MSGBOX_STYLE_YESNO, 0);
        int result = 0;
        box.ShowAndWait(result);
        benchmark::DoNotOptimize(result);
    }
    // Flushed before the switch back, or lines still buffered would end up in the real stderr.
    std::fflush(stderr);
    if (savedErr >= 0) ::dup2(savedErr, 2);
    if (savedErr >= 0) ::close(savedErr);
    if (null >= 0) ::close(null);
    Osp::Device::EventLoop::instance().reset();
}
BENCHMARK(BM_MessageBoxDrawAndAnswer);

void BM_RegistrySave50(benchmark::State& state)
{
    auto dir = std::filesystem::temp_directory_path() / "zim_app_bench";
    std::filesystem::create_directories(dir);
    Osp::App::AppRegistry registry;
    registry.Construct((dir / "registry.txt").string());
    for (int i = 0; i < 50; ++i) {
        Osp::Base::String key("key");
        key.Append(i);
        // The 50 keys mix the value types: 17 ints, 17 doubles and 16 strings, so a save formats
        // each kind.
        if (i % 3 == 0) registry.Add(key, i);
        else if (i % 3 == 1) registry.Add(key, i / 7.0);
        else registry.Add(key, Osp::Base::String("a value with some text"));
    }
    // Filling the registry stays outside the loop; only the saves are timed.
    for (auto _ : state) registry.Save();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegistrySave50);

}  // namespace

BENCHMARK_MAIN();
