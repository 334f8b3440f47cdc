#include "commands.h"

#include "commandsupport.h"

#include "daycount.h"
#include "fieldroles.h"

#include "standardoutput.h"
#include "strength.h"
#include "terminal.h"

namespace cli {

namespace {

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
    if (ReadSecretFromTerminal(QStringLiteral("Password: "), typed))
        password = ToStored(typed);
    else
        password = ReadStandardInputLine().value_or(QByteArray());
    const TStrength strength = EstimateStrength(password);
    WipeOwned(password);
    QTextStream(&Output()) << "score: " << strength.score << " of 4\n"
                           << "guesses: " << QString::number(strength.guesses, 'g', 3) << '\n'
                           << "entropy: " << QString::number(strength.bits, 'f', 1) << " bits\n";
    return exDone;
}

int Analyze(const TOptions& options)
{
    RequirePositional(options, 1);
    const auto repository = LoadForLooking(options);
    const QStringList secretWords = SecretWords();
    struct TSecret
    {
        QString place; // GROUP/first value
        QByteArray value;
        double modified;
    };
    QList<TSecret> secrets;
    for (const auto& group : *repository->Groups()) {
        for (const auto& item : group->Items) {
            for (int i = 0; i < item->Values.Count(); ++i) {
                const TValue& value = *item->Values[i];
                if (value.IsDate() || value.TextView().isEmpty() ||
                    !IsSecretField(*item, i, secretWords))
                    continue;
                secrets.append(
                    {Printable(FromStored(group->Name) + QLatin1Char('/') + FirstValue(*item)),
                     value.Text(), item->Modified});
            }
        }
    }
    QTextStream out(&Output());
    int weak = 0, reused = 0, old = 0;
    const double yearAgo = daycount::FromDateTime(QDateTime::currentDateTime().addYears(-1));
    for (const TSecret& secret : std::as_const(secrets)) {
        const TStrength strength = EstimateStrength(secret.value);
        if (strength.score < 3) {
            ++weak;
            out << "weak\t" << secret.place << "\tscore " << strength.score << ", "
                << Guesses(strength) << '\n';
        }
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        QStringList others;
        for (const TSecret& other : std::as_const(secrets)) {
            if (&other != &secret && other.value == secret.value)
                others << other.place;
        }
        if (!others.isEmpty()) {
            ++reused;
            out << "reused\t" << secret.place << "\talso in " << others.join(QStringLiteral(", "))
                << '\n';
        }
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        if (secret.modified < yearAgo) {
            ++old;
            const QDateTime changed = daycount::ToDateTime(secret.modified);
            out << "old\t" << secret.place << "\tunchanged since "
                << (changed.isValid() ? changed.date().toString(Qt::ISODate) : QStringLiteral("?"))
                << '\n';
        }
    }
    out << secrets.size() << " secrets: " << weak << " weak, " << reused << " reused, " << old
        << " old\n";
    return exDone;
}

int Generate(const TOptions& options)
{
    RequirePositional(options, 0);
    QString passwords = GeneratedPasswords(options, Number(options.count, "count", 1, 1000, 1));
    passwords.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!passwords.endsWith(QLatin1Char('\n')))
        passwords += QLatin1Char('\n');
    Output().write(passwords.toUtf8());
    return exDone;
}

} // namespace cli
