#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What a reader of another manager's file hands over, before it becomes
// Strova's groups and items: every value as the source kept it, and whether
// the source kept it secret, so that nothing secret there is shown here.

enum class TImportedKind
{
    Login,
    Card,
    Identity,
    Note,
};

struct TImportedField
{
    QString name;
    QString value;
    bool secret = false;
    bool multiline = false;
};

struct TImportedFile
{
    QString name;
    QByteArray content;
};

struct TImportedEntry
{
    TImportedKind kind = TImportedKind::Login;
    // The folder path without the source's root ("Internet", "Work", "Mail");
    // empty when the entry is in no folder.
    QStringList groupPath;
    QString title;
    QString userName;
    QString password;
    QStringList urls; // the first is the address, the rest more addresses
    QString notes;
    QString totp; // an otpauth:// URI or a bare base32 seed
    // Everything else in the source's order: card and identity parts,
    // custom fields.
    QList<TImportedField> fields;
    QList<TImportedFile> files;
    QDateTime created;
    QDateTime modified;
    QList<TImportedEntry> history; // former versions, oldest first
};

struct TImportedData
{
    QList<TImportedEntry> entries;
    // One line per thing the reader could not carry, saying why (a field
    // reference, a card field with no place).
    QStringList notCarried;
};
