#include "sendkeys.h"

#include "keyboard.h"

#include <array>
#include <string_view>

namespace {

struct TKeyName
{
    std::u32string_view name;
    int virtualKey;
};

// The names a brace may hold, upper-case.
constexpr std::array<TKeyName, 41> kKeyNameTable{{
    {U"BACKSPACE", vk::kBackspace},
    {U"BKSP", vk::kBackspace},
    {U"BS", vk::kBackspace},
    {U"BREAK", vk::kBreak},
    {U"CAPSLOCK", vk::kCapsLock},
    {U"CLEAR", vk::kClear},
    {U"DEL", vk::kDelete},
    {U"DELETE", vk::kDelete},
    {U"DOWN", vk::kDown},
    {U"END", vk::kEnd},
    {U"ENTER", vk::kReturn},
    {U"ESC", vk::kEscape},
    {U"ESCAPE", vk::kEscape},
    {U"F1", 112},
    {U"F2", 113},
    {U"F3", 114},
    {U"F4", 115},
    {U"F5", 116},
    {U"F6", 117},
    {U"F7", 118},
    {U"F8", 119},
    {U"F9", 120},
    {U"F10", 121},
    {U"F11", 122},
    {U"F12", 123},
    {U"F13", 124},
    {U"F14", 125},
    {U"F15", 126},
    {U"F16", 127},
    {U"HELP", vk::kHelp},
    {U"HOME", vk::kHome},
    {U"INS", vk::kInsert},
    {U"LEFT", vk::kLeft},
    {U"NUMLOCK", vk::kNumLock},
    {U"PGDN", vk::kPageDown},
    {U"PGUP", vk::kPageUp},
    {U"PRTSC", vk::kPrint},
    {U"RIGHT", vk::kRight},
    {U"SCROLLLOCK", vk::kScrollLock},
    {U"TAB", vk::kTab},
    {U"UP", vk::kUp},
}};

// Text beyond this length is dropped, but the search for the closing brace goes on.
constexpr int kMaxBraceText = 20;
constexpr int kCharacterPause = 20; // milliseconds after each plain character

bool IsExtended(int virtualKey)
{
    return (virtualKey >= vk::kPageUp && virtualKey <= vk::kDown) || virtualKey == vk::kInsert ||
           virtualKey == vk::kDelete;
}

// 0 stands for no such key, so no entry of the table may use it. Names must match in full, and the
// caller has already made them upper-case.
int LookUpKey(std::u32string_view name)
{
    for (const TKeyName& entry : kKeyNameTable) {
        if (entry.name == name)
            return entry.virtualKey;
    }
    return 0;
}

// Only a to z change.
char32_t UpperAscii(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

// Ends a run where the keyboard can type no further, or at a character it
// cannot type when asked to; says why.
struct TStop
{
    QString error;
};

QString UntypableText(char32_t character);

// One run of the language over a text.
class TSender
{
public:
    TSender(TKeyboard& keyboard, bool wait, TUntypable untypable, std::u32string_view text)
        : m_keyboard(keyboard), m_wait(wait), m_untypable(untypable)
    {
        m_keyboard.Begin(text);
    }
    // Whatever way the sending ends, nothing stays pressed.
    ~TSender()
    {
        m_ending = true;
        m_group = false;
        ReleaseModifiers();
        m_keyboard.End();
    }

    bool Run(const std::u32string& text);

private:
    void Send(int virtualKey, bool down)
    {
        m_keyboard.SendKey(virtualKey, down, IsExtended(virtualKey));
        // Releasing what is down goes on to the end.
        if (const QString broken = m_keyboard.Broken(); !broken.isEmpty() && !m_ending)
            throw TStop{broken};
        if (m_wait)
            m_keyboard.Settle();
    }
    void Press(int virtualKey, bool& flag)
    {
        Send(virtualKey, true);
        flag = true;
    }
    // Unless a group is open.
    void ReleaseModifiers()
    {
        if (m_group)
            return;
        const std::array<std::pair<int, bool*>, 3> modifiers{
            {{vk::kShift, &m_shift}, {vk::kControl, &m_control}, {vk::kMenu, &m_alt}}};
        for (auto [key, flag] : modifiers) {
            if (*flag) {
                Send(key, false);
                *flag = false;
            }
        }
    }
    void Key(int virtualKey, int count)
    {
        for (int i = 0; i < count; ++i) {
            Send(virtualKey, true);
            Send(virtualKey, false);
        }
    }
    bool Character(char32_t c, int count)
    {
        if (count == 0)
            return true;
        if (!m_keyboard.TypeCharacter(c, count)) {
            if (const QString broken = m_keyboard.Broken(); !broken.isEmpty())
                throw TStop{broken};
            if (m_untypable == TUntypable::Stop)
                throw TStop{UntypableText(c)};
            return false;
        }
        if (m_wait)
            m_keyboard.Settle();
        return true;
    }
    // The brace group that starts at `at`; false when it is never closed.
    bool Brace(const std::u32string& text, std::size_t& at);

    TKeyboard& m_keyboard;
    bool m_wait;
    TUntypable m_untypable;
    bool m_shift = false;
    bool m_control = false;
    bool m_alt = false;
    bool m_group = false;
    bool m_ending = false;
};

// An empty text, as after the space in "{LEFT }", and a number too large for an int both fail in
// toInt and throw.
int RepeatCount(const std::u32string& digits)
{
    bool ok = false;
    const int count = QString::fromUcs4(digits.data(), qsizetype(digits.size())).toInt(&ok);
    if (!ok || count < 0 || count > 0xFFFF)
        throw TKeySequenceError("a repeat count must be a whole number from 0 to 65535");
    return count;
}

// Whenever this returns true it has moved `at` past the group, as Run does not do so itself. On
// false `at` is left alone and Run stops.
bool TSender::Brace(const std::u32string& text, std::size_t& at)
{
    // {{} types '{', whatever the third character is.
    if (at + 1 < text.size() && text[at + 1] == U'{') {
        if (Character(U'{', 1))
            ReleaseModifiers();
        // This may step past the end of the text, which the loop test in Run allows for.
        at += 3;
        return true;
    }
    std::u32string collected;
    std::size_t end = at + 1;
    for (; end < text.size() && text[end] != U'}'; ++end) {
        if (collected.size() < kMaxBraceText)
            collected += UpperAscii(text[end]);
    }
    if (end >= text.size())
        return false;
    // {}} types '}'.
    if (collected.empty() && end + 1 < text.size() && text[end + 1] == U'}') {
        if (Character(U'}', 1))
            ReleaseModifiers();
        at = end + 2;
        return true;
    }
    at = end + 1;

    std::u32string name = collected;
    int count = 1;
    // "{left 5}" was collected as "LEFT 5": the name is LEFT and the count 5. Without a space the
    // count stays 1.
    if (const std::size_t space = collected.find(U' '); space != std::u32string::npos) {
        name = collected.substr(0, space);
        count = RepeatCount(collected.substr(space + 1));
    }
    if (name.size() == 1) {
        if (Character(name[0], count))
            ReleaseModifiers();
        return true;
    }
    const int key = LookUpKey(name);
    // Nothing was sent, so modifiers pressed before the brace stay down for the next key. "{}"
    // with no second '}' ends here too, with an empty name.
    if (key == 0)
        return true; // unknown names are skipped
    if (key == vk::kNumLock)
        m_keyboard.SetToggled(vk::kNumLock, !m_keyboard.IsToggled(vk::kNumLock));
    else
        Key(key, count);
    ReleaseModifiers();
    return true;
}

bool TSender::Run(const std::u32string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = text[at];
        switch (c) {
        case U'+':
            Press(vk::kShift, m_shift);
            ++at;
            break;
        case U'^':
            Press(vk::kControl, m_control);
            ++at;
            break;
        case U'%':
            Press(vk::kMenu, m_alt);
            ++at;
            break;
        case U'(':
            m_group = true;
            ++at;
            break;
        case U')':
            m_group = false;
            ReleaseModifiers();
            ++at;
            break;
        case U'~':
            Key(vk::kReturn, 1);
            ReleaseModifiers();
            ++at;
            break;
        case U'{':
            if (!Brace(text, at))
                return false;
            break;
        default:
            if (Character(c, 1))
                ReleaseModifiers();
            m_keyboard.Pause(kCharacterPause);
            ++at;
            break;
        }
    }
    return true;
}

// Names the character by its code too: it may show as nothing at all.
QString UntypableText(char32_t character)
{
    return QStringLiteral("\"%1\" (U+%2) cannot be typed on this keyboard; nothing after it "
                          "was typed.")
        .arg(QString::fromUcs4(&character, 1),
             QString::number(uint(character), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace

bool SendKeySequence(TKeyboard& keyboard, const QString& text, bool wait, QString& error,
                     TUntypable untypable)
{
    error.clear();
    if (text.isEmpty())
        return false;
    bool closed = false;
    try {
        const std::u32string characters = text.toStdU32String();
        TSender sender(keyboard, wait, untypable, characters);
        closed = sender.Run(characters);
    } catch (const TStop& stop) {
        error = stop.error;
        return false;
    }
    if (!closed)
        error = QLatin1String(kNoClose);
    return closed;
}

bool SendKeySequence(TKeyboard& keyboard, const QString& text, bool wait)
{
    QString error;
    return SendKeySequence(keyboard, text, wait, error);
}
