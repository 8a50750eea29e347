#include "platform/device/display/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/device/DeviceProfile.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/SdlKeyMap.h"
#include "platform/ui/KeyCode.h"

namespace Osp { namespace Device {

namespace {
constexpr Uint32 SUBSYSTEMS = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// Without a desktop SDL falls back to drivers that show nothing; such a window
// is only wanted when asked for by name (SDL_VIDEODRIVER).
bool onDesktop()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return true;
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return requested && std::string(requested).find(name) != std::string::npos;
}

// The name of the GL driver behind the current context, empty without one.
std::string glRendererName()
{
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

// A GL renderer that the processor rasterises (no GPU: a virtual machine, a
// headless server) draws the whole window on every present, in several
// threads, where the software renderer copies only what changed into the
// window system's shared memory: at a position report a second that is
// most of an idle remote's processor time.
bool SdlDisplay::glRasterisesInSoftware() const
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) != 0 || !info.name || std::string(info.name).rfind("opengl", 0) != 0)
        return false;
    const std::string gl = glRendererName();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (gl.find(software) != std::string::npos) return true;
    return false;
}

void SdlDisplay::preferSoftwareRenderer()
{
    // Only where the window system takes a frame from shared memory (X11);
    // elsewhere SDL would present the software frame through GL again. On
    // Wayland our own shared memory does it; the renderer stays for scaled
    // frames and maps the pointer to the logical size.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "wayland" && !m_shm.open(m_window))
        std::fprintf(stderr, "display: cannot present through Wayland shared memory (%s); using SDL's renderer\n",
                     m_shm.error().c_str());
    if (!driver || std::string(driver) != "x11") return;
    SDL_DestroyRenderer(m_renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, 0);
}

SdlDisplay::~SdlDisplay() { close(); }

bool SdlDisplay::open()
{
    if (m_window) return true;
    if (SDL_InitSubSystem(SUBSYSTEMS) != 0) {
        std::fprintf(stderr, "display: cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    m_sdlStarted = true;
    if (!onDesktop()) {
        std::fprintf(stderr, "display: no desktop to open a window on (SDL chose '%s')\n", SDL_GetCurrentVideoDriver());
        close();
        return false;
    }
    const int w = profile().screenWidth, h = profile().screenHeight;
    // Smooth scaling when the window is resized away from the logical size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    m_window = SDL_CreateWindow(profile().appName.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                SDL_WINDOW_RESIZABLE);
    if (m_window) m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (m_renderer && glRasterisesInSoftware()) preferSoftwareRenderer();
    if (!m_renderer) {
        std::fprintf(stderr, "display: cannot open a window: %s\n", SDL_GetError());
        close();
        return false;
    }
    const FrameBuffer& fb = screenBuffer();
    if (!makeTexture(fb.width, fb.height)) {
        std::fprintf(stderr, "display: cannot create the screen texture: %s\n", SDL_GetError());
        close();
        return false;
    }
    loadScript();
    upload(fb.pixels.data(), fb.width, fb.height);
    showAgain();
    // A device without one keeps whatever the sensor script gives.
    if (profile().useAccelerometer) m_accelerometer.open();
    m_wakeup.start(m_window, [this] { pollInput(); });
    return true;
}

bool SdlDisplay::makeTexture(int w, int h)
{
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    m_texWidth = m_texture ? w : 0;
    m_texHeight = m_texture ? h : 0;
    // Keeps the aspect ratio on resize (letterbox) and maps input back to
    // logical coordinates.
    SDL_RenderSetLogicalSize(m_renderer, w, h);
    return m_texture != nullptr;
}

void SdlDisplay::upload(const uint32_t* pixels, int w, int h)
{
    if (!m_renderer || w <= 0 || h <= 0) return;
    if ((w != m_texWidth || h != m_texHeight) && !makeTexture(w, h)) return;
    SDL_UpdateTexture(m_texture, nullptr, pixels, w * static_cast<int>(sizeof(uint32_t)));
}

void SdlDisplay::render()
{
    if (!m_renderer) return;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    if (m_texture) SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

void SdlDisplay::render(const Graphics::DirtyRegion& changed)
{
    if (!m_renderer || changed.empty()) return render();
    SDL_RendererInfo info{};
    int outW = 0, outH = 0;
    const bool keeps = SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
                       SDL_GetRendererOutputSize(m_renderer, &outW, &outH) == 0 && outW == m_texWidth &&
                       outH == m_texHeight;
    if (!keeps) return render();
    const Graphics::Rectangle e = changed.extents();
    const SDL_Rect clip{e.x, e.y, e.width, e.height};
    SDL_RenderSetClipRect(m_renderer, &clip);
    if (m_texture) SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_RenderPresent(m_renderer);
}

bool SdlDisplay::presentShared(const Graphics::DirtyRegion& changed)
{
    if (!m_shm.isOpen()) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    if (w != shownWidth() || h != shownHeight()) {
        m_shmShowing = false;
        return false;
    }
    Graphics::DirtyRegion show;
    if (m_shmShowing) show = changed;
    else show.add(Graphics::Rectangle(0, 0, w, h));
    if (show.empty()) return true;
    if (!m_shm.present(shownPixels().data(), w, h, show)) {
        std::fprintf(stderr, "display: presenting through Wayland shared memory failed (%s); using SDL's renderer\n",
                     m_shm.error().c_str());
        m_shm.close();
        m_shmShowing = false;
        return false;
    }
    m_shmShowing = true;
    // Input read with the compositor's reply waits in SDL's queue: have it
    // taken now, the connection will not wake the loop for it.
    if (m_shm.eventsWaiting()) SDL_PumpEvents();
    return true;
}

bool SdlDisplay::presentWhileShared(const Graphics::DirtyRegion& changed)
{
    if (!m_shm.isOpen()) return false;
    if (!presentShared(changed)) {
        // The renderer's texture is not kept up to date while shared memory shows the frames.
        upload(shownPixels().data(), shownWidth(), shownHeight());
        render();
    }
    return true;
}

void SdlDisplay::showAgain()
{
    if (!presentWhileShared({})) render();
}

void SdlDisplay::present()
{
    const Graphics::DirtyRegion changed = keepFrame();
    if (!m_window) return;
    if (presentWhileShared(changed)) return;
    const FrameBuffer& fb = screenBuffer();
    // A new texture starts with nothing in it; otherwise only what changed goes up.
    if (fb.width != m_texWidth || fb.height != m_texHeight) {
        upload(fb.pixels.data(), fb.width, fb.height);
    } else {
        const int pitch = fb.width * static_cast<int>(sizeof(uint32_t));
        for (const Graphics::Rectangle& r : changed) {
            const SDL_Rect rect{r.x, r.y, r.width, r.height};
            const uint32_t* first = fb.pixels.data() + static_cast<size_t>(r.y) * static_cast<size_t>(fb.width) + r.x;
            SDL_UpdateTexture(m_texture, &rect, first, pitch);
        }
        render(changed);
        return;
    }
    render();
}

void SdlDisplay::pollInput()
{
    if (m_window) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            m_wakeup.took();
            handleEvent(e);
        }
        m_wakeup.afterRead();
    }
    pollScript();
}

void SdlDisplay::handleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        if (m_input.terminate) m_input.terminate();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) showAgain();
        // A press must not stay held when its release goes to another window.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m_pointer != Pointer::NONE) {
            m_pointer = Pointer::NONE;
            if (m_input.releaseTouch) m_input.releaseTouch();
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // Texture contents may be lost: upload the shown frame again.
        upload(shownPixels().data(), shownWidth(), shownHeight());
        showAgain();
        break;
    // Mouse events that SDL synthesises from touches are skipped: the finger
    // events already carry them.
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            pointerDown(Pointer::MOUSE, e.button.x, e.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && m_pointer == Pointer::MOUSE) pointerMove(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && m_pointer == Pointer::MOUSE)
            pointerUp(e.button.x, e.button.y);
        break;
    case SDL_FINGERDOWN:
        if (m_pointer == Pointer::NONE) {
            int x, y;
            fingerToLogical(e.tfinger.x, e.tfinger.y, x, y);
            m_fingerId = e.tfinger.fingerId;
            pointerDown(Pointer::FINGER, x, y);
        }
        break;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        if (m_pointer == Pointer::FINGER && e.tfinger.fingerId == m_fingerId) {
            int x, y;
            fingerToLogical(e.tfinger.x, e.tfinger.y, x, y);
            if (e.type == SDL_FINGERUP) pointerUp(x, y);
            else pointerMove(x, y);
        }
        break;
    case SDL_SENSORUPDATE: m_accelerometer.handleEvent(e); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat is not a new press; long presses are timed by the UI layer.
        if (e.key.repeat) break;
        const int code = keyCodeForSdlKey(e.key.keysym.sym);
        if (code != Ui::KEY_INVALID && m_input.key) m_input.key(code, e.type == SDL_KEYDOWN);
        break;
    }
    default: break;
    }
}

