/*
 * Decides from a field's name, and for addresses from its value, what part the field plays in an
 * item: secret, one-time code seed, user name or web address. Whole-word matching in
 * IsSecretFieldName carries all the name tests, with the caller's secret words or with fixed
 * lists. FindQuickValues combines these tests in passes over the item's values and returns
 * positions, not copies. Nothing here changes the item, and the only lasting state is constant
 * word lists.
 */
#include "fieldroles.h"

#include "model.h"

namespace {

// Digits and the underscore belong to a word, so "PIN2" and "PIN_old" do not hold the word "PIN",
// while "PIN-old" does.
bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString SecretDots()
{
    return QString(8, QChar(0x2022));
}

QStringList DefaultSecretWords()
{
    return {QStringLiteral("Password"), QStringLiteral("Passwort"),
            QStringLiteral("Mot de passe"), QStringLiteral("Contraseña"),
            QStringLiteral("PIN"), QStringLiteral("Passcode"),
            QStringLiteral("Passphrase"), QStringLiteral("Secret"),
            QStringLiteral("CVV"), QStringLiteral("CVC"),
            QStringLiteral("Kennwort")};
}

// Empty pieces are dropped, so "PIN, ,CVV," gives just PIN and CVV.
QStringList SecretWordsFromText(const QString& text)
{
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(','))) {
        if (!word.trimmed().isEmpty())
            words << word.trimmed();
    }
    return words;
}

QString SecretWordsText(const QStringList& words)
{
    return words.join(QStringLiteral(", "));
}

bool IsSecretFieldName(const QString& name, const QStringList& words)
{
    for (const QString& each : words) {
        const QString word = each.trimmed();
        // An empty word is found at every position and would make a name such as ":" secret.
        if (word.isEmpty())
            continue;
        // A hit inside a longer word does not end the search. For "PIN" in "Shipping PIN" the hit
        // at 4 fails, as a letter precedes it; the search resumes at 5 and the hit at 9 succeeds.
        for (qsizetype at = name.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = name.indexOf(word, at + 1, Qt::CaseInsensitive)) {
            const qsizetype end = at + word.size();
            const bool startsWord = at == 0 || !IsWordCharacter(name[at - 1]);
            const bool endsWord = end >= name.size() || !IsWordCharacter(name[end]);
            if (startsWord && endsWord)
                return true;
        }
    }
    return false;
}

bool IsOneTimeCodeFieldName(const QString& name)
{
    static const QStringList kWords{QStringLiteral("TOTP"), QStringLiteral("OTP"),
                                    QStringLiteral("2FA")};
    return IsSecretFieldName(name, kWords);
}

QUrl WebAddressOf(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n')))
        return {};
    QUrl url;
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url = QUrl(QStringLiteral("https://") + text, QUrl::StrictMode);
    else
        url = QUrl(text, QUrl::StrictMode);
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("ftp")};
    // Text without a scheme, such as "example.com", parses as a relative URL and is turned down
    // here.
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()) || url.host().isEmpty())
        return {};
    return url;
}

bool IsSecretField(const TItemObject& item, int position, const QStringList& secretWords)
{
    const TGroupObject* group = item.Group;
    // An item outside a group, or a value position with no matching field, has no name to judge
    // and counts as not secret.
    if (!group || position < 0 || position >= group->Fields.Count())
        return false;
    const QString name = FromStored(group->Fields[position]->Name);
    return IsSecretFieldName(name, secretWords) || IsOneTimeCodeFieldName(name);
}

bool IsOneTimeCodeField(const TItemObject& item, int position)
{
    const TGroupObject* group = item.Group;
    return group && position >= 0 && position < group->Fields.Count() &&
           IsOneTimeCodeFieldName(FromStored(group->Fields[position]->Name));
}

TQuickValues FindQuickValues(const TItemObject& item, const QStringList& secretWords)
{
    TQuickValues found;
    for (int i = 0; i < item.Values.Count(); ++i) {
        const TValue& value = *item.Values[i];
        // Tested before the secret check, because IsSecretField is also true for these fields and
        // would put the seed in found.secret.
        if (IsOneTimeCodeField(item, i)) {
            // Its seed is never copied as a password: its code is.
            if (found.code < 0 && !value.GetAsText().trimmed().isEmpty())
                found.code = i;
            continue;
        }
        if (IsSecretField(item, i, secretWords)) {
            if (found.secret < 0)
                found.secret = i;
            continue;
        }
        const bool address = !value.IsDate() && !WebAddressOf(value.GetAsText()).isEmpty();
        if (address && found.address < 0)
            found.address = i;
        // Position 0, the item's name, is held back as the fallback below. With fields Title,
        // Website, Account and Password, an address in Website gives address 1, login 2 and secret
        // 3.
        if (!address && i > 0 && found.login < 0)
            found.login = i;
    }
    if (found.login < 0 && item.Values.Count() > 0 && !IsSecretField(item, 0, secretWords))
        found.login = 0;
    // A field named as a user name is the one, the item's name too: a
    // login's notes are no user name.
    static const QStringList kLoginWords{QStringLiteral("User name"), QStringLiteral("Username"),
                                         QStringLiteral("Login"), QStringLiteral("E-mail"),
                                         QStringLiteral("Email")};
    const TGroupObject* group = item.Group;
    // Replaces the login guessed above, even with position 0; the first field so named wins.
    for (int i = 0; group && i < item.Values.Count() && i < group->Fields.Count(); ++i) {
        if (!IsSecretField(item, i, secretWords) &&
            IsSecretFieldName(FromStored(group->Fields[i]->Name), kLoginWords)) {
            found.login = i;
            break;
        }
    }
    return found;
}
