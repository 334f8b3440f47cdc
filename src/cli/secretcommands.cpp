/*
 * Rates a single password, reports on the secret fields of a whole database, and generates new
 * passwords. Each command checks its count of positional arguments first and writes its result to
 * Output(). The report gathers the secret fields into one list and then walks it three times, so
 * the weak, the reused and the old ones come out grouped in that order, as text lines or as one
 * JSON document.
 */
#include "commands.h"

#include "commandsupport.h"
#include "daycount.h"
#include "fieldroles.h"
#include "jsonoutput.h"
#include "standardoutput.h"
#include "strength.h"
#include "terminal.h"

namespace cli {

namespace {

// Shows the power of ten with one decimal, as the plain number would be unreadable: 5,000,000
// guesses have a logarithm of 6.699 and print as "about 10^6.7 guesses".
QString Guesses(const TStrength& strength)
{
    return QStringLiteral("about 10^%1 guesses").arg(std::log10(strength.guesses), 0, 'f', 1);
}

} // namespace

int Estimate(const TOptions& options)
{
    RequirePositional(options, 0);
    QString typed;
    QByteArray password;
    // Typed text is turned into the stored form first, while a line from standard input is taken
    // as the bytes it is. No line at all counts as an empty password.
    if (ReadSecretFromTerminal(QStringLiteral("Password: "), typed))
        password = ToStored(typed);
    else
        password = ReadStandardInputLine().value_or(QByteArray());
    const TStrength strength = EstimateStrength(password);
    // Only the estimate is needed from here on, so the bytes go before anything is printed.
    WipeOwned(password);
    QTextStream(&Output()) << "score: " << strength.score << " of 4\n"
                           << "guesses: " << QString::number(strength.guesses, 'g', 3) << '\n'
                           << "entropy: " << QString::number(strength.bits, 'f', 1) << " bits\n";
    return exDone;
}

int Analyze(const TOptions& options)
{
    RequirePositional(options, 1);
    const bool json = WantsJson(options);
    const auto repository = LoadForLooking(options);
    const QStringList secretWords = SecretWords();
    struct TSecret
    {
        // Points into the repository, so the list must not outlive `repository`.
        const TItemObject* item;
        int field;
        QString place; // GROUP/first value
        QByteArray value;
    };
    QList<TSecret> secrets;
    for (const auto& group : *repository->Groups()) {
        for (const auto& item : group->Items) {
            for (int i = 0; i < item->Values.Count(); ++i) {
                const TValue& value = *item->Values[i];
                // Empty values have to stay out: they would all equal each other and be reported
                // as reused.
                if (value.IsDate() || value.TextView().isEmpty() ||
                    !IsSecretField(*item, i, secretWords))
                    continue;
                secrets.append(
                    {item.get(), i,
                     Printable(FromStored(group->Name) + QLatin1Char('/') + FirstValue(*item)),
                     value.Text()});
            }
        }
    }
    QTextStream out(&Output());
    TJson findings = TJson::array();
    // Returns a reference into the array so that the caller can add the fields of its kind. The
    // next push_back may move the elements, so use the reference before calling this again.
    auto finding = [&](const char* kind, const TSecret& secret) -> TJson& {
        findings.push_back({{"kind", kind},
                            {"item", ItemSummaryJson(*secret.item, secretWords)},
                            {"field", FromStored(secret.item->Group->Fields[secret.field]->Name)
                                          .toStdString()}});
        return findings.back();
    };
    int weak = 0, reused = 0, old = 0;
    const double yearAgo = daycount::FromDateTime(QDateTime::currentDateTime().addYears(-1));
    for (const TSecret& secret : std::as_const(secrets)) {
        const TStrength strength = EstimateStrength(secret.value);
        // Scores 0 to 2 count as weak, 3 and 4 pass.
        if (strength.score >= 3)
            continue;
        ++weak;
        if (json) {
            TJson& weakOne = finding("weak", secret);
            weakOne["score"] = strength.score;
            weakOne["guesses"] = strength.guesses;
        } else {
            out << "weak\t" << secret.place << "\tscore " << strength.score << ", "
                << Guesses(strength) << '\n';
        }
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        QStringList others;
        TJson alsoIn = TJson::array();
        // Compares every secret with every other, leaving out itself by address and not by value.
        // Each holder of a shared value counts: three fields with the same password give three
        // reused entries, each naming the other two.
        for (const TSecret& other : std::as_const(secrets)) {
            if (&other == &secret || other.value != secret.value)
                continue;
            others << other.place;
            alsoIn.push_back(ItemSummaryJson(*other.item, secretWords));
        }
        if (others.isEmpty())
            continue;
        ++reused;
        if (json)
            finding("reused", secret)["alsoIn"] = alsoIn;
        else
            out << "reused\t" << secret.place << "\talso in " << others.join(QStringLiteral(", "))
                << '\n';
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        // The time belongs to the item, not the field, so an old item with two secret fields gives
        // two entries.
        if (secret.item->Modified >= yearAgo)
            continue;
        ++old;
        if (json) {
            finding("old", secret)["unchangedSince"] = DateJson(secret.item->Modified);
        } else {
            const QDateTime changed = daycount::ToDateTime(secret.item->Modified);
            out << "old\t" << secret.place << "\tunchanged since "
                << (changed.isValid() ? changed.date().toString(Qt::ISODate) : QStringLiteral("?"))
                << '\n';
        }
    }
    // The loops wrote no text in this mode, so the document is all that reaches standard output.
    if (json) {
        WriteJson({{"secrets", secrets.size()},
                   {"weak", weak},
                   {"reused", reused},
                   {"old", old},
                   {"findings", findings}});
        return exDone;
    }
    out << secrets.size() << " secrets: " << weak << " weak, " << reused << " reused, " << old
        << " old\n";
    return exDone;
}

int Generate(const TOptions& options)
{
    RequirePositional(options, 0);
    QString passwords = GeneratedPasswords(options, Number(options.count, "count", 1, 1000, 1));
    // One line ending throughout, and exactly one added when the last password lacks it, so a
    // reader by lines gets the last one like the others.
    passwords.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!passwords.endsWith(QLatin1Char('\n')))
        passwords += QLatin1Char('\n');
    Output().write(passwords.toUtf8());
    return exDone;
}

} // namespace cli
