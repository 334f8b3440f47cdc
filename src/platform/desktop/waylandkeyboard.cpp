#include "waylandkeyboard.h"

#include "securebuffer.h"
#include "virtualkeysym.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QThread>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// After a new keymap: time for the compositor to pass it on to the window
// with the focus before the first key that needs it. The roundtrip before
// it only says the compositor has read it.
constexpr int kKeymapSettle = 60;
constexpr int kPressesPerRoundtrip = 64;
// A compositor that takes our keymap away again and again: stop.
constexpr int kMostUploadsAgain = 8;
// The format of an XKB text keymap, as wl_keyboard numbers it.
constexpr uint32_t kKeymapFormatXkbV1 = 1;

uint32_t Milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace

TWaylandKeyboard::~TWaylandKeyboard()
{
    Close();
}

std::unique_ptr<TWaylandKeyboard> TWaylandKeyboard::Connect(QString& missing)
{
    std::unique_ptr<TWaylandKeyboard> keyboard(new TWaylandKeyboard);
    if (!keyboard->Open(missing))
        return nullptr;
    return keyboard;
}

void TWaylandKeyboard::Global(void* data, wl_registry* registry, uint32_t name,
                              const char* interface, uint32_t /*version*/)
{
    auto* self = static_cast<TWaylandKeyboard*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
        self->m_seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
             !self->m_manager)
        self->m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void TWaylandKeyboard::GlobalRemove(void*, wl_registry*, uint32_t) {}

void TWaylandKeyboard::SeatCapabilities(void* data, wl_seat*, uint32_t capabilities)
{
    auto* self = static_cast<TWaylandKeyboard*>(data);
    self->m_seatHasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // A wl_keyboard of a seat that lost its keyboards hears nothing more.
    if (!self->m_seatHasKeyboard && self->m_seatKeyboard) {
        wl_keyboard_destroy(self->m_seatKeyboard);
        self->m_seatKeyboard = nullptr;
    }
}

void TWaylandKeyboard::SeatKeymap(void* data, wl_keyboard*, uint32_t /*format*/, int32_t fd,
                                  uint32_t size)
{
    auto* self = static_cast<TWaylandKeyboard*>(data);
    QByteArray text;
    if (void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        mapped != MAP_FAILED) {
        text = QByteArray(static_cast<const char*>(mapped), qsizetype(size));
        ::munmap(mapped, size);
    }
    ::close(fd);
    while (text.endsWith('\0'))
        text.chop(1);
    WipeOwned(self->m_seatKeymap); // it may have held the record's characters
    self->m_seatKeymap = text;
    self->m_seatKeymapChanged = true;
}

void TWaylandKeyboard::WatchSeatKeymap()
{
    if (m_seatKeyboard || !m_seatHasKeyboard)
        return;
    static const wl_keyboard_listener listener = {
        &TWaylandKeyboard::SeatKeymap,
        [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
        [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](void*, wl_keyboard*, int32_t, int32_t) {},
    };
    m_seatKeyboard = wl_seat_get_keyboard(m_seat);
    wl_keyboard_add_listener(m_seatKeyboard, &listener, this);
}

bool TWaylandKeyboard::Open(QString& missing)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        missing = QStringLiteral("no Wayland compositor could be reached");
        return false;
    }
    static const wl_registry_listener listener = {&TWaylandKeyboard::Global,
                                                  &TWaylandKeyboard::GlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_manager) {
        missing = m_seat ? QStringLiteral("the compositor offers no virtual keyboard")
                         : QStringLiteral("the compositor offers no seat");
        Close();
        return false;
    }
    static const wl_seat_listener seatListener = {&TWaylandKeyboard::SeatCapabilities, nullptr};
    wl_seat_add_listener(m_seat, &seatListener, this);
    wl_display_roundtrip(m_display);
    WatchSeatKeymap();
    if (!m_keymap.Compile()) {
        missing = QStringLiteral("the XKB keyboard data cannot be read");
        Close();
        return false;
    }
    return true;
}

void TWaylandKeyboard::Close()
{
    if (!m_display)
        return;
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_seatKeyboard)
        wl_keyboard_destroy(m_seatKeyboard);
    WipeOwned(m_seatKeymap);
    m_seatKeymap.clear();
    m_seatHasKeyboard = false;
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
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
    m_keyboard = nullptr;
    m_seatKeyboard = nullptr;
}

