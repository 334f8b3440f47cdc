#include "itemfilter.h"

#include "model.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsAscii(const char* bytes, qsizetype size)
{
    // Eight bytes at a time: a value is short, and most are plain ASCII.
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        any |= word;
    }
    for (; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// ASCII letters in lower case, every other byte as it is.
struct TLowerTable
{
    unsigned char lower[256];
    constexpr TLowerTable() : lower()
    {
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr TLowerTable kFold;

enum class TScan
{
    Found,
    NotInAscii, // not there, and the bytes are all ASCII
    NotInOther  // not there among the ASCII bytes; others are there too
};

// `folded` (ASCII lower case) inside `text`, in any ASCII case, in one pass
// that also notes bytes beyond ASCII. Sixteen bytes at a time look for the
// first character (a letter in either case); each place found is compared.
inline TScan ScanAsciiFolded(const char* text, qsizetype size, const QByteArray& folded)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto* wanted = reinterpret_cast<const unsigned char*>(folded.constData());
    const qsizetype length = folded.size();
    const unsigned char first = wanted[0];
    auto matchesAt = [&](qsizetype at) {
        qsizetype i = 1;
        while (i < length && kFold.lower[bytes[at + i]] == wanted[i])
            ++i;
        return i == length;
    };
    qsizetype at = 0;
    unsigned high = 0;
#ifdef __SSE2__
    // Setting bit 5 makes a letter lower case; other bytes stay as they are.
    const bool letter = first >= 'a' && first <= 'z';
    const __m128i caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    const __m128i wantedFirst = _mm_set1_epi8(char(first));
    __m128i seen = _mm_setzero_si128();
    // Whether one of the places marked in `hits`, counted from `offset`, holds it.
    auto anyAt = [&](unsigned hits, qsizetype offset) {
        while (hits) {
            const qsizetype place = offset + __builtin_ctz(hits);
            // Bit 5 also joins some punctuation to a letter: compared in full.
            if (place + length <= size && kFold.lower[bytes[place]] == first && matchesAt(place))
                return true;
            hits &= hits - 1;
        }
        return false;
    };
    // Sixteen bytes from `from`, of which `valid` count.
    auto scan = [&](const unsigned char* from, qsizetype offset, unsigned valid) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        seen = _mm_or_si128(seen, block);
        const unsigned hits =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, caseBit), wantedFirst)));
        return anyAt(hits & valid, offset);
    };
    if (length > 1) {
        // The first two characters at once: in text of letters the first
        // alone is at every twenty-sixth place, both together seldom. The
        // second is read one byte on, so the last block is left to the tail.
        const unsigned char second = wanted[1];
        const __m128i secondCaseBit = _mm_set1_epi8(second >= 'a' && second <= 'z' ? 0x20 : 0);
        const __m128i wantedSecond = _mm_set1_epi8(char(second));
        for (; at + 17 <= size; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
            seen = _mm_or_si128(seen, block);
            const unsigned hits = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(block, caseBit), wantedFirst),
                              _mm_cmpeq_epi8(_mm_or_si128(next, secondCaseBit), wantedSecond))));
            if (anyAt(hits, at))
                return TScan::Found;
        }
    }
    for (; at + 16 <= size; at += 16) {
        if (scan(bytes + at, at, 0xFFFFu))
            return TScan::Found;
    }
    if (at < size && size >= 16) {
        // The last sixteen bytes again, those scanned already masked off.
        const unsigned fresh = unsigned(size - at);
        if (scan(bytes + size - 16, size - 16, 0xFFFFu & ~((1u << (16 - fresh)) - 1)))
            return TScan::Found;
    } else if (at < size) {
        // A short value, copied so that nothing past it is read.
        alignas(16) unsigned char rest[16] = {};
        std::memcpy(rest, bytes, std::size_t(size));
        if (scan(rest, 0, (1u << size) - 1))
            return TScan::Found;
    }
    high = unsigned(_mm_movemask_epi8(seen));
#else
    for (; at < size; ++at) {
        high |= bytes[at] & 0x80u;
        if (kFold.lower[bytes[at]] == first && at + length <= size && matchesAt(at))
            return TScan::Found;
    }
#endif
    return high ? TScan::NotInOther : TScan::NotInAscii;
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
        const auto known = m_dates.constFind(value.Date());
        if (known != m_dates.cend())
            return *known;
        const bool hit = MatchesText(value.GetAsText());
        m_dates.insert(value.Date(), hit);
        return hit;
    }
    const QByteArrayView text = value.TextView();
    const char* bytes = text.data();
    const qsizetype size = text.size();
    if (m_matchCase) {
        // UTF-8 holds a text exactly where its decoding does.
        return QByteArrayView(bytes, size).contains(m_stored);
    }
    // ASCII bytes are ASCII characters in UTF-8: a match among them is one.
    // Other scripts fold by Unicode's rules; ASCII only to ASCII.
    if (m_folded.isEmpty())
        return !IsAscii(bytes, size) && MatchesText(value.GetAsText());
    switch (ScanAsciiFolded(bytes, size, m_folded)) {
    case TScan::Found:
        return true;
    case TScan::NotInAscii:
        return false;
    case TScan::NotInOther:
        break;
    }
    return MatchesText(value.GetAsText());
}

bool TItemMatcher::Matches(const TItemObject& item) const
{
    if (m_text.isEmpty())
        return false;
    const bool asciiScan = !m_matchCase && !m_folded.isEmpty();
    for (const TValue& value : item.Values) {
        // The common case, a text in any case among plain bytes, without a
        // call per value: a pass over many items is mostly this.
        if (asciiScan && !value.IsDate()) {
            switch (ScanAsciiFolded(value.TextView().data(), value.TextView().size(), m_folded)) {
            case TScan::Found:
                return true;
            case TScan::NotInAscii:
                continue;
            case TScan::NotInOther:
                if (MatchesText(value.GetAsText()))
                    return true;
                continue;
            }
        }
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
    int g = 0;
    for (const auto& group : groups) {
        const auto first = group->Items.begin();
        const auto end = group->Items.end();
        for (auto at = first; at != end; ++at) {
            if (matcher.Matches(**at))
                found.push_back({g, int(at - first)});
        }
        ++g;
    }
    return found;
}
