#pragma once
// Where a backend sends the input it gathers. The program wires it to the UI
// layer's sink; tests record into it instead.

#include <functional>

#include "platform/ui/internal/InputSink.h"

namespace Osp { namespace Device {

struct DisplayInput {
    std::function<void(Ui::TouchStatus kind, int x, int y)> touch;
    std::function<void()> releaseTouch;  // a held touch lets go where it is
    std::function<void(int keyCode, bool pressed)> key;
    std::function<void()> terminate;

    // Osp::Ui::deliverTouch / releaseTouch / deliverKey / requestTerminate.
    static DisplayInput uiSink();
};

}}  // namespace Osp::Device
