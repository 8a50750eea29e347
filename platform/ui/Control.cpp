/*
 * Holds a control's geometry, flags and focus, and defers repaints to the event loop.
 * RequestRedraw marks what is wanted and posts a callback; the callback clears the marks, calls
 * OnDraw and, if asked, presents the screen. Focus is one pointer shared by the controls, so
 * giving it to one takes it from another.
 */
#include "platform/ui/Control.h"

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/ui/internal/ScreenLink.h"

namespace Osp { namespace Ui {

using namespace Osp::Base;

namespace {
const Control* s_focused = nullptr;
}  // namespace

Control::Control()
    : m_bounds(0, 0, Device::profile().screenWidth, Device::profile().screenHeight),
      m_alive(std::make_shared<bool>(true))
{}

Control::~Control()
{
    *m_alive = false;
    if (s_focused == this) s_focused = nullptr;
}

result Control::Draw() { return OnDraw(); }

result Control::Show()
{
    presentScreen();
    return E_SUCCESS;
}

void Control::RequestRedraw(bool show) const
{
    // Recorded even when a draw is already posted: a request with show false followed by one with
    // true gives one draw and one present.
    if (show) m_presentPosted = true;
    if (m_drawPosted) return;
    m_drawPosted = true;
    std::weak_ptr<bool> alive = m_alive;
    Device::EventLoop::instance().post([this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        Control* self = const_cast<Control*>(this);
        bool present = m_presentPosted;
        // Cleared before OnDraw, so a request made while painting posts a new draw instead of
        // being lost.
        m_drawPosted = false;
        m_presentPosted = false;
        if (!m_shown) return;
        self->OnDraw();
        if (present) presentScreen();
    });
}

result Control::SetFocus()
{
    s_focused = this;
    return E_SUCCESS;
}

bool Control::HasFocus() const { return s_focused == this; }

result Control::SetShowState(bool state)
{
    m_shown = state;
    return E_SUCCESS;
}

result Control::SetEnabled(bool enable)
{
    m_enabled = enable;
    return E_SUCCESS;
}

result Control::SetBounds(const Osp::Graphics::Rectangle& rect)
{
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    m_bounds = rect;
    return E_SUCCESS;
}

}}  // namespace Osp::Ui
