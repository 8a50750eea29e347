#pragma once

#include "platform/base/Result.h"

namespace Osp { namespace Ui {

class Control;

// Touch settings of a control.
class Touch {
public:
    result SetMultipointEnabled(const Control& control, bool enable);
    bool IsMultipointEnabled(const Control& control) const;

private:
    const Control* m_multipoint = nullptr;  // the one control with multi-point on
};

}}  // namespace Osp::Ui
