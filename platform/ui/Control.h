#pragma once
// A visible control on the screen. Drawing goes into the screen's frame
// buffer; redraw requests are coalesced into one posted draw per control.

#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/graphics/Types.h"

namespace Osp { namespace Ui {

class Control : public Osp::Base::Object {
public:
    Control();
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Called by the platform: when added to a frame, when removed, on each draw.
    virtual result OnInitializing() { return Osp::Base::E_SUCCESS; }
    virtual result OnTerminating() { return Osp::Base::E_SUCCESS; }
    virtual result OnDraw() { return Osp::Base::E_SUCCESS; }

    result Draw();  // paints now (OnDraw)
    result Show();  // presents the screen as it is now
    // Posts one draw (then a present when show is true); requests before it runs merge.
    void RequestRedraw(bool show = true) const;

    result SetFocus();
    bool HasFocus() const;
    result SetShowState(bool state);
    bool GetShowState() const { return m_shown; }
    result SetEnabled(bool enable);
    bool IsEnabled() const { return m_enabled; }

    Osp::Graphics::Rectangle GetBounds() const { return m_bounds; }
    result SetBounds(const Osp::Graphics::Rectangle& rect);
    int GetWidth() const { return m_bounds.width; }
    int GetHeight() const { return m_bounds.height; }

private:
    Osp::Graphics::Rectangle m_bounds;
    bool m_shown = true;
    bool m_enabled = true;
    // Posted draws check this so that a control deleted before its draw runs is skipped.
    std::shared_ptr<bool> m_alive;
    mutable bool m_drawPosted = false;
    mutable bool m_presentPosted = false;
};

}}  // namespace Osp::Ui
