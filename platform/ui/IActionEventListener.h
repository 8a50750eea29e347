#pragma once

namespace Osp { namespace Ui {

class Control;

// Told when a soft key or the option key is pressed, with its action id.
class IActionEventListener {
public:
    virtual ~IActionEventListener() = default;
    virtual void OnActionPerformed(const Control& source, int actionId) = 0;
};

}}  // namespace Osp::Ui
