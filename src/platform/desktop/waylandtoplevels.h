#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

// The open windows of a wlroots compositor (sway, Hyprland, river), as its
// window list tells them: which one has the keyboard focus, its title and
// application. Its own connection to the compositor, whatever platform Qt
// runs on.
class TWaylandToplevels
{
public:
    struct TWindow
    {
        quint64 id = 0; // one window's, never another's
        QString appId;
        QString title;
        bool fullscreen = false;
    };

    ~TWaylandToplevels();
    TWaylandToplevels(const TWaylandToplevels&) = delete;
    TWaylandToplevels& operator=(const TWaylandToplevels&) = delete;
    // The list of the compositor at WAYLAND_DISPLAY; nothing where it
    // keeps none (or none can be reached).
    static std::unique_ptr<TWaylandToplevels> Connect();

    // The window with the keyboard focus now, as far as the compositor has
    // said; none when no window has it or the compositor is gone.
    std::optional<TWindow> Active();
    // Whether the window is still open.
    bool Exists(quint64 id);
    // Asks the compositor to give the focus to the window of `appId` titled
    // `title`; false when there is no such window.
    bool Activate(const QStringList& appIds, const QString& title);

private:
    struct TEntry
    {
        TWindow shown;   // as of the last done
        TWindow pending; // being told
        bool active = false;
        bool pendingActive = false;
    };

    TWaylandToplevels() = default;
    bool Open();
    void Close();

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void Toplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                         zwlr_foreign_toplevel_handle_v1* handle);
    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1*, TEntry> m_windows;
    quint64 m_nextId = 1;
};
