// Message boxes, resource strings, the trace history and the log line.

#include "core/bShell.h"
#include "graphics/bPainter.h"
#include "platform/app/AppRegistry.h"
#include "platform/device/FrameBuffer.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using Osp::Base::String;
using Osp::Device::BoxAnswer;

namespace {

// Runs the shell services of one bApp headless: each test calls msgBox, getStr, trace or log and
// checks both what comes back and what was left behind on stderr, on the manual clock or in the
// trace history. SetUp prepares the scratch folder and the resource file first and only then
// initialises the app, with a hook that supplies a RecordingWidget as its form. That form and the
// tests share the fixture's log, which is emptied once startup is over.
class ShellTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The four lines cover a comment, a plain key, a key with spaces around it and a line
        // without '='. The split is at the first '=', so the third gives key SPACED and value "
        // x=y ".
        writeFile(dir / "res" / "strings.txt",
                  "# questions\nQ_QUIT=Quit zimControl media?\n  SPACED = x=y \nbroken line\n");
        a = std::make_unique<bApp>();
        setInitHook([this](bApp*) { return new RecordingWidget(log); });
        ASSERT_TRUE(a->OnAppInitializing(registry));
        log.clear();
    }
    // Declared before the app because members are destroyed in reverse order: the app goes first,
    // while the registry it was given still exists.
    Osp::App::AppRegistry registry;
    std::unique_ptr<bApp> a;
};

// The platform style a box was shown with, read from its log line.
int shownStyle(const std::string& err)
{
    // The search runs from the end, so "style=" inside a title or text earlier in the line is not
    // picked up. Adding 6 skips the word itself and atoi stops at the next blank: "style=4
    // result=0" gives 4, no box at all gives -1.
    size_t at = err.rfind("style=");
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 6);
}

TEST_F(ShellTest, StyleNamesSelectPlatformStylesWithoutRegardToCase)
{
    struct Case {
        const char* style;
        int platformStyle;
        int yesAnswer;
        int noAnswer;
    };
    // Each row holds the style name, the platform style it must select, and the results under the
    // YES and the NO answer. A box with a single button returns the same number for both: "Ok"
    // gives 1 either way.
    const Case cases[] = {
        {"Ok", 1, 1, 1},
        {"cancel", 2, 2, 2},
        {"OKCANCEL", 3, 1, 2},
        {"AbortRetryIgnore", 6, 7, 5},
        {"canceltrycontinue", 7, 9, 2},
        {"YESNO", 4, 3, 4},
        {"yesnocancel", 5, 3, 4},
        {"Retry", 3, 1, 2},   // no such name: OK and Cancel
        {"YesNo ", 3, 1, 2},  // names are compared whole
    };
    for (const Case& c : cases) {
        for (BoxAnswer answer : {BoxAnswer::YES, BoxAnswer::NO}) {
            Osp::Device::profile().boxAnswer = answer;
            ::testing::internal::CaptureStderr();
            int result = a->msgBox("Title", "Question?", c.style, 0);
            // The capture has to end in every round, since googletest allows only one stderr
            // capture at a time.
            std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(shownStyle(err), c.platformStyle) << c.style;
            EXPECT_EQ(result, answer == BoxAnswer::YES ? c.yesAnswer : c.noAnswer) << c.style;
        }
    }
}

TEST_F(ShellTest, EmptyStyleClosesItselfAfterFiveSeconds)
{
    struct Case {
        unsigned long timeout;
        long long waited;
    };
    // With an empty style a timeout of 0 becomes 5000 ms, while a given one such as 1200 is used
    // as it stands.
    for (const Case& c : {Case{0, 5000}, Case{1200, 1200}}) {
        long long start = clock.nowMs();
        ::testing::internal::CaptureStderr();
        int result = a->msgBox("Note", "Nothing to answer", "", c.timeout);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(shownStyle(err), 0);
        // The nested loop moves a manual clock in small steps.
        EXPECT_GE(clock.nowMs() - start, c.waited);
        // Together with the lower bound this accepts 5000 to 5049 ms for the first case, which
        // leaves room for the step that passes the deadline.
        EXPECT_LT(clock.nowMs() - start, c.waited + 50);
    }
}

TEST_F(ShellTest, TimeoutPolicyWaitsAndAnswersNothing)
{
    Osp::Device::profile().boxAnswer = BoxAnswer::TIMEOUT;
    long long start = clock.nowMs();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a->msgBox("T", "Q", "YesNo", 3000), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(clock.nowMs() - start, 3000);
    // The logged result is the one msgBox returned, and 4 is the YesNo style even though no button
    // was pressed.
    EXPECT_NE(err.find("msgbox: title=\"T\" text=\"Q\" style=4 result=0"), std::string::npos) << err;
    // A box that never times out cannot wait headless: it closes at once.
    start = clock.nowMs();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a->msgBox("T", "Q", "YesNo", 0), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_LT(clock.nowMs() - start, 50);
}

TEST_F(ShellTest, BoxIsLoggedOnOneLineAndLeavesTheFormsPixels)
{
    Osp::Device::FrameBuffer& fb = Osp::Device::screenBuffer();
    fb.resize();
    // Filled after resize, so that the whole buffer is white and a box drawn into it would show.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xFFFFFFFFu);
    ::testing::internal::CaptureStderr();
    // No answer is chosen in this test, so the result 3 needs a profile that starts out answering
    // YES.
    EXPECT_EQ(a->msgBox("Two\nlines", "Say \"yes\"", "YesNo", 0), 3);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("msgbox: title=\"Two\\nlines\" text=\"Say \\\"yes\\\"\" style=4 result=3\n"), std::string::npos)
        << err;
    // The box is laid over the frames shown (MessageBoxTest); what the form
    // drew stays as it was.
    EXPECT_EQ(fb.pixels[0], 0xFFFFFFFFu);
    // The middle of the screen, where a box would lie: at 480 by 800 the index is 192240, which is
    // row 400, column 240.
    EXPECT_EQ(fb.pixels[static_cast<size_t>(fb.width * fb.height / 2 + fb.width / 2)], 0xFFFFFFFFu);
}

