#pragma once
// Where a display backend hands its raw input, on the event thread. The UI
// layer turns it into the form's listener calls (press, move, release, long
// press, double press; key press and release), or into answers while a modal
// message box is up.

namespace Osp { namespace Ui {

enum class RawTouch { Down, Move, Up };

void deliverTouch(RawTouch kind, int x, int y);  // form coordinates (480 x 800 logical)
void deliverKey(int keyCode, bool pressed);      // the platform's key codes (KeyCode.h)
void requestTerminate();                         // the window was closed

}}  // namespace Osp::Ui
