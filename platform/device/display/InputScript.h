#pragma once
// A script of timed touches and keys, replayed by the display backends for
// tests, demos and automation. One action per line, times in ms from the
// start of the event loop, '#' starts a comment:
//   <ms> tap X Y | press X Y | move X Y | release X Y
//   <ms> drag X1 Y1 X2 Y2 DURATION_MS   (press, a move every 16 ms, release)
//   <ms> key side-up|side-down|camera|yes|no   (press, then release)
//   <ms> screenshot PATH   (a PNG of the frame shown at that moment; no spaces in PATH)
//   <ms> quit

#include <string>
#include <vector>

namespace Osp { namespace Device {

struct InputAction {
    enum Kind { PRESS, MOVE, RELEASE, KEY_DOWN, KEY_UP, QUIT, SCREENSHOT };
    long long atMs = 0;
    Kind kind = PRESS;
    int x = 0;
    int y = 0;
    int key = 0;       // Osp::Ui key code for KeyDown / KeyUp
    std::string path;  // Screenshot

    bool operator==(const InputAction&) const = default;
};

struct InputScriptError {
    int line = 0;
    std::string message;
};

class InputScript {
public:
    static constexpr int DRAG_STEP_MS = 16;

    // Parses one line, appending its actions. Blank and comment lines add
    // nothing and succeed. On failure nothing is appended and error says why.
    static bool parseLine(const std::string& line, std::vector<InputAction>& out, std::string& error);

    // Parses a whole script; bad lines are collected in errors and skipped.
    // The actions come out ordered by time, lines at the same time in file order.
    static InputScript parse(const std::string& text);
    // Reads and parses a file. A file that cannot be read gives an empty
    // script and one error with line 0.
    static InputScript load(const std::string& path);

    // Writes each error once to stderr, prefixed with the script's name.
    void reportErrors(const std::string& name) const;

    std::vector<InputAction> actions;
    std::vector<InputScriptError> errors;
};

}}  // namespace Osp::Device
