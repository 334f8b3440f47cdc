#pragma once

#include "importeddata.h"

#include <QString>
#include <QStringList>

class TRepository;

// Where an import puts what lies beside the database.
struct TImportPlace
{
    // The attached files' folder (with its delimiter); empty: attachments
    // are not carried (and said so).
    QString filesFolder;
    // Where the backup copy of an existing database is made before it
    // changes, and how many copies it keeps; empty: no copy is made.
    QString backupFolder;
    int backupLimit = 10;
    // The words that make a field secret (fieldroles.h); a field the source
    // kept secret is named so that they find it.
    QStringList secretWords;
};

// What an import did, or would do.
struct TImportReport
{
    int itemsAdded = 0;
    int groupsAdded = 0;
    int duplicatesSkipped = 0;
    int filesAttached = 0;
    // The names of the groups that take items, new and reused, in order.
    QStringList groups;
    // One line per thing not carried, saying why: the reader's, then ours.
    QStringList notCarried;
    // The backup copy made first; empty when none was made.
    QString backupCopy;
    // Why nothing was imported (no backup copy, a save that failed); empty
    // when the import went through.
    QString error;
};

// The fields each kind's groups start with, by the names a reader gives a
// TImportedField to fill one ("Card number", "Expires", "First name"); a
// field of another name becomes an extra field of the item's group.
QStringList ImportFieldNames(TImportedKind kind);

// Adds what `data` holds to the database: a group per kind and group path
// ("Internet / Mail"; a kind's own name when there is none), reusing a
// group of that name that has every field needed and room, else another
// "Name (2)". An item whose values all equal those of an item in its group
// is skipped and counted. Existing groups and items are left exactly as
// they were. A database that exists on the disk is first copied into the
// backup folder; then the files are attached and the database saved. When
// the copy or the save fails, the database is as before and `error` says
// why.
TImportReport ImportInto(TRepository& repository, const TImportedData& data,
                         const TImportPlace& place);

// What ImportInto would add, without changing anything: for a preview.
TImportReport PreviewImport(const TRepository& repository, const TImportedData& data,
                            const TImportPlace& place);

// The report as lines for the user: "12 items added to 3 groups (2 new)...".
QStringList ImportReportLines(const TImportReport& report);
