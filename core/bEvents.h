#pragma once
// The framework's event vocabulary: the small integers that travel from the
// form base to the screen, its objects and the application. Handlers keep
// int parameters (a derived form may pass its own codes); these are the names
// to compare them with.

// Touch kinds, passed to touchEvent, bScreen::touch and every object's touch.
enum TouchKind {
    TOUCH_PRESS = 1,
    TOUCH_RELEASE = 2,
    TOUCH_LONGPRESS = 3,
    TOUCH_DOUBLEPRESS = 4,
    TOUCH_MOVE = 5,  // also the kind of hold polling (bScreen::touchHold)
    TOUCH_FOCUSIN = 6,
    TOUCH_FOCUSOUT = 7,
};

// Key kinds, passed to keyEvent with the platform's key code
// (Osp::Ui::KEY_SIDE_UP, KEY_SIDE_DOWN, KEY_CAMERA, ...).
enum KeyKind {
    KEY_PRESS = 17,
    KEY_RELEASE = 18,
    KEY_LONGPRESS = 19,
};

// System events sent to the form's systemEvent: group in the upper hex
// digit, state in the lower.
enum SystemEvent {
    SYSTEM_BACKGROUND = 0x10,
    SYSTEM_FOREGROUND = 0x11,
    SYSTEM_LOW_MEMORY = 0x21,
    SYSTEM_LOW_BATTERY = 0x22,
    SYSTEM_SCREEN_OFF = 0x30,
    SYSTEM_SCREEN_ON = 0x31,
};

// The image slots of a button.
enum ButtonImage {
    IMG_NORMAL = 0,
    IMG_PRESSED = 1,
    IMG_ON = 2,
    IMG_ON_PRESSED = 3,
    IMG_DISABLED = 4,
    IMAGE_COUNT = 5,
};

// Style names bApp::msgBox accepts (any letter case); an empty style is a
// notice that closes itself.
inline constexpr const char* BOX_STYLE_OK = "Ok";
inline constexpr const char* BOX_STYLE_CANCEL = "Cancel";
inline constexpr const char* BOX_STYLE_OKCANCEL = "OkCancel";
inline constexpr const char* BOX_STYLE_YESNO = "YesNo";
inline constexpr const char* BOX_STYLE_YESNOCANCEL = "YesNoCancel";
inline constexpr const char* BOX_STYLE_ABORTRETRYIGNORE = "ABORTRETRYIGNORE";
inline constexpr const char* BOX_STYLE_CANCELTRYCONTINUE = "CANCELTRYCONTINUE";

// What bApp::msgBox returns: the platform's modal results.
enum BoxResult {
    BOX_CLOSED = 0,  // timed out, closed without an answer, or failed
    BOX_OK = 1,
    BOX_CANCEL = 2,
    BOX_YES = 3,
    BOX_NO = 4,
    BOX_ABORT = 5,
    BOX_TRY = 6,
    BOX_RETRY = 7,
    BOX_IGNORE = 8,
    BOX_CONTINUE = 9,
};
