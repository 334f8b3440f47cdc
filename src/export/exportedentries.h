#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TAttachedFiles;
class TRepository;

// A database in the neutral form the readers of other managers' files hand
// over, for the writers of their layouts: each item with its name, user
// name, password, address, notes and one-time seed found by its fields'
// names, the rest as extra fields (secret by the secret words), its group's
// path and its dates. With `files`, each item's attached files are read with
// `password`; a file that cannot be (written under another password,
// damaged) is named in notCarried.
TImportedData ExportedEntries(const TRepository& repository, const QStringList& secretWords,
                              const TAttachedFiles* files = nullptr,
                              const QByteArray& password = {});

// The path of a group named "Parent / Child", as imports name nested ones.
QStringList GroupPathOf(const QString& groupName);

// A group of the database as another manager keeps it: its path and when
// it was made.
struct TExportedGroup
{
    QStringList path;
    QDateTime created;
};

// All the database's groups in their order, those without items too.
QList<TExportedGroup> ExportedGroups(const TRepository& repository);
