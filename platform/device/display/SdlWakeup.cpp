#include "platform/device/display/SdlWakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client-core.h>
#endif

#include "platform/device/EventLoop.h"

namespace Osp { namespace Device {

namespace {

// The descriptor of the display server connection (X11 or Wayland), or -1.
// Only a wake-up: SDL reads and dispatches what arrives on it when pumped.
int displayConnectionFd(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) return ConnectionNumber(info.info.x11.display);
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display) return wl_display_get_fd(info.info.wl.display);
#endif
    return -1;
}

}  // namespace

int SdlWakeup::onEvent(void* self, SDL_Event* event)
{
    // SDL_PollEvent queues a marker of its own on every call and takes it
    // back itself: it is no input, and counting it would keep the loop awake.
    if (event && event->type == SDL_POLLSENTINEL) return 1;
    // Any thread: only signal; the event thread reads the queue.
    SdlWakeup* w = static_cast<SdlWakeup*>(self);
    ++w->m_announced;
    const int fd = w->m_eventFd;
    const uint64_t one = 1;
    if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
        // Full or closed: the loop is woken already, or no longer listening.
    }
    return 1;
}

void SdlWakeup::start(SDL_Window* window, std::function<void()> onInput)
{
    stop();
    m_onInput = std::move(onInput);
    EventLoop& loop = EventLoop::instance();
    auto handler = [this](short) {
        if (m_onInput) m_onInput();
    };
    m_eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    settle();
    if (m_eventFd >= 0) {
        SDL_AddEventWatch(&SdlWakeup::onEvent, this);
        m_sdlWatch = true;
        m_eventWatch = loop.watchFd(m_eventFd, POLLIN, handler);
    }
    const int connection = displayConnectionFd(window);
    if (connection >= 0) {
        m_connectionWatch = loop.watchFd(connection, POLLIN, [this](short) {
            ++m_connectionWakeups;
            if (m_onInput) m_onInput();
        });
    }
}

void SdlWakeup::drain()
{
    uint64_t count = 0;
    if (m_eventFd >= 0 && ::read(m_eventFd, &count, sizeof count) < 0) {
        // Not signalled: nothing to clear.
    }
}

void SdlWakeup::afterRead()
{
    // An event announced after this clear signals again; one announced
    // before it but not yet queued (another thread between SDL's watch and
    // its queue) is what behind() still sees.
    drain();
    if (!behind()) {
        m_rechecksLeft = RECHECKS;
        return;
    }
    if (m_recheckTimer) return;
    if (m_rechecksLeft-- <= 0) {
        settle();
        m_rechecksLeft = RECHECKS;
        return;
    }
    m_recheckTimer = EventLoop::instance().addTimer(RECHECK_MS, [this] {
        m_recheckTimer = 0;
        if (m_onInput) m_onInput();
    });
}

void SdlWakeup::stop()
{
    EventLoop& loop = EventLoop::instance();
    if (m_eventWatch) loop.unwatchFd(m_eventWatch);
    if (m_connectionWatch) loop.unwatchFd(m_connectionWatch);
    if (m_recheckTimer) loop.cancelTimer(m_recheckTimer);
    m_eventWatch = m_connectionWatch = m_recheckTimer = 0;
    m_rechecksLeft = RECHECKS;
    if (m_sdlWatch) SDL_DelEventWatch(&SdlWakeup::onEvent, this);
    m_sdlWatch = false;
    if (m_eventFd >= 0) ::close(m_eventFd);
    m_eventFd = -1;
    m_onInput = nullptr;
}

}}  // namespace Osp::Device
