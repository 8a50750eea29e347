/*
 * Moves and clicks a pointer inside a Wayland compositor by sending requests through libwayland's
 * generic proxy calls, with hand-written interface tables in place of generated stubs. The
 * constructor connects, lets the registry listener hand each global to announce(), which binds the
 * seat and the manager, and then creates the pointer from the two. A failed step leaves m_pointer
 * null, and moveTo(), press() and release() then do nothing. Each of those otherwise sends one
 * request and ends in flush().
 */
#include "tests/support/desktop/VirtualPointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>

namespace zimtest {

namespace {

// The protocol's two interfaces as its XML declares them (requests only; it
// has no events), written out here instead of generated for so few lines.
extern const wl_interface VIRTUAL_POINTER;
// Entries follow the arguments of "?on": a nullable seat object, then the new pointer. The extern
// declaration above lets this table name the interface before its definition.
const wl_interface* const CREATE_TYPES[] = {&wl_seat_interface, &VIRTUAL_POINTER};
const wl_message MANAGER_REQUESTS[] = {
    {"create_virtual_pointer", "?on", const_cast<const wl_interface**>(CREATE_TYPES)},
    {"destroy", "", nullptr},
};
const wl_interface MANAGER = {"zwlr_virtual_pointer_manager_v1", 1, 2, MANAGER_REQUESTS, 0, nullptr};
// libwayland looks up a type for each argument by position, so the array must be at least as long
// as the longest signature, the five of "uuuuu".
const wl_interface* const NO_TYPES[8] = {};
const wl_message POINTER_REQUESTS[] = {
    {"motion", "uff", const_cast<const wl_interface**>(NO_TYPES)},
    {"motion_absolute", "uuuuu", const_cast<const wl_interface**>(NO_TYPES)},
    {"button", "uuu", const_cast<const wl_interface**>(NO_TYPES)},
    {"axis", "uuf", const_cast<const wl_interface**>(NO_TYPES)},
    {"frame", "", nullptr},
    {"axis_source", "u", const_cast<const wl_interface**>(NO_TYPES)},
    {"axis_stop", "uu", const_cast<const wl_interface**>(NO_TYPES)},
    {"axis_discrete", "uufi", const_cast<const wl_interface**>(NO_TYPES)},
    {"destroy", "", nullptr},
};
const wl_interface VIRTUAL_POINTER = {"zwlr_virtual_pointer_v1", 1, 9, POINTER_REQUESTS, 0, nullptr};

// Opcodes are positions in POINTER_REQUESTS, counted from 0: "frame" is the fifth entry, so 4.
// Reordering that table means changing these values.
enum PointerRequest : uint32_t { MOTION_ABSOLUTE = 1, BUTTON = 2, FRAME = 4, DESTROY = 8 };

uint32_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void onGlobal(void* self, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    static_cast<VirtualPointer*>(self)->announce(name, interface, version);
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener REGISTRY = {onGlobal, onGlobalRemove};

}  // namespace

VirtualPointer::VirtualPointer(const std::string& socket, int outputWidth, int outputHeight)
    : m_width(outputWidth), m_height(outputHeight)
{
    m_display = wl_display_connect(socket.c_str());
    if (!m_display) {
        m_why = "cannot connect to " + socket;
        return;
    }
    m_registry = reinterpret_cast<wl_proxy*>(wl_display_get_registry(m_display));
    wl_registry_add_listener(reinterpret_cast<wl_registry*>(m_registry), &REGISTRY, this);
    // The globals arrive during this round trip, so announce() has run for them before m_manager
    // is tested.
    wl_display_roundtrip(m_display);
    if (!m_manager) {
        m_why = "the compositor offers no virtual pointers";
        return;
    }
    // Opcode 0 is create_virtual_pointer. The final null holds the place of the new object's id,
    // which libwayland fills in; a null m_seat is allowed by the "?".
    m_pointer = wl_proxy_marshal_constructor(m_manager, 0, &VIRTUAL_POINTER, m_seat, nullptr);
    wl_display_roundtrip(m_display);
}

VirtualPointer::~VirtualPointer()
{
    // wl_proxy_destroy() frees only the client's side, so the protocol's destroy request goes
    // first.
    if (m_pointer) wl_proxy_marshal(m_pointer, DESTROY);
    if (m_pointer) wl_proxy_destroy(m_pointer);
    if (m_manager) wl_proxy_destroy(m_manager);
    if (m_seat) wl_proxy_destroy(m_seat);
    if (m_registry) wl_proxy_destroy(m_registry);
    if (m_display) {
        // Pushes the queued destroy request out and waits for the compositor to handle it before
        // the connection closes.
        wl_display_roundtrip(m_display);
        wl_display_disconnect(m_display);
    }
}

void VirtualPointer::announce(uint32_t name, const char* interface, uint32_t)
{
    auto* registry = reinterpret_cast<wl_registry*>(m_registry);
    // The first seat announced is kept and later ones are ignored.
    if (std::strcmp(interface, "wl_seat") == 0 && !m_seat)
        m_seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, MANAGER.name) == 0 && !m_manager)
        m_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &MANAGER, 1));
}

void VirtualPointer::flush()
{
    // The frame request closes the group of events before it; the round trip returns once the
    // compositor has processed them. Callers check m_pointer first.
    wl_proxy_marshal(m_pointer, FRAME);
    wl_display_roundtrip(m_display);
}

void VirtualPointer::moveTo(int x, int y)
{
    if (!m_pointer) return;
    wl_proxy_marshal(m_pointer, MOTION_ABSOLUTE, nowMs(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                     static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height));
    flush();
}

void VirtualPointer::press()
{
    if (!m_pointer) return;
    wl_proxy_marshal(m_pointer, BUTTON, nowMs(), static_cast<uint32_t>(BTN_LEFT), 1u);
    flush();
}

void VirtualPointer::release()
{
    if (!m_pointer) return;
    wl_proxy_marshal(m_pointer, BUTTON, nowMs(), static_cast<uint32_t>(BTN_LEFT), 0u);
    flush();
}

}  // namespace zimtest
