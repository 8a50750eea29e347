/*
 * Shows frames in an SDL Wayland window by copying changed pixels into memory shared with the
 * compositor and committing one of several buffers to SDL's surface. The objects it creates live
 * on a private event queue of SDL's connection, so their replies are dispatched here, although
 * either side may read them off the socket. A successful open must come before present. Each
 * present picks a buffer the compositor does not hold, brings it up to date, commits it and waits
 * a limited time for a reply. Failures return false and leave the reason in m_error. Without
 * Wayland in the build, open and present just fail.
 */
#include "platform/device/display/WaylandShmPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#endif

namespace Osp { namespace Device {

bool WaylandShmPresenter::fail(const std::string& why)
{
    m_error = why;
    return false;
}

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

namespace {

using Clock = std::chrono::steady_clock;

// Runs during the roundtrip in open(), once for each global the compositor announces; data is the
// address of m_shm. Only the first wl_shm is bound, so a second announcement cannot replace and
// leak it.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/)
{
    auto* shm = static_cast<wl_shm**>(data);
    if (!*shm && std::strcmp(interface, wl_shm_interface.name) == 0)
        *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {onGlobal, onGlobalRemove};

// The compositor has finished reading this buffer, so freeBuffer() may hand it out again. It runs
// only when m_queue is dispatched, hence the dispatching in present() and readOnce().
void onRelease(void* data, wl_buffer*) { static_cast<WaylandShmPresenter::Buffer*>(data)->busy = false; }

const wl_buffer_listener BUFFER_LISTENER = {onRelease};

// data is the address of m_sync; setting it to null is what ends the loop in awaitReply() and
// keeps close() from destroying the callback a second time.
void onSyncDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<wl_callback**>(data) = nullptr;
    wl_callback_destroy(callback);
}

const wl_callback_listener SYNC_LISTENER = {onSyncDone};

// A display proxy whose requests' new objects (and their events) belong to
// the queue: none of SDL's dispatching sees them.
wl_display* wrapperOn(wl_display* display, wl_event_queue* queue)
{
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapper) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    return wrapper;
}

// Never negative, because poll() takes a negative timeout as waiting without limit. Part
// milliseconds are cut off: 0.7 ms left gives 0, which the waiting loops treat as expired.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool WaylandShmPresenter::open(SDL_Window* window)
{
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
        !info.info.wl.display || !info.info.wl.surface)
        return fail("the window is no Wayland window");
    m_display = info.info.wl.display;
    m_surface = info.info.wl.surface;
    m_queue = wl_display_create_queue(m_display);
    m_onQueue = m_queue ? wrapperOn(m_display, m_queue) : nullptr;
    if (!m_onQueue) {
        close();
        return fail("cannot make an event queue on the Wayland connection");
    }
    // Asked for through the wrapper, so the registry is on m_queue from its creation and its
    // announcements go to onGlobal rather than to SDL's dispatching.
    wl_registry* registry = wl_display_get_registry(m_onQueue);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, &m_shm);
    const bool answered = wl_display_roundtrip_queue(m_display, m_queue) >= 0;
    wl_registry_destroy(registry);
    if (!answered || !m_shm) {
        close();
        return fail(answered ? "the compositor offers no shared memory (wl_shm)" : "the Wayland connection failed");
    }
    m_error.clear();
    return true;
}

void WaylandShmPresenter::dropBuffers()
{
    // Destroying the proxies first means a late release event can no longer reach a Buffer that
    // has been reset or reused.
    for (Buffer& b : m_buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b = Buffer{};
    }
    if (m_memory) ::munmap(m_memory, m_size);
    m_memory = nullptr;
    m_size = 0;
    m_width = m_height = 0;
}

