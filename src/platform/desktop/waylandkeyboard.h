#pragma once

#include "keyboard.h"
#include "waylandkeymap.h"

#include <QString>

struct wl_display;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

// The keyboard of a wlroots compositor (sway, Hyprland, river): a virtual
// keyboard of Strova's own that types with the keymap it uploads, so every
// character of a sequence is on a key of its own whatever the user's layout.
// Its own connection to the compositor, whatever platform Qt runs on. The
// compositor may give every keyboard of the seat a keymap of its own (a
// layout set for all, a configuration reloaded): the seat's keymap is
// watched, and ours uploaded again before the next key.
class TWaylandKeyboard : public TKeyboard
{
public:
    ~TWaylandKeyboard() override;
    // The keyboard of the compositor at WAYLAND_DISPLAY; nothing, with
    // `missing` saying why, where there is none or it offers no virtual
    // keyboards.
    static std::unique_ptr<TWaylandKeyboard> Connect(QString& missing);

    void Begin(std::u32string_view text) override;
    void End() override;
    void SendKey(int virtualKey, bool down, bool extended) override;
    bool TypeCharacter(char32_t character, int count) override;
    bool IsToggled(int virtualKey) override;
    void SetToggled(int virtualKey, bool on) override;
    void Settle() override;
    void Pause(int milliseconds) override;
    QString Broken() const override;

    // Set when the compositor ended the connection or refused a request.
    bool Failed() const;

private:
    TWaylandKeyboard() = default;
    bool Open(QString& missing);
    void Close();
    bool Upload();
    void SendModifiers();
    void Press(uint32_t keycode, bool down);
    uint32_t LockMask(int virtualKey) const;
    // Whether the keys still mean what our keymap says, once the compositor
    // has said what it has done so far; a keymap of the seat's that is not
    // ours is replaced by ours again first. False, with Broken saying why,
    // when that fails.
    bool KeymapHolds();
    void WatchSeatKeymap();

    static void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void SeatKeymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd,
                           uint32_t size);

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, uint32_t name);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    TWaylandKeymap m_keymap;
    bool m_uploaded = false;
    // The seat's keyboard on our connection, which hears of keymap changes.
    wl_keyboard* m_seatKeyboard = nullptr;
    bool m_seatHasKeyboard = false;
    QByteArray m_seatKeymap;
    bool m_seatKeymapChanged = false;
    int m_uploadsAgain = 0;
    QString m_broken;
    uint32_t m_depressed = 0;
    uint32_t m_locked = 0;
};
