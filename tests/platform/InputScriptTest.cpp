/*
 * Checks how the text of an input script becomes a list of timed actions. Two tables drive
 * parseLine, one with lines that give actions and one with lines that must be refused with a
 * reason. The last tests take whole scripts, where bad lines are collected as errors while the
 * good ones are kept and ordered by time, and then scripts read from a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/display/InputScript.h"
#include "platform/ui/KeyCode.h"
#include "tests/support/DeviceTest.h"

using Osp::Device::InputAction;
using Osp::Device::InputScript;

namespace {

// Builds an expected action. Arguments left out are zero, as the parser has to leave them too,
// because whole actions are compared.
InputAction at(long long ms, InputAction::Kind kind, int x = 0, int y = 0, int key = 0)
{
    InputAction a;
    a.atMs = ms;
    a.kind = kind;
    a.x = x;
    a.y = y;
    a.key = key;
    return a;
}

struct LineCase {
    const char* line;
    // One line may give several actions: a tap is a press and a release at the same time. Empty
    // and comment lines give none and still count as parsed.
    std::vector<InputAction> expected;
};

class InputScriptLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputScriptLines, GivesActions)
{
    std::vector<InputAction> out;
    std::string error;
    ASSERT_TRUE(InputScript::parseLine(GetParam().line, out, error)) << error;
    EXPECT_EQ(out, GetParam().expected);
}

// Blanks and tabs may separate words, and upper case is accepted. Positions off the screen, such
// as -3 900, are kept as written. For the drag to (100, 50) in 40 ms, the step at 16 ms is 16/40
// of the way, (40, 20), and the one at 32 ms is (80, 40); the end follows at 100 + 40 = 140. With
// a duration of 0 the press, the move to the end and the release share one time.
INSTANTIATE_TEST_SUITE_P(
    Table, InputScriptLines,
    ::testing::Values(LineCase{"", {}}, LineCase{"   # only a comment", {}},
                      LineCase{"100 tap 10 20",
                               {at(100, InputAction::PRESS, 10, 20), at(100, InputAction::RELEASE, 10, 20)}},
                      LineCase{"  0\tpress 479 799  # corner", {at(0, InputAction::PRESS, 479, 799)}},
                      LineCase{"5 move -3 900", {at(5, InputAction::MOVE, -3, 900)}},
                      LineCase{"7 release 1 2", {at(7, InputAction::RELEASE, 1, 2)}},
                      LineCase{"10 key side-up",
                               {at(10, InputAction::KEY_DOWN, 0, 0, Osp::Ui::KEY_SIDE_UP),
                                at(10, InputAction::KEY_UP, 0, 0, Osp::Ui::KEY_SIDE_UP)}},
                      LineCase{"10 KEY Camera",
                               {at(10, InputAction::KEY_DOWN, 0, 0, Osp::Ui::KEY_CAMERA),
                                at(10, InputAction::KEY_UP, 0, 0, Osp::Ui::KEY_CAMERA)}},
                      LineCase{"1 key no",
                               {at(1, InputAction::KEY_DOWN, 0, 0, Osp::Ui::KEY_NO),
                                at(1, InputAction::KEY_UP, 0, 0, Osp::Ui::KEY_NO)}},
                      LineCase{"9000 quit", {at(9000, InputAction::QUIT)}},
                      LineCase{"2500 screenshot /tmp/box.png", {[] {
                                   // The helper has no argument for a path, so it is filled in
                                   // here.
                                   InputAction a = at(2500, InputAction::SCREENSHOT);
                                   a.path = "/tmp/box.png";
                                   return a;
                               }()}},
                      // Moves every 16 ms, interpolated, then the end point and the release.
                      LineCase{"100 drag 0 0 100 50 40",
                               {at(100, InputAction::PRESS, 0, 0), at(116, InputAction::MOVE, 40, 20),
                                at(132, InputAction::MOVE, 80, 40), at(140, InputAction::MOVE, 100, 50),
                                at(140, InputAction::RELEASE, 100, 50)}},
                      // A step landing exactly on the end is not doubled.
                      LineCase{"0 drag 10 10 10 42 32",
                               {at(0, InputAction::PRESS, 10, 10), at(16, InputAction::MOVE, 10, 26),
                                at(32, InputAction::MOVE, 10, 42), at(32, InputAction::RELEASE, 10, 42)}},
                      LineCase{"0 drag 5 5 9 9 0",
                               {at(0, InputAction::PRESS, 5, 5), at(0, InputAction::MOVE, 9, 9),
                                at(0, InputAction::RELEASE, 9, 9)}}));

struct BadCase {
    const char* line;
    // A part of the message, not the whole wording, so texts can change as long as they still name
    // the problem.
    const char* mentions;
};

class InputScriptBadLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(InputScriptBadLines, AreRefusedWithAReason)
{
    std::vector<InputAction> out;
    std::string error;
    EXPECT_FALSE(InputScript::parseLine(GetParam().line, out, error));
    // A refused line must leave nothing behind, even if its first words were good, as in "100 tap
    // 1 two".
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// The first three have no usable time: it is missing, negative, or has letters after the digits.
// Numbers have to be whole and in range, so 1.5 and 99999999999 fail, and so does a drag of
// 99999999 ms. Too many arguments are refused just like too few.
INSTANTIATE_TEST_SUITE_P(
    Table, InputScriptBadLines,
    ::testing::Values(BadCase{"tap 1 2", "time"}, BadCase{"-5 tap 1 2", "time"}, BadCase{"12x tap 1 2", "time"},
                      BadCase{"100", "missing"}, BadCase{"100 swipe 1 2", "unknown action"},
                      BadCase{"100 tap 1", "X Y"}, BadCase{"100 tap 1 2 3", "X Y"},
                      BadCase{"100 tap 1 two", "bad number"}, BadCase{"100 tap 1.5 2", "bad number"},
                      BadCase{"100 tap 99999999999 2", "bad number"}, BadCase{"100 drag 0 0 10 10", "DURATION"},
                      BadCase{"100 drag 0 0 10 10 -1", "bad number"},
                      BadCase{"100 drag 0 0 10 10 99999999", "bad number"}, BadCase{"100 key", "key takes"},
                      BadCase{"100 key home", "unknown key"}, BadCase{"100 quit now", "no arguments"},
                      BadCase{"100 screenshot", "one PATH"}, BadCase{"100 screenshot a b", "one PATH"}));

TEST(InputScript, WholeScriptSkipsBadLinesAndOrdersByTime)
{
    const InputScript s = InputScript::parse(
        "# demo\n"
        "200 tap 1 1\n"
        "oops\n"
        "100 press 2 2\n"
        "200 key yes\n"
        "300 fly\n");
    ASSERT_EQ(s.errors.size(), 2u);
    EXPECT_EQ(s.errors[0].line, 3);
    EXPECT_EQ(s.errors[1].line, 6);
    // The press at 100 moves to the front. Actions with the same time keep the order of the
    // script, so at 200 the tap stays before the key, and each press before its release.
    const std::vector<InputAction> expected = {
        at(100, InputAction::PRESS, 2, 2), at(200, InputAction::PRESS, 1, 1), at(200, InputAction::RELEASE, 1, 1),
        at(200, InputAction::KEY_DOWN, 0, 0, Osp::Ui::KEY_YES), at(200, InputAction::KEY_UP, 0, 0, Osp::Ui::KEY_YES)};
    EXPECT_EQ(s.actions, expected);
}

class InputScriptFile : public zimtest::DeviceTest {};

TEST_F(InputScriptFile, LoadReadsAFileAndReportsAMissingOne)
{
    const std::string path = (scratch / "script.txt").string();
    // The first line ends in CR LF, and the CR must not become part of the number 4. The temporary
    // stream is closed at the end of this statement, so the text is on disk before load reads it.
    std::ofstream(path) << "10 tap 3 4\r\n20 quit\n";
    const InputScript s = InputScript::load(path);
    EXPECT_TRUE(s.errors.empty());
    // The tap gives two actions and quit one.
    EXPECT_EQ(s.actions.size(), 3u);
    std::remove(path.c_str());

    const InputScript missing = InputScript::load(path);
    EXPECT_TRUE(missing.actions.empty());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].line, 0);
}

}  // namespace