void WaylandShmPresenter::close()
{
    dropBuffers();
    if (m_shm) wl_shm_destroy(m_shm);
    // A reply we stopped waiting for must not arrive on a queue that is gone.
    if (m_sync) wl_callback_destroy(m_sync);
    m_sync = nullptr;
    // The wrapper and the proxies above belong to the queue and have to go before it. The display
    // and surface are SDL's and are only forgotten.
    if (m_onQueue) wl_proxy_wrapper_destroy(m_onQueue);
    m_onQueue = nullptr;
    if (m_queue) wl_event_queue_destroy(m_queue);
    m_shm = nullptr;
    m_queue = nullptr;
    m_display = nullptr;
    m_surface = nullptr;
}

// Puts all buffers one after another in a single mapping. At 240x400 a frame takes 240 * 400 * 4 =
// 384000 bytes, so buffer 1 starts at byte 384000. Any earlier buffers are dropped first, even if
// this then fails.
bool WaylandShmPresenter::makeBuffers(int width, int height)
{
    dropBuffers();
    const size_t frame = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
    const size_t size = frame * BUFFERS;
    const int fd = ::memfd_create("zim-frames", MFD_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot make shared memory for frames: ") + std::strerror(errno));
    void* memory = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
        memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(std::string("cannot map shared memory for frames: ") + std::strerror(error));
    }
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, static_cast<int32_t>(size));
    ::close(fd);  // the compositor has its own copy of the descriptor once sent
    m_memory = memory;
    m_size = size;
    m_width = width;
    m_height = height;
    const Graphics::Rectangle all(0, 0, width, height);
    for (int i = 0; i < BUFFERS; ++i) {
        Buffer& b = m_buffers[i];
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(memory) + frame * static_cast<size_t>(i));
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(frame * static_cast<size_t>(i)), width, height,
                                             width * static_cast<int32_t>(sizeof(uint32_t)), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &BUFFER_LISTENER, &b);
        // New memory holds no picture yet, so the first use of each buffer copies the whole frame.
        b.stale.add(all);
    }
    wl_shm_pool_destroy(pool);  // the buffers keep what they need of it
    return true;
}

WaylandShmPresenter::Buffer* WaylandShmPresenter::freeBuffer()
{
    for (Buffer& b : m_buffers)
        if (!b.busy) return &b;
    return nullptr;
}