// With a logical size set, SDL reports finger positions normalised to the
// logical area (outside 0..1 in the letterbox bars).
void SdlDisplay::fingerToLogical(float fx, float fy, int& x, int& y) const
{
    x = static_cast<int>(fx * static_cast<float>(shownWidth()));
    y = static_cast<int>(fy * static_cast<float>(shownHeight()));
    if (fx < 0) x = -1;
    if (fy < 0) y = -1;
}

void SdlDisplay::pointerDown(Pointer by, int x, int y)
{
    // A press in the letterbox bars is not on the screen.
    if (x < 0 || y < 0 || x >= shownWidth() || y >= shownHeight()) return;
    m_pointer = by;
    if (m_input.touch) m_input.touch(Ui::TOUCH_PRESSED, x, y);
}

void SdlDisplay::pointerMove(int x, int y)
{
    // A drag that leaves the screen stays on its edge.
    x = std::clamp(x, 0, shownWidth() - 1);
    y = std::clamp(y, 0, shownHeight() - 1);
    if (m_input.touch) m_input.touch(Ui::TOUCH_MOVED, x, y);
}

void SdlDisplay::pointerUp(int x, int y)
{
    m_pointer = Pointer::NONE;
    x = std::clamp(x, 0, shownWidth() - 1);
    y = std::clamp(y, 0, shownHeight() - 1);
    if (m_input.touch) m_input.touch(Ui::TOUCH_RELEASED, x, y);
}

void SdlDisplay::close()
{
    m_wakeup.stop();
    m_accelerometer.close();
    m_shm.close();
    m_shmShowing = false;
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    m_texWidth = m_texHeight = 0;
    m_pointer = Pointer::NONE;
    if (m_sdlStarted) SDL_QuitSubSystem(SUBSYSTEMS);
    m_sdlStarted = false;
}

}}  // namespace Osp::Device
