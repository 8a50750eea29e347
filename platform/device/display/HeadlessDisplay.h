#pragma once
// No window: frames are kept for the screenshot, input comes only from the
// input script.

#include "platform/device/display/DisplayBase.h"

namespace Osp { namespace Device {

class HeadlessDisplay : public DisplayBase {
public:
    explicit HeadlessDisplay(DisplayInput input) : DisplayBase(std::move(input)) {}

    bool open() override;
    void present() override { (void)keepFrame(); }
    void pollInput() override { pollScript(); }
    void close() override {}
    bool isHeadless() const override { return true; }
};

}}  // namespace Osp::Device
