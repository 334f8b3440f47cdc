/*
 * Exports a database in the forms other programs read: KeePass XML or a flat CSV. Export asks
 * IsExportForElsewhere first and hands over to ExportForElsewhere, which turns the repository into
 * neutral entries and those into the chosen text. The text goes to the standard output and the
 * list of what was left out to stderr, so that a redirected export holds nothing but the export.
 */
#include "commands.h"

#include "commandsupport.h"

#include "exportedentries.h"
#include "flatcsvexport.h"
#include "keepassxmlexport.h"
#include "shellfolders.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QTextStream>

namespace cli {

bool IsExportForElsewhere(const TOptions& options)
{
    return options.format == QLatin1String("keepass-xml") ||
           options.format == QLatin1String("csv-flat");
}

int ExportForElsewhere(const TOptions& options)
{
    RequirePositional(options, 1);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    const QByteArray password = ExistingPassword(path, options);
    const auto repository = LoadDatabase(path, password, false);
    const bool xml = options.format == QLatin1String("keepass-xml");
    // The attached files go into the XML only; CSV has no place for them.
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const TAttachedFiles files(data.isEmpty() ? QString() : data + kFilesFolder,
                               TFolderOwner::Of(*repository));
    // A null `files` means that attached files are not gathered: for CSV, or when there is no data
    // folder.
    const TImportedData entries = ExportedEntries(
        *repository, SecretWords(), xml && !data.isEmpty() ? &files : nullptr, password);
    QStringList notCarried = entries.notCarried;
    if (xml) {
        Output().write(KeePassXmlOf(FromStored(repository->Title), entries.entries,
                                    ExportedGroups(*repository)));
    } else {
        Output().write(FlatCsvOf(entries.entries));
        // ExportedEntries was given no files for CSV, so the items that have some are looked up
        // here and added to the list.
        for (const auto& group : *repository->Groups())
            for (const auto& item : group->Items)
                if (!data.isEmpty() && !files.Names(item->Key).isEmpty())
                    notCarried << QStringLiteral("'%1': its attached files (CSV has no place for "
                                                 "them; export as keepass-xml)")
                                      .arg(Printable(FirstValue(*item)));
    }
    // What was left out is said, never a value.
    QTextStream err(stderr);
    // Leaving something out is no failure: the command still ends with exDone.
    for (const QString& line : notCarried)
        err << "not carried: " << Printable(line) << '\n';
    return exDone;
}

} // namespace cli
