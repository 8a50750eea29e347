/*
 * Builds the input table whose callbacks forward straight to the UI layer; they capture nothing,
 * so copies of the table stay valid independently.
 */
#include "platform/device/display/DisplayInput.h"

namespace Osp { namespace Device {

DisplayInput DisplayInput::uiSink()
{
    DisplayInput in;
    in.touch = [](Ui::TouchStatus kind, int x, int y) { Ui::deliverTouch(kind, x, y); };
    in.releaseTouch = [] { Ui::releaseTouch(); };
    in.key = [](int code, bool pressed) { Ui::deliverKey(code, pressed); };
    in.terminate = [] { Ui::requestTerminate(); };
    return in;
}

}}  // namespace Osp::Device