// One step of waiting: dispatches what is already queued, or else sleeps up to timeoutMs for more.
// True also covers a timeout or an interrupted poll, so callers must test their own condition
// again; false means the connection failed.
bool WaylandShmPresenter::readOnce(int timeoutMs)
{
    // Events of ours already read (by SDL) are dispatched first.
    if (wl_display_prepare_read_queue(m_display, m_queue) != 0)
        return wl_display_dispatch_queue_pending(m_display, m_queue) >= 0;
    // Sends our pending requests before sleeping; the compositor cannot answer what it has not
    // received.
    wl_display_flush(m_display);
    pollfd p{wl_display_get_fd(m_display), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    const int error = errno;
    if (ready <= 0) {
        // A successful prepare must be followed by a read or a cancel, otherwise other readers of
        // the connection would block.
        wl_display_cancel_read(m_display);
        return ready == 0 || error == EINTR;
    }
    if (wl_display_read_events(m_display) < 0) return false;
    return wl_display_dispatch_queue_pending(m_display, m_queue) >= 0;
}

// Returns true on a timeout as well. m_sync then stays set until a later dispatch runs onSyncDone,
// or until the next call or close() destroys it.
bool WaylandShmPresenter::awaitReply()
{
    if (m_sync) wl_callback_destroy(m_sync);
    m_sync = wl_display_sync(m_onQueue);
    wl_callback_add_listener(m_sync, &SYNC_LISTENER, &m_sync);
    const auto deadline = Clock::now() + std::chrono::milliseconds(REPLY_WAIT_MS);
    // A compositor busy for longer has its reply read later like any other
    // event: the frame is committed either way.
    while (m_sync && remainingMs(deadline) > 0)
        if (!readOnce(remainingMs(deadline))) return fail("the Wayland connection failed");
    return true;
}

// pixels holds the whole frame, rows packed without padding, even when little has changed. The
// wait for a free buffer and the wait for the reply each have their own limit, so a call can block
// for about twice REPLY_WAIT_MS.
bool WaylandShmPresenter::present(const uint32_t* pixels, int width, int height, const Graphics::DirtyRegion& changed)
{
    if (!isOpen()) return fail("not open");
    if (width <= 0 || height <= 0) return true;
    // Buffers given back since the last present (read by SDL meanwhile).
    if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0) return fail("the Wayland connection failed");
    const Graphics::Rectangle all(0, 0, width, height);
    Graphics::DirtyRegion damage;
    if (width != m_width || height != m_height) {
        if (!makeBuffers(width, height)) return false;
        damage.add(all);
    } else {
        damage = changed;
        damage.clipTo(all);
        if (damage.empty()) return true;
    }
    Buffer* b = freeBuffer();
    const auto deadline = Clock::now() + std::chrono::milliseconds(REPLY_WAIT_MS);
    while (!b && remainingMs(deadline) > 0) {
        if (!readOnce(remainingMs(deadline))) return fail("the Wayland connection failed");
        b = freeBuffer();
    }
    if (!b) {
        // Still both held: a new pair takes the whole frame; the compositor
        // keeps what it holds of the old one until it is done with it.
        if (!makeBuffers(width, height)) return false;
        damage.clear();
        damage.add(all);
        b = freeBuffer();
    }
    // The buffer lacks this frame's changes and those made while the other
    // one was shown.
    Graphics::DirtyRegion copy = b->stale;
    // Example: buffer 0 shows frame 1, then buffer 1 shows frame 2 with rectangle R changed. R was
    // added to buffer 0's stale region, so frame 3 in buffer 0 copies R along with its own
    // changes.
    copy.add(damage);
    copy.clipTo(all);
    const size_t stride = static_cast<size_t>(width);
    for (const Graphics::Rectangle& r : copy)
        for (int y = r.y; y < r.y + r.height; ++y) {
            // The same index serves source and target, as both have rows of width pixels: at width
            // 240, x 10 and y 2 give 2 * 240 + 10 = 490.
            const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(r.x);
            std::memcpy(b->pixels + at, pixels + at, static_cast<size_t>(r.width) * sizeof(uint32_t));
        }
    b->stale.clear();
    // Only this frame's damage is added; what the others missed earlier is already in their stale
    // regions.
    for (Buffer& other : m_buffers)
        if (&other != b) other.stale.add(damage);

    wl_surface_attach(m_surface, b->buffer, 0, 0);
    // SDL created the surface, so its version is not ours to choose, and a request newer than that
    // version would be a protocol error.
    const bool inBuffer =
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(m_surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const Graphics::Rectangle& r : damage) {
        if (inBuffer) wl_surface_damage_buffer(m_surface, r.x, r.y, r.width, r.height);
        else wl_surface_damage(m_surface, r.x, r.y, r.width, r.height);  // the same at scale 1
    }
    // Attach and damage stay pending until this commit applies them together. From here the
    // compositor may read the buffer, so it counts as busy until onRelease.
    wl_surface_commit(m_surface);
    b->busy = true;
    return awaitReply();
}

bool WaylandShmPresenter::eventsWaiting() const
{
    if (!m_display) return false;
    // Refused exactly when the default queue (SDL's) holds events.
    if (wl_display_prepare_read(m_display) != 0) return true;
    // This was only a test, so the read announced by the successful prepare is withdrawn.
    wl_display_cancel_read(m_display);
    return false;
}

#else

bool WaylandShmPresenter::open(SDL_Window*) { return fail("built without Wayland"); }
// open() never succeeds in this build, so there is nothing to release.
void WaylandShmPresenter::close() {}
bool WaylandShmPresenter::present(const uint32_t*, int, int, const Graphics::DirtyRegion&)
{
    return fail("built without Wayland");
}
bool WaylandShmPresenter::eventsWaiting() const { return false; }

#endif

}}  // namespace Osp::Device
