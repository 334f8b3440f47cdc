#include "itemfilter.h"

#include "model.h"

#include <cstring>

namespace {

bool IsAscii(const char* bytes, qsizetype size)
{
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `folded` (lower case) inside `bytes`, in any ASCII case.
bool ContainsAsciiFolded(const char* bytes, qsizetype size, const QByteArray& folded)
{
    const qsizetype length = folded.size();
    const char first = folded[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
    for (qsizetype at = 0; at + length <= size; ++at) {
        const char c = bytes[at];
        if (c != first && c != firstUpper)
            continue;
        qsizetype i = 1;
        while (i < length && AsciiLower(bytes[at + i]) == folded[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

} // namespace

TItemMatcher::TItemMatcher(const QString& text, bool matchCase)
    : m_text(text), m_stored(ToStored(text)), m_matchCase(matchCase)
{
    if (!matchCase) {
        const QByteArray folded = ToStored(text.toCaseFolded());
        if (IsAscii(folded.constData(), folded.size()))
            m_folded = folded;
    }
}

bool TItemMatcher::MatchesText(const QString& shown) const
{
    return shown.contains(m_text, m_matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TItemMatcher::Matches(const TValue& value) const
{
    if (m_text.isEmpty())
        return false;
    if (value.IsDate()) {
        // Many items share a date; its text is made once.
        const auto known = m_dates.constFind(value.Date);
        if (known != m_dates.cend())
            return *known;
        const bool hit = MatchesText(value.GetAsText());
        m_dates.insert(value.Date, hit);
        return hit;
    }
    const char* bytes = value.Text.constData();
    const qsizetype size = value.Text.size();
    if (m_matchCase) {
        // UTF-8 holds a text exactly where its decoding does.
        return QByteArrayView(bytes, size).contains(m_stored);
    }
    if (!IsAscii(bytes, size))
        return MatchesText(value.GetAsText()); // other scripts fold by Unicode's rules
    // ASCII folds to ASCII: a text that folds to anything else is not in it.
    return !m_folded.isEmpty() && ContainsAsciiFolded(bytes, size, m_folded);
}

bool TItemMatcher::Matches(const TItemObject& item) const
{
    for (const TValue& value : item.Values) {
        if (Matches(value))
            return true;
    }
    return false;
}

std::vector<TItemPlace> FilterItems(const TGroupContainer& groups, const TItemMatcher& matcher)
{
    std::vector<TItemPlace> found;
    if (matcher.IsEmpty())
        return found;
    for (int g = 0; g < groups.Count(); ++g) {
        const TGroupObject* group = groups.At(g);
        for (int i = 0; i < group->Items.Count(); ++i) {
            if (matcher.Matches(*group->Items.At(i)))
                found.push_back({g, i});
        }
    }
    return found;
}
