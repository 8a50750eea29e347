/*
 * Gives the tests application and form code to run with no window and no real input. AppTest puts
 * the device profile, display switch, font metrics and input state into known values on top of
 * DeviceTest, and drops the init hook and input state again afterwards. RecordingWidget turns
 * handler calls into lines of text in a vector the test passes in, such as AppTest's log, which
 * the test then compares with an expected list. The widget keeps a reference to that vector and
 * writes to it even from its destructor, so the vector must outlive the widget.
 */
#pragma once
// A fresh headless device without a display, test font metrics, and a form
// that records what the form base hands it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bApp.h"
#include "app/bWidget.h"
#include "platform/app/Application.h"
#include "platform/device/DeviceProfile.h"
#include "platform/graphics/Font.h"
#include "platform/ui/internal/InputSink.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/TestInit.h"

namespace zimtest {

// Every handler call as "name:args", in order, in a log the test owns.
class RecordingWidget : public bWidget {
public:
    RecordingWidget(std::vector<std::string>& log, long flags = 0, const Osp::Base::String& title = "")
        : bWidget(flags, title), m_log(log)
    {}
    ~RecordingWidget() override { m_log.push_back("destroyed"); }

    bool createEvent() override
    {
        m_log.push_back("create");
        return createResult;
    }
    bool createdEvent() override
    {
        m_log.push_back("created");
        return createdResult;
    }
    void closeEvent() override { m_log.push_back("close"); }
    void paintEvent(bPainter&) override { m_log.push_back("paint"); }
    int timerEvent(Osp::Base::Runtime::Timer&) override
    {
        m_log.push_back("timer");
        // An empty list must not reach next(), which reads the front element without checking.
        return timerResults.empty() ? 0 : next();
    }
    void keyEvent(int kind, Osp::Ui::KeyCode key) override { add("key", kind, key); }
    void touchEvent(int kind, const Osp::Ui::TouchEventInfo&, int x, int y) override { add("touch", kind, x, y); }
    void rotateEvent(int degrees) override { add("rotate", degrees); }
    void controlCommand(int id) override { add("command", id); }
    void systemEvent(int code) override { add("system", code); }

    bool createResult = true;
    bool createdResult = true;
    std::vector<int> timerResults;  // returned in turn; the last one repeats

    using bWidget::m_painter;
    using bWidget::m_redrawPending;
    using bWidget::m_timerInterval;
    using bWidget::m_timerRunning;

private:
    // Drops the value it returns unless it is the last one left, so {100, 50} yields 100, 50, 50
    // and so on.
    int next()
    {
        int r = timerResults.front();
        if (timerResults.size() > 1) timerResults.erase(timerResults.begin());
        return r;
    }
    // The first argument follows a colon, later ones a comma: add("touch", 1, 10, 20) logs
    // "touch:1,10,20". Enums such as key codes are logged as their numbers.
    template <class... A> void add(const char* name, A... a)
    {
        std::string s = name;
        const char* sep = ":";
        ((s += sep + std::to_string(static_cast<int>(a)), sep = ","), ...);
        m_log.push_back(s);
    }
    std::vector<std::string>& m_log;
};

class AppTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        dir = scratch;
        auto& p = Osp::Device::profile();
        p.headless = true;
        p.boxAnswer = Osp::Device::BoxAnswer::YES;
        Osp::App::Application::SetDisplayUsed(false);
        Osp::Graphics::Font::UseTestMetrics(true);
        Osp::Ui::resetInput();
        Osp::Ui::setInputForm(nullptr);
    }
    void TearDown() override
    {
        // Hooks set by tests often capture the fixture, so none may stay behind once it is gone.
        setInitHook(nullptr);
        Osp::Ui::resetInput();
        Osp::Ui::setInputForm(nullptr);
        DeviceTest::TearDown();
    }
    void writeFile(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Runs the posted work (draws) without moving time.
    static void drain()
    {
        // Work posted by other work runs here too, so something that keeps reposting itself would
        // never let this return.
        while (Osp::Device::EventLoop::instance().runOnce(0)) {}
    }

    std::filesystem::path dir;
    std::vector<std::string> log;
};

}  // namespace zimtest
