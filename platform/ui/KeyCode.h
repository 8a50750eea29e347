#pragma once

namespace Osp { namespace Ui {

// The device's hardware keys. The window maps keyboard keys onto them.
enum KeyCode {
    KEY_INVALID = 0,
    KEY_SIDE_UP = 1,
    KEY_SIDE_DOWN = 2,
    KEY_OK = 3,
    KEY_CLEAR = 4,
    KEY_CAMERA = 5,
    KEY_SWITCH = 6,
    KEY_ENTER = 7,
    KEY_BACK = 8,
    KEY_MENU = 9,
    KEY_POWER = 10,
    KEY_YES = 11,  // used while a message box is up
    KEY_NO = 12,
};

// What happened to a key, as raised to a form's key listeners.
enum KeyStatus {
    KEY_PRESSED = 0,
    KEY_RELEASED = 1,
    KEY_LONGPRESSED = 2,
};

}}  // namespace Osp::Ui
