/*
 * Folds several keyboard keys onto each device key with one switch. It works on key symbols, not
 * physical positions, so letters follow the user's keyboard layout.
 */
#include "platform/device/display/SdlKeyMap.h"

#include <SDL_keycode.h>

#include "platform/ui/KeyCode.h"

namespace Osp { namespace Device {

int keyCodeForSdlKey(int sdlKey)
{
    switch (sdlKey) {
    case SDLK_PAGEUP:
    case SDLK_F7:
    case SDLK_UP: return Ui::KEY_SIDE_UP;
    case SDLK_PAGEDOWN:
    case SDLK_F8:
    case SDLK_DOWN: return Ui::KEY_SIDE_DOWN;
    case SDLK_F9:
    case SDLK_c:
    case SDLK_SPACE: return Ui::KEY_CAMERA;
    case SDLK_y:
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Ui::KEY_YES;
    case SDLK_n:
    case SDLK_ESCAPE: return Ui::KEY_NO;
    default: return Ui::KEY_INVALID;
    }
}

}}  // namespace Osp::Device