bool TWaylandKeyboard::Failed() const
{
    return !m_display || wl_display_get_error(m_display) != 0;
}

bool TWaylandKeyboard::Upload()
{
    m_uploaded = false;
    if (!m_keyboard || !m_keymap.Compile())
        return false;
    const QByteArray text = m_keymap.Text();
    const int fd = memfd_create("strova-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return false;
    // The compositor maps it: the NUL at the end is part of the size.
    const qsizetype size = text.size() + 1;
    bool written = ::ftruncate(fd, size) == 0;
    for (qsizetype done = 0; written && done < size;) {
        const ssize_t wrote = ::write(fd, text.constData() + done, size_t(size - done));
        written = wrote > 0;
        done += written ? wrote : 0;
    }
    // Nobody may change it once the compositor reads it.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    if (written)
        zwp_virtual_keyboard_v1_keymap(m_keyboard, kKeymapFormatXkbV1, fd, uint32_t(size));
    ::close(fd);
    if (!written || wl_display_roundtrip(m_display) < 0)
        return false;
    // The compositor hands the keymap to the focused window as it sees fit;
    // a key sent before that would be read with the old one.
    QThread::msleep(kKeymapSettle);
    m_uploaded = true;
    return true;
}

void TWaylandKeyboard::Begin(std::u32string_view text)
{
    if (Failed()) {
        QString ignored;
        Close();
        if (!Open(ignored))
            return;
    }
    if (!m_keyboard)
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
    // Nothing carries over from the sequence before: no lock, no key.
    m_depressed = 0;
    m_locked = 0;
    m_broken.clear();
    m_uploadsAgain = 0;
    // The seat may have a keyboard now, ours. What it said of keymaps
    // before ours is uploaded is past; from then on every keymap it sends
    // counts, the first too: it may be the one the compositor gave our new
    // keyboard, which the modifiers sent after the upload make the seat's.
    wl_display_roundtrip(m_display);
    WatchSeatKeymap();
    wl_display_roundtrip(m_display);
    m_seatKeymapChanged = false;
    m_keymap.Reset();
    // One keymap for the whole sequence where the keycodes suffice: each
    // new keymap costs a wait.
    for (const char32_t character : text) {
        const uint32_t keysym = CharacterKeySym(character);
        if (keysym != XKB_KEY_NoSymbol && !m_keymap.Find(keysym) && !m_keymap.Full())
            m_keymap.Add(keysym);
    }
    Upload();
    SendModifiers();
}

void TWaylandKeyboard::End()
{
    if (m_keyboard && !Failed()) {
        m_depressed = 0;
        m_locked = 0;
        SendModifiers();
        // The seat goes back to the user's own keyboard and keymap.
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_keyboard = nullptr;
        m_uploaded = false;
        wl_display_roundtrip(m_display);
    }
    // The keymap held the record's characters: keep none of them.
    m_keymap.Reset();
    m_keymap.Compile();
}

QString TWaylandKeyboard::Broken() const
{
    return m_broken;
}

bool TWaylandKeyboard::KeymapHolds()
{
    if (!m_broken.isEmpty())
        return false;
    // Events the compositor sent before it reads this request arrive
    // before its answer. A change it makes between the answer and the key
    // still goes unseen; no request closes that gap.
    if (wl_display_roundtrip(m_display) < 0)
        return false;
    while (m_seatKeymapChanged) {
        m_seatKeymapChanged = false;
        const bool ours = m_keymap.Matches(m_seatKeymap);
        WipeOwned(m_seatKeymap);
        m_seatKeymap.clear();
        if (ours)
            continue;
        if (++m_uploadsAgain > kMostUploadsAgain || !Upload()) {
            m_broken = QStringLiteral("The compositor gave Strova's virtual keyboard a keymap "
                                      "of its own; nothing more was typed.");
            return false;
        }
        SendModifiers();
        wl_display_roundtrip(m_display);
    }
    return true;
}

void TWaylandKeyboard::SendModifiers()
{
    if (m_keyboard && m_uploaded)
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, m_depressed, 0, m_locked, 0);
}

void TWaylandKeyboard::Press(uint32_t keycode, bool down)
{
    // The protocol speaks evdev codes, eight below XKB's.
    zwp_virtual_keyboard_v1_key(m_keyboard, Milliseconds(), keycode - 8, down ? 1 : 0);
}

