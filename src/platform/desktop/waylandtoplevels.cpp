/*
 * Keeps a live list of the compositor's windows and answers questions about it. Open binds the
 * globals, the manager announces each window to Toplevel, and that window's events fill the
 * pending half of its entry until done copies it to the shown half. Events are handled only inside
 * the roundtrips made by Open, Active, Exists and Activate, so the list stands still between
 * calls. Each query therefore makes its roundtrip first and walks m_windows afterwards, as the
 * callbacks add and erase entries. A failed roundtrip means the connection is gone, and the query
 * reports nothing found.
 */
#include "waylandtoplevels.h"

#include "foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kStateActivated = 2;
constexpr uint32_t kStateFullscreen = 3;
// The handle listener covers the events up to this version; raising it means adding a handler for
// each event a newer one brings.
constexpr uint32_t kNewestVersion = 3;

} // namespace

TWaylandToplevels::~TWaylandToplevels()
{
    Close();
}

std::unique_ptr<TWaylandToplevels> TWaylandToplevels::Connect()
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<TWaylandToplevels> toplevels(new TWaylandToplevels);
    if (!toplevels->Open())
        return nullptr;
    return toplevels;
}

void TWaylandToplevels::Global(void* data, wl_registry* registry, uint32_t name,
                               const char* interface, uint32_t version)
{
    auto* self = static_cast<TWaylandToplevels*>(data);
    // The first seat is kept and later ones are passed over; it serves only to say whose focus
    // Activate moves.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
        self->m_seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 ||
        self->m_manager)
        return;
    // Binding above the version the compositor offers is a protocol error, hence the smaller of
    // the two.
    self->m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(version, kNewestVersion)));
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {
        &TWaylandToplevels::Toplevel, &TWaylandToplevels::Finished};
    // Events for the new object are handled in a later dispatch, so a listener added right after
    // the bind misses none.
    zwlr_foreign_toplevel_manager_v1_add_listener(self->m_manager, &listener, self);
}

void TWaylandToplevels::GlobalRemove(void*, wl_registry*, uint32_t) {}

void TWaylandToplevels::Toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                 zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<TWaylandToplevels*>(data);
    TEntry& entry = self->m_windows[handle];
    // Both halves get the number: done copies pending over shown, and Exists reads shown even
    // before the first done. Counting up, not using the handle's address, keeps a closed window's
    // id from coming back when the address is reused.
    entry.pending.id = entry.shown.id = self->m_nextId++;
    // The handlers stand in the order the protocol declares its events; swapping two would send
    // events to the wrong one.
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        // title
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
            static_cast<TWaylandToplevels*>(data)->m_windows[handle].pending.title =
                QString::fromUtf8(title);
        },
        // app_id
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
            static_cast<TWaylandToplevels*>(data)->m_windows[handle].pending.appId =
                QString::fromUtf8(appId);
        },
        // output_enter, output_leave
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        // state
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
            TEntry& entry = static_cast<TWaylandToplevels*>(data)->m_windows[handle];
            // The event carries the full set of states, not a change, so both flags start from
            // false. After {2, 3}, a new {2} keeps the window active and ends fullscreen.
            entry.pendingActive = false;
            entry.pending.fullscreen = false;
            const auto* state = static_cast<const uint32_t*>(states->data);
            // The array's size is in bytes: 8 bytes are two states.
            for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
                entry.pendingActive = entry.pendingActive || state[i] == kStateActivated;
                entry.pending.fullscreen = entry.pending.fullscreen || state[i] == kStateFullscreen;
            }
        },
        // done
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
            TEntry& entry = static_cast<TWaylandToplevels*>(data)->m_windows[handle];
            // Title, application and state change together here, so a query never sees a half-told
            // update.
            entry.shown = entry.pending;
            entry.active = entry.pendingActive;
        },
        // closed
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
            // The entry has to go along with the handle, or Close would destroy the handle a
            // second time.
            static_cast<TWaylandToplevels*>(data)->m_windows.erase(handle);
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        },
        // parent
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
    };
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
}

void TWaylandToplevels::Finished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    auto* self = static_cast<TWaylandToplevels*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->m_manager);
    // Cleared so that Close does not destroy it again. The windows already listed stay, but no new
    // ones are announced.
    self->m_manager = nullptr;
}

bool TWaylandToplevels::Open()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    static const wl_registry_listener listener = {&TWaylandToplevels::Global,
                                                  &TWaylandToplevels::GlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // One round for the globals, one for the windows, one for what they are.
    for (int round = 0; round < 3; ++round) {
        if (wl_display_roundtrip(m_display) < 0)
            break;
    }
    // Only the manager is required. Without a seat the list still works and Activate returns
    // false.
    if (!m_manager) {
        Close();
        return false;
    }
    return true;
}

void TWaylandToplevels::Close()
{
    // Open closes after a failure and the destructor closes again; the null display makes the
    // second call do nothing.
    if (!m_display)
        return;
    // Every object made on the connection is destroyed before the disconnect, which frees the
    // display they belong to.
    for (auto& [handle, entry] : m_windows)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    m_windows.clear();
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    // The seat is bound at version 1, which has no release request, so it is only destroyed on our
    // side.
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
    m_display = nullptr;
    m_registry = nullptr;
    m_seat = nullptr;
    m_manager = nullptr;
}

std::optional<TWaylandToplevels::TWindow> TWaylandToplevels::Active()
{
    if (!m_display || wl_display_roundtrip(m_display) < 0)
        return std::nullopt;
    for (const auto& [handle, entry] : m_windows) {
        // Returns a copy, which stays valid when the window closes. If several windows are marked
        // active, the first in map order is taken.
        if (entry.active)
            return entry.shown;
    }
    return std::nullopt;
}

bool TWaylandToplevels::Exists(quint64 id)
{
    if (!m_display || wl_display_roundtrip(m_display) < 0)
        return false;
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [id](const auto& window) { return window.second.shown.id == id; });
}

bool TWaylandToplevels::Activate(const QStringList& appIds, const QString& title)
{
    if (!m_display || !m_seat || wl_display_roundtrip(m_display) < 0)
        return false;
    for (const auto& [handle, entry] : m_windows) {
        // The title must match exactly and the application be one of those given; of several such
        // windows the first in map order is taken.
        if (entry.shown.title == title && appIds.contains(entry.shown.appId)) {
            zwlr_foreign_toplevel_handle_v1_activate(handle, m_seat);
            // The request waits in a buffer until flushed. True means it was sent, not that the
            // focus has moved.
            return wl_display_flush(m_display) >= 0;
        }
    }
    return false;
}
