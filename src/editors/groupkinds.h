#pragma once

#include <QList>
#include <QString>

#include <memory>

class TGroupObject;

// What a new group can start from: fields and an AutoPaste template made for
// one sort of record, or nothing (the group dialog as it always was).
enum class TGroupKind
{
    Logins,
    BankCards,
    Notes,
    WiFi,
    // What other programs keep through the desktop's Secret Service.
    SecretService,
    Empty
};

// The kinds in the order they are offered.
QList<TGroupKind> GroupKinds();
// The kind's caption with its mnemonic ("&Logins") and what it holds.
QString GroupKindCaption(TGroupKind kind);
QString GroupKindDescription(TGroupKind kind);
// A new group named after the kind, with its fields and template; the
// Empty kind gives the group the dialog has always started from.
std::unique_ptr<TGroupObject> MakeGroupOfKind(TGroupKind kind);
