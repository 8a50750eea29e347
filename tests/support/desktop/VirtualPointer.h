#pragma once
// A pointer device of our own on a wlroots compositor (the virtual pointer
// protocol): a headless compositor has no input devices, and without one its
// seat offers windows no pointer at all. One connection for the whole test.

#include <string>

struct wl_display;
struct wl_proxy;

namespace zimtest {

class VirtualPointer {
public:
    // socket: the compositor's Wayland socket (an absolute path works).
    VirtualPointer(const std::string& socket, int outputWidth, int outputHeight);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ok() const { return m_pointer != nullptr; }
    const std::string& why() const { return m_why; }
    // Output coordinates; each call is one pointer frame, sent at once.
    void moveTo(int x, int y);
    void press();
    void release();

    // Used by the registry listener.
    void announce(uint32_t name, const char* interface, uint32_t version);

private:
    void flush();

    wl_display* m_display = nullptr;
    wl_proxy* m_registry = nullptr;
    wl_proxy* m_seat = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_pointer = nullptr;
    int m_width, m_height;
    std::string m_why;
};

}  // namespace zimtest
