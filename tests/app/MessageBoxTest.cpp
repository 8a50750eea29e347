// A box that is up is laid over every frame shown, in the resources' colours,
// and takes all input; when it closes the form's own frame shows again.

#include <SDL.h>

#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/DisplayBase.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/internal/ScreenLink.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using namespace Osp::Ui;
using Osp::Device::DisplayBase;
using Osp::Ui::Controls::MessageBox;

namespace {

constexpr uint32_t PANEL = 0xFF123456u;

// Run on both backends: headless, and a window on SDL's offscreen driver.
class MessageBoxTest : public AppTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const bool window = GetParam();
        if (window) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        Osp::Device::profile().headless = !window;
        writeFile(dir / "res" / "strings.txt", "MSGBOX_PANEL=#123456\nMSGBOX_SHADE=0x80000000\n");
        shell = std::make_unique<bApp>();
        widget = new RecordingWidget(log);
        frame.AddControl(*widget);
        frame.SetCurrentForm(*widget);
        Osp::Device::profile().boxAnswer = Osp::Device::BoxAnswer::TIMEOUT;  // only input answers
        Osp::Device::screenBuffer().resize();
        display = dynamic_cast<DisplayBase*>(&Osp::Device::Display::instance());
        ASSERT_NE(display, nullptr);
        if (!display->open()) GTEST_SKIP() << "no SDL offscreen driver";
        setDisplayOpen(true);
        log.clear();
    }
    void TearDown() override
    {
        setDisplayOpen(false);
        Osp::Device::Display::resetInstance();
        SDL_ResetHints();
        frame.RemoveAllControls();
        shell.reset();
        AppTest::TearDown();
    }
    // The form "paints" one colour over the whole frame buffer.
    static void formPaints(uint32_t argb)
    {
        auto& px = Osp::Device::screenBuffer().pixels;
        std::fill(px.begin(), px.end(), argb);
    }
    uint32_t shown(int x, int y) const
    {
        return display->shownPixels()[static_cast<size_t>(y * display->shownWidth() + x)];
    }

    std::unique_ptr<bApp> shell;
    Controls::Frame frame;
    RecordingWidget* widget = nullptr;
    DisplayBase* display = nullptr;
};

TEST_P(MessageBoxTest, LaidOverEveryFrameAndOnlyItsButtonsAnswer)
{
    formPaints(0xFF00C000u);
    MessageBox box;
    ASSERT_EQ(box.Construct("zimControl", "Quit?", Controls::MSGBOX_STYLE_YESNO, 60000), Osp::Base::E_SUCCESS);
    std::vector<uint32_t> corner, panel;  // seen while the box is up
    auto look = [&] {
        corner.push_back(shown(2, 2));
        const auto r = box.GetButtonBounds(0);
        panel.push_back(shown(r.x + 4, r.y - 8));  // between the text and the buttons
    };
    Osp::Device::EventLoop::instance().post([&] {
        look();
        // The form repaints under the box (a pending redraw in the box's loop).
        formPaints(0xFFC00000u);
        widget->RequestRedraw(true);
        Osp::Device::EventLoop::instance().post([&] {
            look();
            deliverTouch(TOUCH_PRESSED, 2, 2);  // outside the buttons: nothing happens
            deliverTouch(TOUCH_RELEASED, 2, 2);
            const auto no = box.GetButtonBounds(1);
            deliverTouch(TOUCH_PRESSED, no.x + 5, no.y + 5);
            deliverTouch(TOUCH_RELEASED, no.x + 5, no.y + 5);
        });
    });
    int result = -1;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(box.ShowAndWait(result), Osp::Base::E_SUCCESS);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, Controls::MSGBOX_RESULT_NO);

    // Half-black shade over the form, the panel in the resources' colour.
    const std::vector<uint32_t> shaded = {0xFF006000u, 0xFF600000u};
    EXPECT_EQ(corner, shaded);
    EXPECT_EQ(panel, std::vector<uint32_t>(2, PANEL));
    EXPECT_EQ(log, std::vector<std::string>{"paint"});  // the taps never reached the form

    // Closed: the form's frame as it drew it, with no shade left behind.
    EXPECT_EQ(shown(2, 2), 0xFFC00000u);
    EXPECT_EQ(Osp::Device::screenBuffer().pixels[0], 0xFFC00000u);
    drain();
    EXPECT_EQ(shown(2, 2), 0xFFC00000u);
}

INSTANTIATE_TEST_SUITE_P(Backends, MessageBoxTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Window" : "Headless"; });

class MessageBoxLookTest : public AppTest {};

TEST_F(MessageBoxLookTest, FromTheResources)
{
    writeFile(dir / "res" / "strings.txt", "MSGBOX_PANEL=#123456\nMSGBOX_BORDER=junk\nMSGBOX_FONT_SIZE=400\n");
    bApp shell;
    using Controls::MessageBoxLook;
    uint32_t c = 0;
    struct Case {
        const char* text;
        bool ok;
        uint32_t argb;
    };
    const Case cases[] = {
        {"#30C9B5", true, 0xFF30C9B5u},
        {"0x30C9B5", true, 0xFF30C9B5u},
        {"0x8030C9B5", true, 0x8030C9B5u},
        {"30C9B5", false, 0},
        {"#8030C9B5", false, 0},
        {"#30C9BZ", false, 0},
        {"0x", false, 0},
        {"", false, 0},
    };
    for (const Case& k : cases) {
        c = 0;
        EXPECT_EQ(MessageBoxLook::parseColour(k.text, c), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(c, k.argb) << k.text;
        }
    }
    const MessageBoxLook look = MessageBoxLook::current();
    EXPECT_EQ(look.panel, PANEL);
    EXPECT_EQ(look.border, MessageBoxLook().border);  // unreadable: the default
    EXPECT_EQ(look.fontSize, MessageBoxLook().fontSize);
    EXPECT_EQ(look.text, MessageBoxLook().text);  // not given: the default
}

}  // namespace
