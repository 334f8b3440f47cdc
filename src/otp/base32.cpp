/*
 * Converts between bytes and base32 text. Both directions keep pending bits at the low end of a
 * 32-bit buffer and count them: one side takes in 8 and gives out 5, the other the reverse. Bits
 * already used are never cleared, only masked off or shifted out.
 */
#include "base32.h"

namespace base32 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int ValueOf(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'2' && u <= u'7')
        return u - u'2' + 26;
    return -1;
}

} // namespace

QString Encode(const QByteArray& bytes)
{
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += QLatin1Char(kAlphabet[(buffer >> bits) & 0x1f]);
        }
    }
    // One to four leftover bits move to the top of a last symbol. The byte 0x66 gives 12, "M",
    // then 110 becomes 11000, 24, "Y", and the text ends as "MY======".
    if (bits > 0)
        text += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 0x1f]);
    while (text.size() % 8 != 0)
        text += QLatin1Char('=');
    return text;
}

std::optional<QByteArray> Decode(const QString& text)
{
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    int symbols = 0;
    bool padding = false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        if (c == QLatin1Char('=')) {
            padding = true;
            continue;
        }
        const int value = ValueOf(c);
        // Nothing but padding may follow the padding.
        if (value < 0 || padding)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((buffer >> bits) & 0xff);
        }
    }
    // A last group of 1, 3 or 6 symbols holds no whole byte of its own.
    const int rest = symbols % 8;
    // One symbol is only 5 bits; 3 and 6 leave 7 and 6 bits over, more than a whole symbol.
    if (rest == 1 || rest == 3 || rest == 6)
        return std::nullopt;
    return bytes;
}

} // namespace base32
