/*
 * Turns script text into a time-ordered list of input actions. Loading reads the whole file and
 * hands it to the parser, which feeds it line by line to parseLine and collects either actions or
 * a numbered error from each. One line may expand into several actions, and the final sort merges
 * those of overlapping lines into one timeline.
 */
#include "platform/device/display/InputScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/ui/KeyCode.h"

namespace Osp { namespace Device {

namespace {

// Bounds keep interpolation and time arithmetic far from overflow and a drag
// from expanding into an unbounded number of moves.
constexpr long long MAX_TIME_MS = 1000LL * 60 * 60 * 24 * 365;
// At one move per 16 ms, the longest drag gives 37500 moves, counting the final one at the end
// point.
constexpr long long MAX_DRAG_MS = 10LL * 60 * 1000;
constexpr long long MAX_COORD = 100000;

// The cast to unsigned char is needed because std::tolower is undefined for negative char values
// other than EOF.
std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts a token only if all of it is a decimal integer within lo..hi, both included, so "12px",
// "1.5" and "+5" fail. An out-of-range number is still written to value, so callers must test the
// result first.
bool toNumber(const std::string& token, long long lo, long long hi, long long& value)
{
    const char* end = token.data() + token.size();
    auto [p, ec] = std::from_chars(token.data(), end, value);
    return ec == std::errc() && p == end && value >= lo && value <= hi;
}

struct KeyName {
    const char* name;
    int code;
};
constexpr KeyName KEYS[] = {
    {"side-up", Ui::KEY_SIDE_UP}, {"side-down", Ui::KEY_SIDE_DOWN}, {"camera", Ui::KEY_CAMERA}, {"yes", Ui::KEY_YES},
    {"no", Ui::KEY_NO},
};

// The narrowing to int loses nothing, as coordinates were already held to MAX_COORD and
// interpolated points lie between such ends.
InputAction touch(long long at, InputAction::Kind kind, long long x, long long y)
{
    InputAction a;
    a.atMs = at;
    a.kind = kind;
    a.x = static_cast<int>(x);
    a.y = static_cast<int>(y);
    return a;
}

// Positions are interpolated from the start point, so rounding errors do not add up. "100 drag 0 0
// 100 50 40" presses at 100, moves to (40,20) at 116 and (80,40) at 132, then moves to (100,50)
// and releases at 140. A zero duration skips the loop, and with it the division.
void addDrag(long long at, const long long* v, std::vector<InputAction>& out)
{
    const long long x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3], duration = v[4];
    out.push_back(touch(at, InputAction::PRESS, x1, y1));
    for (long long t = InputScript::DRAG_STEP_MS; t < duration; t += InputScript::DRAG_STEP_MS)
        out.push_back(touch(at + t, InputAction::MOVE, x1 + (x2 - x1) * t / duration, y1 + (y2 - y1) * t / duration));
    out.push_back(touch(at + duration, InputAction::MOVE, x2, y2));
    out.push_back(touch(at + duration, InputAction::RELEASE, x2, y2));
}

}  // namespace

bool InputScript::parseLine(const std::string& line, std::vector<InputAction>& out, std::string& error)
{
    // Without a '#', find gives npos and substr keeps the whole line. The cut comes before
    // splitting, so a '#' inside a screenshot path also ends the line.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    if (tokens.empty()) return true;

    long long at = 0;
    if (!toNumber(tokens[0], 0, MAX_TIME_MS, at)) {
        error = "expected a time in ms, got '" + tokens[0] + "'";
        return false;
    }
    if (tokens.size() < 2) {
        error = "missing action after the time";
        return false;
    }
    const std::string verb = lower(tokens[1]);
    const size_t args = tokens.size() - 2;

    if (verb == "quit") {
        if (args != 0) {
            error = "quit takes no arguments";
            return false;
        }
        InputAction a;
        a.atMs = at;
        a.kind = InputAction::QUIT;
        out.push_back(a);
        return true;
    }
    if (verb == "screenshot") {
        if (args != 1) {
            error = "screenshot takes one PATH";
            return false;
        }
        InputAction a;
        a.atMs = at;
        a.kind = InputAction::SCREENSHOT;
        a.path = tokens[2];
        out.push_back(a);
        return true;
    }
    if (verb == "key") {
        if (args != 1) {
            error = "key takes one name: side-up, side-down, camera, yes or no";
            return false;
        }
        const std::string name = lower(tokens[2]);
        // Both actions carry the same time; the stable sort in parse keeps the press ahead of its
        // release.
        for (const KeyName& k : KEYS) {
            if (name != k.name) continue;
            InputAction a;
            a.atMs = at;
            a.key = k.code;
            a.kind = InputAction::KEY_DOWN;
            out.push_back(a);
            a.kind = InputAction::KEY_UP;
            out.push_back(a);
            return true;
        }
        error = "unknown key '" + tokens[2] + "'";
        return false;
    }

    const bool isDrag = verb == "drag";
    const bool isPoint = verb == "tap" || verb == "press" || verb == "move" || verb == "release";
    if (!isDrag && !isPoint) {
        error = "unknown action '" + tokens[1] + "'";
        return false;
    }
    const size_t want = isDrag ? 5 : 2;
    if (args != want) {
        error = verb + (isDrag ? " takes X1 Y1 X2 Y2 DURATION_MS" : " takes X Y");
        return false;
    }
    // Numbers are all checked before anything is appended, which keeps a failed line from leaving
    // half a gesture in out.
    long long v[5] = {};
    for (size_t i = 0; i < want; ++i) {
        const bool isDuration = isDrag && i == 4;
        const bool ok = isDuration ? toNumber(tokens[2 + i], 0, MAX_DRAG_MS, v[i])
                                   : toNumber(tokens[2 + i], -MAX_COORD, MAX_COORD, v[i]);
        if (!ok) {
            error = "bad number '" + tokens[2 + i] + "'";
            return false;
        }
    }

    if (isDrag) {
        addDrag(at, v, out);
    } else if (verb == "tap") {
        out.push_back(touch(at, InputAction::PRESS, v[0], v[1]));
        out.push_back(touch(at, InputAction::RELEASE, v[0], v[1]));
    } else {
        const InputAction::Kind kind = verb == "press"  ? InputAction::PRESS
                                       : verb == "move" ? InputAction::MOVE
                                                        : InputAction::RELEASE;
        out.push_back(touch(at, kind, v[0], v[1]));
    }
    return true;
}

InputScript InputScript::parse(const std::string& text)
{
    InputScript script;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string error;
        if (!parseLine(line, script.actions, error)) script.errors.push_back(InputScriptError{number, error});
    }
    // Needed even for a file written in time order: a drag starting at 0 for 100 ms is appended
    // whole, so a key line at 50 must move in among its steps. Stability keeps press, move and
    // release at equal times in sequence.
    std::stable_sort(script.actions.begin(), script.actions.end(),
                     [](const InputAction& a, const InputAction& b) { return a.atMs < b.atMs; });
    return script;
}

InputScript InputScript::load(const std::string& path)
{
    // Binary mode leaves line endings untouched; a trailing carriage return counts as whitespace
    // when the line is split.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        InputScript script;
        script.errors.push_back(InputScriptError{0, "cannot read the file"});
        return script;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

void InputScript::reportErrors(const std::string& name) const
{
    for (const InputScriptError& e : errors) {
        if (e.line > 0) std::fprintf(stderr, "%s:%d: %s (line skipped)\n", name.c_str(), e.line, e.message.c_str());
        else std::fprintf(stderr, "%s: %s\n", name.c_str(), e.message.c_str());
    }
}

}}  // namespace Osp::Device
