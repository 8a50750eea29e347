#pragma once
// Shows frames in SDL's Wayland window straight from shared memory, for when
// the GL behind SDL's renderer is rasterised by the processor: that draws and
// hands over the whole window on every present, where this copies only what
// changed into one of two wl_shm buffers and tells the compositor just that
// rectangle. The compositor's reply to each present (the buffer it gave back)
// is read before present() returns, so it does not wake the event loop again
// a moment later. No frame callbacks are asked for: frames come at most ten a
// second, from the form's timer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/DirtyRegion.h"

struct SDL_Window;
struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct wl_shm;
struct wl_buffer;
struct wl_callback;

namespace Osp { namespace Device {

class WaylandShmPresenter {
public:
    static constexpr int BUFFERS = 2;
    // How long a present waits for the compositor's reply, or for one of the
    // buffers it holds (then a new pair is made).
    static constexpr int REPLY_WAIT_MS = 200;

    WaylandShmPresenter() = default;
    ~WaylandShmPresenter() { close(); }
    WaylandShmPresenter(const WaylandShmPresenter&) = delete;
    WaylandShmPresenter& operator=(const WaylandShmPresenter&) = delete;

    // False, with error() saying why, for a window that is no Wayland one or
    // a compositor without shared memory.
    bool open(SDL_Window* window);
    void close();
    bool isOpen() const { return m_shm != nullptr; }
    // Shows a frame of pixels (0xAARRGGBB, `width` a row) where `changed` says
    // what differs from the last frame shown; a new size shows all of it.
    // False, with error() saying why, when the frame could not be shown.
    bool present(const uint32_t* pixels, int width, int height, const Graphics::DirtyRegion& changed);
    // Whether reading the reply also took window events (input) off the
    // connection: they wait for SDL to dispatch them, and the connection's
    // descriptor will not wake the loop for them.
    bool eventsWaiting() const;
    const std::string& error() const { return m_error; }

    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        bool busy = false;            // the compositor may still read it
        Graphics::DirtyRegion stale;  // what it lacks of the newest frame
    };

private:
    bool fail(const std::string& why);
    bool makeBuffers(int width, int height);
    void dropBuffers();
    Buffer* freeBuffer();
    // Reads and dispatches our queue until the sync sent after the last
    // commit is answered, or for REPLY_WAIT_MS; false when the connection failed.
    bool awaitReply();
    bool readOnce(int timeoutMs);

    wl_display* m_display = nullptr;
    wl_surface* m_surface = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_display* m_onQueue = nullptr;  // the display as a proxy of our queue: its new objects are ours
    wl_shm* m_shm = nullptr;
    Buffer m_buffers[BUFFERS];
    void* m_memory = nullptr;
    size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    wl_callback* m_sync = nullptr;  // the sync after the last commit, until answered
    std::string m_error;
};

}}  // namespace Osp::Device
