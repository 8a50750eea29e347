#pragma once
// Keyboard keys of the window onto the device's hardware keys:
//   side up    Page Up, F7, Up arrow
//   side down  Page Down, F8, Down arrow
//   camera     Space, F9, C (play/pause)
//   yes        Y, Return, keypad Enter
//   no         N, Escape

namespace Osp { namespace Device {

// An SDL key code (SDL_Keycode) to an Osp::Ui key code; KEY_INVALID for keys
// the device does not have.
int keyCodeForSdlKey(int sdlKey);

}}  // namespace Osp::Device
