#pragma once
// A resizable SDL2 window showing the frame buffer at its logical size,
// letterboxed. Mouse (left button) and one finger become touches; keys map
// onto the device keys (SdlKeyMap.h); closing the window asks to terminate.
// The window only presents finished frames: each present is one texture upload
// (or, on Wayland with GL drawn by the processor, a copy of what changed into
// shared memory: WaylandShmPresenter.h).
// Input wakes the event loop as it arrives (SdlWakeup.h).

#include <cstdint>

#include "platform/device/display/DisplayBase.h"
#include "platform/device/display/SdlAccelerometer.h"
#include "platform/device/display/SdlWakeup.h"
#include "platform/device/display/WaylandShmPresenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace Osp { namespace Device {

class SdlDisplay : public DisplayBase {
public:
    explicit SdlDisplay(DisplayInput input) : DisplayBase(std::move(input)) {}
    ~SdlDisplay() override;

    bool open() override;
    void present() override;
    void pollInput() override;
    void close() override;
    bool isHeadless() const override { return false; }
    unsigned long long inputWakeups() const override { return m_wakeup.connectionWakeups(); }

    // Handles one SDL event as pollInput does (exposed for tests that push
    // synthetic events).
    void handleEvent(const SDL_Event& e);
    SDL_Window* window() const { return m_window; }
    SdlAccelerometer& accelerometer() { return m_accelerometer; }
    const SdlWakeup& wakeup() const { return m_wakeup; }
    // Whether frames go to the compositor through our own shared memory.
    bool presentsThroughSharedMemory() const { return m_shm.isOpen(); }

private:
    enum class Pointer { NONE, MOUSE, FINGER };

    bool glRasterisesInSoftware() const;
    void preferSoftwareRenderer();
    bool makeTexture(int w, int h);
    void upload(const uint32_t* pixels, int w, int h);
    void render();
    // Renders only the given part again where the renderer keeps its picture
    // between presents (software, unscaled); otherwise renders everything.
    void render(const Graphics::DirtyRegion& changed);
    // Shows what changed through shared memory when the window is the
    // frame's size; false where the renderer has to show it (scaled), or when
    // shared memory failed (then the renderer shows every frame from now on).
    bool presentShared(const Graphics::DirtyRegion& changed);
    // While shared memory is in use, shows the frame through it or, where it
    // cannot, through the renderer; false when shared memory is not in use.
    bool presentWhileShared(const Graphics::DirtyRegion& changed);
    // Shows the whole shown frame again (window exposed, resized, reset).
    void showAgain();
    void pointerDown(Pointer by, int x, int y);
    void pointerMove(int x, int y);
    void pointerUp(int x, int y);
    void fingerToLogical(float fx, float fy, int& x, int& y) const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_sdlStarted = false;
    int m_texWidth = 0;
    int m_texHeight = 0;
    Pointer m_pointer = Pointer::NONE;
    // Which pointer owns the touch; where the finger is, the UI layer's input
    // sink alone records.
    long long m_fingerId = 0;
    SdlAccelerometer m_accelerometer;
    SdlWakeup m_wakeup;
    WaylandShmPresenter m_shm;
    bool m_shmShowing = false;  // the window shows our buffer, not the renderer's
};

}}  // namespace Osp::Device
