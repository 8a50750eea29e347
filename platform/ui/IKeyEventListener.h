/*
 * Callback interface through which Form::RaiseKey reports keys; auto-repeat is filtered out
 * earlier, and a long press is timed while the key is held.
 */
#pragma once

#include "platform/ui/KeyCode.h"

namespace Osp { namespace Ui {

class Control;

// Hardware key events of a control.
class IKeyEventListener {
public:
    virtual ~IKeyEventListener() = default;
    virtual void OnKeyPressed(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyReleased(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyLongPressed(const Control& source, KeyCode keyCode) = 0;
};

}}  // namespace Osp::Ui
