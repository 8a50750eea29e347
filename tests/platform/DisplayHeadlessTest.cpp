/*
 * Replays scripted input against a manual clock and checks which events reach the callbacks, then
 * reads a headless screenshot back from disk. A recorder turns the callbacks into short texts, so
 * a whole run can be compared as one list. Script time starts at the first poll, so the tests poll
 * once, advance the clock and poll again. The screenshot test writes to the shared frame buffer,
 * presents, and compares the PNG with the pixels as they were at that present.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/HeadlessDisplay.h"
#include "platform/device/display/InputScriptPlayer.h"
#include "tests/support/DeviceTest.h"

using namespace Osp::Device;
using Osp::Ui::TouchStatus;

namespace {

// Records what a backend delivers as short texts ("down 1 2", "key 5 up", "quit").
struct Recorder {
    std::vector<std::string> events;
    std::vector<long long> times;
    // Runs after the event is stored, so a handler can look at events.back() to see which one it
    // is in.
    std::function<void()> onEvent;

    // The callbacks keep a pointer to this recorder, so it must stay in place and outlive whatever
    // uses the returned input.
    DisplayInput input()
    {
        DisplayInput in;
        in.touch = [this](TouchStatus k, int x, int y) {
            const char* name = k == Osp::Ui::TOUCH_PRESSED ? "down" : k == Osp::Ui::TOUCH_MOVED ? "move" : "up";
            add(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
        };
        in.key = [this](int code, bool pressed) { add("key " + std::to_string(code) + (pressed ? " down" : " up")); };
        in.terminate = [this] { add("quit"); };
        return in;
    }
    void add(const std::string& e)
    {
        events.push_back(e);
        times.push_back(Osp::Device::clock().nowMs());
        if (onEvent) onEvent();
    }
};

class InputScriptPlayerTest : public zimtest::DeviceTest {};

TEST_F(InputScriptPlayerTest, DeliversEachActionWhenDueCountingFromTheFirstPoll)
{
    const long long start = clock.nowMs();
    InputScript script = InputScript::parse(
        "0 press 1 2\n"
        "50 drag 10 10 20 10 20\n"
        "200 key camera\n"
        "300 quit\n");
    InputScriptPlayer player;
    player.load(script.actions);
    Recorder rec;
    const DisplayInput in = rec.input();

    player.poll(in);
    EXPECT_EQ(rec.events, std::vector<std::string>{"down 1 2"});
    // The loop is woken when the next action falls due.
    EXPECT_EQ(EventLoop::instance().nextTimerDue(), start + 50);

    // One millisecond short of the drag at 50, so nothing new may arrive.
    clock.advance(49);
    player.poll(in);
    EXPECT_EQ(rec.events.size(), 1u);

    // Now at 1049 ms, past the whole script: a single late poll must deliver what is left, in
    // script order and with no step skipped.
    clock.advance(1000);
    player.poll(in);
    // The drag takes 20 ms with a move every 16 ms, so the first move is at 10 + 10 * 16 / 20 = 18
    // and the last one at the end point, 20.
    const std::vector<std::string> expected = {"down 1 2", "down 10 10", "move 18 10", "move 20 10",
                                               "up 20 10", "key 5 down", "key 5 up",   "quit"};
    EXPECT_EQ(rec.events, expected);
    EXPECT_TRUE(player.finished());
    // With the script used up no timer may remain, or the loop would wake for nothing.
    EXPECT_EQ(EventLoop::instance().nextTimerDue(), -1);
}

TEST_F(InputScriptPlayerTest, NestedPollFromAHandlerDeliversEachActionOnce)
{
    // A handler that opens a modal box runs a nested loop, which polls again.
    InputScriptPlayer player;
    player.load(InputScript::parse("0 tap 5 5\n0 key yes\n").actions);
    Recorder rec;
    const DisplayInput in = rec.input();
    bool nested = false;
    // Polls again from inside the release of the tap, while the key action is still waiting. The
    // nested poll must deliver the key and the outer one must not repeat it; the flag limits the
    // nesting to one level.
    rec.onEvent = [&] {
        if (nested || rec.events.back() != "up 5 5") return;
        nested = true;
        player.poll(in);
    };
    player.poll(in);
    const std::vector<std::string> expected = {"down 5 5", "up 5 5", "key 11 down", "key 11 up"};
    EXPECT_EQ(rec.events, expected);
}

TEST_F(InputScriptPlayerTest, HeadlessDisplayReplaysTheProfileScriptAndReportsBadLines)
{
    const std::string path = (scratch / "script.txt").string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("10 tap 7 8\nnonsense\n", f);
    std::fclose(f);
    // Set before open(), where the script is read and its bad lines are reported.
    profile().inputScriptPath = path;

    Recorder rec;
    HeadlessDisplay display(rec.input());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(display.open());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path + ":2:"), std::string::npos) << err;

    // Starts the script's time. The tap is due 10 ms later, so this poll delivers nothing.
    display.pollInput();
    clock.advance(10);
    display.pollInput();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"down 7 8", "up 7 8"}));
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// Reads the file as tightly packed RGBA, four bytes per pixel, and returns false if the header or
// the pixel data can't be read.
bool readPng(const std::string& path, Png& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

class HeadlessDisplayShot : public zimtest::DeviceTest {};

TEST_F(HeadlessDisplayShot, ScreenshotIsThePresentedFrameAsPng)
{
    FrameBuffer& fb = screenBuffer();
    fb.resize();
    HeadlessDisplay display{DisplayInput{}};
    ASSERT_TRUE(display.open());

    fb.pixels[0] = 0xFF102030u;
    // Row 3, column 2: a pixel away from the first row also shows a wrong row length in the file.
    fb.pixels[static_cast<size_t>(fb.width) * 3 + 2] = 0x80FF0000u;  // straight alpha kept
    display.present();
    fb.pixels[0] = 0xFFFFFFFFu;  // drawn after the present: not in the screenshot

    const std::string path = (scratch / "shot.png").string();
    ASSERT_TRUE(display.writeScreenshot(path));
    EXPECT_EQ(display.writtenScreenshot(), path);

    Png png;
    ASSERT_TRUE(readPng(path, png));
    EXPECT_EQ(png.width, profile().screenWidth);
    EXPECT_EQ(png.height, profile().screenHeight);
    const unsigned char* p0 = &png.rgba[0];
    // The frame holds 0xAARRGGBB and the file R, G, B, A, so 0xFF102030 comes back as 10 20 30 FF.
    EXPECT_EQ((std::vector<int>{p0[0], p0[1], p0[2], p0[3]}), (std::vector<int>{0x10, 0x20, 0x30, 0xFF}));
    const unsigned char* p1 = &png.rgba[(static_cast<size_t>(png.width) * 3 + 2) * 4];
    EXPECT_EQ((std::vector<int>{p1[0], p1[1], p1[2], p1[3]}), (std::vector<int>{0xFF, 0, 0, 0x80}));
    std::remove(path.c_str());

    // The folder doesn't exist, so the write fails, and the failure must not replace the
    // remembered path.
    EXPECT_FALSE(display.writeScreenshot((scratch / "no-such-folder/shot.png").string()));
    EXPECT_EQ(display.writtenScreenshot(), path);  // still the last one that worked
    fb.resize();
}

}  // namespace