uint32_t TWaylandKeyboard::LockMask(int virtualKey) const
{
    if (virtualKey == vk::kCapsLock)
        return m_keymap.ModifierMask(XKB_MOD_NAME_CAPS);
    if (virtualKey == vk::kNumLock)
        return m_keymap.ModifierMask(XKB_MOD_NAME_NUM);
    return 0;
}

void TWaylandKeyboard::SendKey(int virtualKey, bool down, bool /*extended: XKB names those keys apart*/)
{
    if (!m_keyboard || !m_uploaded)
        return;
    const uint32_t keysym = VirtualKeySym(virtualKey);
    const auto stroke = m_keymap.Find(keysym);
    if (!stroke || (down && !KeymapHolds()))
        return;
    // Key events leave the modifier state alone: it is sent on its own.
    uint32_t modifier = 0;
    if (virtualKey == vk::kShift)
        modifier = m_keymap.ModifierMask(XKB_MOD_NAME_SHIFT);
    else if (virtualKey == vk::kControl)
        modifier = m_keymap.ModifierMask(XKB_MOD_NAME_CTRL);
    else if (virtualKey == vk::kMenu)
        modifier = m_keymap.ModifierMask(XKB_MOD_NAME_ALT);
    Press(stroke->keycode, down);
    if (modifier != 0) {
        m_depressed = down ? m_depressed | modifier : m_depressed & ~modifier;
        SendModifiers();
    } else if (down && LockMask(virtualKey) != 0) {
        m_locked ^= LockMask(virtualKey);
        SendModifiers();
    }
    wl_display_flush(m_display);
}

bool TWaylandKeyboard::TypeCharacter(char32_t character, int count)
{
    // A compositor that has gone types nothing: say so rather than pretend.
    if (!m_keyboard || !m_uploaded || Failed())
        return false;
    const uint32_t keysym = CharacterKeySym(character);
    if (keysym == XKB_KEY_NoSymbol)
        return false;
    auto stroke = m_keymap.Find(keysym);
    if (!stroke) {
        // Not among the keys yet: a key of its own for the rest of the sequence.
        if (!m_keymap.Add(keysym) || !Upload())
            return false;
        SendModifiers();
        stroke = m_keymap.Find(keysym);
        if (!stroke)
            return false;
    }
    if (!KeymapHolds())
        return false;
    const uint32_t shift = m_keymap.ModifierMask(XKB_MOD_NAME_SHIFT);
    const bool addShift = stroke->shift && !(m_depressed & shift);
    // Caps Lock changes letters alone, as on a real keyboard: any other
    // character comes out as itself whatever the lock (ß is not ẞ).
    const uint32_t caps = m_keymap.ModifierMask(XKB_MOD_NAME_CAPS);
    const bool unlock = (m_locked & caps) != 0 && !HasCaseCounterpart(character);
    const bool changed = addShift || unlock;
    if (changed)
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, addShift ? m_depressed | shift : m_depressed,
                                          0, unlock ? m_locked & ~caps : m_locked, 0);
    for (int i = 0; i < count; ++i) {
        Press(stroke->keycode, true);
        Press(stroke->keycode, false);
        // A long repeat would fill the connection's buffer; let the
        // compositor catch up now and then.
        if (i % kPressesPerRoundtrip == kPressesPerRoundtrip - 1)
            wl_display_roundtrip(m_display);
    }
    if (changed)
        SendModifiers();
    wl_display_flush(m_display);
    return true;
}

bool TWaylandKeyboard::IsToggled(int virtualKey)
{
    // The locks of Strova's own keyboard: the user's are not visible on
    // Wayland, and do not apply to keys sent through it.
    return (m_locked & LockMask(virtualKey)) != 0;
}

void TWaylandKeyboard::SetToggled(int virtualKey, bool on)
{
    const uint32_t mask = LockMask(virtualKey);
    m_locked = on ? m_locked | mask : m_locked & ~mask;
    SendModifiers();
    if (m_display)
        wl_display_flush(m_display);
}

void TWaylandKeyboard::Settle()
{
    if (m_display)
        wl_display_roundtrip(m_display);
}

void TWaylandKeyboard::Pause(int milliseconds)
{
    if (m_display)
        wl_display_flush(m_display);
    QThread::msleep(milliseconds);
}