TEST_F(ShellTest, ResourceStringsAndMissingKeys)
{
    String out;
    bool found = false;
    // Given an out string, getStr fills it and returns its address; the call without one further
    // down still returns a usable string.
    const String* s = a->getStr("Q_QUIT", &out, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(s, &out);
    EXPECT_EQ(out, String("Quit zimControl media?"));
    EXPECT_EQ(*a->getStr("SPACED"), String(" x=y "));  // keys trimmed, values kept as written

    String key("Q_WIFI");
    // found is still true from the first lookup, so false here proves it was written. The result
    // points at the caller's own key, which must therefore outlive it.
    s = a->getStr(key, nullptr, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(s, &key);  // the caller shows the key
}

TEST_F(ShellTest, TraceKeepsTheNewestFortyLines)
{
    for (int i = 1; i <= 41; ++i) a->trace("line ", i);
    ASSERT_NE(a->traceLine(0), nullptr);
    EXPECT_EQ(*a->traceLine(0), String("line 41"));
    EXPECT_EQ(*a->traceLine(39), String("line 2"));  // line 1 is gone
    EXPECT_EQ(a->traceLine(40), nullptr);
}

TEST_F(ShellTest, TraceOverloadsComposeTheirLine)
{
    // The unsigned long type selects the overload that writes a result code as its message; the
    // int -5 below is written as a number.
    a->trace(" - ", static_cast<unsigned long>(Osp::Base::E_SUCCESS));
    EXPECT_EQ(*a->traceLine(0), String(" - Success."));
    a->trace("copy: ", Osp::Base::E_FILE_NOT_FOUND);
    EXPECT_EQ(*a->traceLine(0), String("copy: The file was not found."));
    a->trace("n=", -5);
    EXPECT_EQ(*a->traceLine(0), String("n=-5"));
    a->trace("a", String("b"));
    EXPECT_EQ(*a->traceLine(0), String("ab"));
    // The string is handed over with new and not deleted here: traceN takes ownership.
    a->traceN(new String("own"));
    EXPECT_EQ(*a->traceLine(0), String("own"));
    EXPECT_EQ(*a->traceLine(4), String(" - Success."));
}

// The lower framework (files) traces through the shell's hook into this history.
TEST_F(ShellTest, LowerFrameworkTracesReachTheHistory)
{
    bShell::trace("remove: ", Osp::Base::E_FILE_NOT_FOUND);
    ASSERT_NE(a->traceLine(0), nullptr);
    EXPECT_EQ(*a->traceLine(0), String("remove: The file was not found."));
}

TEST_F(ShellTest, TraceOutDrawsRowsTwentyPixelsApart)
{
    a->trace("older");
    a->trace("newer");
    bPainter painter(nullptr, 200, 100);
    painter.fill(static_cast<int>(0xFF000000u));
    painter.setColor(0xFFFFFFFFu);
    Osp::Graphics::Font font;
    ASSERT_EQ(font.Construct(Osp::Graphics::FONT_STYLE_PLAIN, 10), Osp::Base::E_SUCCESS);
    painter.m_canvas->SetFont(font);
    a->traceOut(painter, 5);
    std::vector<uint32_t> px;
    ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(0, 0, 200, 100), px), Osp::Base::E_SUCCESS);
    // The mask drops the alpha byte, which the opaque black fill sets in every pixel; without it
    // every row would count as lit. Row 6 starts at index 6 * 200 = 1200.
    auto rowLit = [&](int y) {
        for (int x = 0; x < 200; ++x)
            if ((px[static_cast<size_t>(y * 200 + x)] & 0xFFFFFF) != 0) return true;
        return false;
    };
    // Test glyphs are filled boxes: "newer" from y 6, "older" from y 26.
    EXPECT_FALSE(rowLit(5));
    EXPECT_TRUE(rowLit(6));
    EXPECT_TRUE(rowLit(26));
    EXPECT_FALSE(rowLit(60));
}

TEST_F(ShellTest, LogLineShowsElapsedAndDeltaTimes)
{
    // Both advances add up to 75042 ms: 1 minute, 15 seconds and 42 ms, with the milliseconds
    // padded to four digits. The first log call in between is what the 1500 ms delta is measured
    // from.
    clock.advance(75042 - 1500);
    a->log("first");
    clock.advance(1500);
    ::testing::internal::CaptureStderr();
    String line = a->log("abc", true);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, String("   1:15.0042 abc - 1500 ms"));
    EXPECT_EQ(err, "   1:15.0042 abc - 1500 ms\n");
    clock.advance(2);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a->log("x"), String("   1:15.0044 x"));
    // A long text is cut: the line holds at most 256 characters, delta part and all.
    String cut = a->log(String(std::u16string(300, u'y')), true);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut.GetLength(), 256);
    EXPECT_TRUE(cut.StartsWith(String("   1:15.0044 yyy")));
    // The time prefix takes 13 characters, so 243 of the 300 letters fit and nothing is left for
    // the delta part.
    EXPECT_EQ(cut[255], u'y');
    // The inner call yields the current tick and the outer one the time since then, which is 0
    // because the manual clock stands still.
    EXPECT_EQ(bApp::tickCount(bApp::tickCount(0)), 0);
}

}  // namespace
