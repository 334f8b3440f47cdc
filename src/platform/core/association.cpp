/*
 * Registers the program's file type with the desktop by writing files under a share folder: a type
 * package, icons, a desktop entry, and a line in the user's list of default programs. The same few
 * writers serve two entry points, one that replaces everything and stops at the first failure, and
 * one that adds what is missing and carries on. The pieces refer to each other by the type, icon
 * and entry names, so a changed name has to change in each of them. The desktop's caches are
 * refreshed by a separate call, which belongs after the writing.
 */
#include "association.h"

#include "dbfile.h"
#include "filesystem.h"
#include "libraryicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace association {

namespace {

const char kLibrary[] = "svdlib.so";
// Stands in the type package as the icon's name and is also the file name WriteIcons uses; the
// desktop finds the icon only while the two agree.
const char kIconName[] = "application-x-strova-database";
const char kProgramIcon[] = "strova";

QString MimePackage(const TTarget& target)
{
    return target.shareFolder + QStringLiteral("/mime/packages/strova.xml");
}

QString DesktopEntry(const TTarget& target)
{
    return target.shareFolder + QStringLiteral("/applications/") + QLatin1String(kDesktopFile);
}

// Makes the missing parent folders, then overwrites the file in place, so a failed write can leave
// it cut short. WriteDefault does not use it for that reason.
bool WriteFile(const TTarget& target, const QString& path, const QByteArray& content,
               QString& error)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        error = QStringLiteral("Cannot create the folder \"%1\"").arg(QFileInfo(path).path());
        return false;
    }
    // The user's own files are private from their first byte.
    const QFile::Permissions mode = target.forEveryone ? QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther
                                                       : QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    // The mode applies only when open creates the file; one already there keeps its permissions.
    // The flush belongs to the check because write may only fill a buffer, and a full disk would
    // then show up no earlier than here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, mode) ||
        file.write(content) != content.size() || !file.flush()) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The constants are put into the XML as they are, so they must not hold characters XML reserves,
// such as "&", "<" or a quote.
QByteArray MimePackageText()
{
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"") +
           kMimeType + QByteArrayLiteral("\">\n    <comment>") + kDescription +
           QByteArrayLiteral("</comment>\n    <icon name=\"") + kIconName +
           QByteArrayLiteral("\"/>\n    <glob pattern=\"*.svd\"/>\n"
                             // A database renamed or sent without its extension
                             // is still known by its first bytes.
                             "    <magic priority=\"50\">\n"
                             "      <match type=\"string\" value=\"") +
           kSignature +
           QByteArrayLiteral("\" offset=\"0\"/>\n"
                             "    </magic>\n  </mime-type>\n</mime-info>\n");
}

QByteArray DesktopEntryText(const QString& program)
{
    return QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Strova\n"
                             "Comment=A safe for personal records\n"
                             "Exec=") +
           ExecLine(program).toUtf8() + QByteArrayLiteral("\nIcon=") + kProgramIcon +
           QByteArrayLiteral("\nMimeType=") + kMimeType +
           QByteArrayLiteral(";\nTerminal=false\nCategories=Utility;Security;\n");
}

// `programFolder` must end with a slash, since the library's name is appended directly. Should two
// images have the same side, the later one replaces the earlier.
bool WriteIcons(const TTarget& target, const QString& programFolder, QString& error)
{
    for (const QByteArray& png : ReadLibraryIcons(programFolder + QLatin1String(kLibrary))) {
        const int side = SquarePngSide(png);
        // A side of 0 gives no size folder to put the image in, so it is passed over without
        // failing the rest.
        if (side == 0)
            continue;
        const QString size = QStringLiteral("%1x%1").arg(side);
        const QString path = target.shareFolder + QStringLiteral("/icons/hicolor/") + size +
                             QStringLiteral("/mimetypes/") + QLatin1String(kIconName) +
                             QStringLiteral(".png");
        if (!WriteFile(target, path, png, error))
            return false;
    }
    return true;
}

// The program's own icon, from the program folder's icons: every size the
// theme has a folder for, and the drawing for any size.
bool WriteProgramIcons(const TTarget& target, const QString& programFolder, QString& error)
{
    // A missing icons folder lists no files and has no drawing, so the function then succeeds
    // without writing anything.
    const QDir icons(programFolder + QStringLiteral("icons"));
    for (const QString& name : icons.entryList({QStringLiteral("strova-*.png")}, QDir::Files)) {
        QFile file(icons.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            error =
                QStringLiteral("Cannot read \"%1\": %2").arg(file.fileName(), file.errorString());
            return false;
        }
        const QByteArray png = file.readAll();
        const int side = SquarePngSide(png);
        // The folder is chosen by the side read from the image, not by the number in the file's
        // name.
        if (side == 0)
            continue;
        const QString path = target.shareFolder +
                             QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(side) +
                             QLatin1String(kProgramIcon) + QStringLiteral(".png");
        if (!WriteFile(target, path, png, error))
            return false;
    }
    QFile drawing(icons.filePath(QStringLiteral("strova.svg")));
    if (!drawing.exists())
        return true;
    if (!drawing.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("Cannot read \"%1\": %2").arg(drawing.fileName(), drawing.errorString());
        return false;
    }
    return WriteFile(target,
                     target.shareFolder + QStringLiteral("/icons/hicolor/scalable/apps/") +
                         QLatin1String(kProgramIcon) + QStringLiteral(".svg"),
                     drawing.readAll(), error);
}

// The user's default for the type, when none is chosen yet. The list is
// the desktop's and other programs' too: only our line is added, every
// other byte stays as it was.
bool WriteDefault(const TTarget& target, QString& error)
{
    if (target.configFolder.isEmpty())
        return true;
    const QString path = target.configFolder + QStringLiteral("/mimeapps.list");
    const QByteArray section = "[Default Applications]";
    const QByteArray line = QByteArray(kMimeType) + '=' + kDesktopFile;
    QByteArray text;
    if (QFile existing(path); existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read \"%1\": %2").arg(path, existing.errorString());
            return false;
        }
        text = existing.readAll();
    }
    QList<QByteArray> lines = text.split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty piece. That piece is dropped because the join
    // below adds the final line end again.
    if (!text.isEmpty() && text.endsWith('\n'))
        lines.removeLast();
    qsizetype header = -1;
    // Only lines between our section's header and the next header count. The same type listed
    // under another section, such as added associations, is not a chosen default.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed == section)
            header = i;
        else if (header >= 0 && trimmed.startsWith('['))
            break;
        else if (header >= 0 && trimmed.startsWith(QByteArray(kMimeType) + '='))
            return true; // chosen already
    }
    if (header >= 0) {
        // Directly below the header the line is sure to be in the right section, whatever follows
        // it.
        lines.insert(header + 1, line);
    } else {
        // Keeps a blank line between the last section and the new one, unless the text already
        // ends with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << section << line;
    }
    // Written beside and swapped in, so that a failure never costs the list.
    if (!QDir().mkpath(target.configFolder)) {
        error = QStringLiteral("Cannot create the folder \"%1\"").arg(target.configFolder);
        return false;
    }
    TFileSystem& files = FileSystem();
    // From here the file must go to exactly one of AbandonReplacement and FinishReplacement, and
    // both take ownership of it.
    std::unique_ptr<QFile> file = files.BeginReplacement(path, error);
    if (!file)
        return false;
    const QByteArray content = lines.join('\n') + '\n';
    if (file->write(content) != content.size()) {
        // The reason has to be read before the move, which leaves `file` null.
        error = file->errorString();
        files.AbandonReplacement(std::move(file));
        return false;
    }
    return files.FinishReplacement(std::move(file), path, error);
}

} // namespace

QString ExecLine(const QString& program)
{
    // Quoting is needed only for the reserved characters, and some
    // launchers (xdg-open's own) cannot read it: a plain path stays bare.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // "/opt/strova" stays bare, while "/opt/my apps/strova" becomes "/opt/my apps/strova" in
    // quotes.
    const bool quote =
        std::any_of(program.begin(), program.end(), [&](QChar c) { return reserved.contains(c); });
    // Inside quotes: \ " ` $ take a backslash; the value's own escape rule
    // then doubles every backslash; % is written %%.
    QString written;
    // The value is unescaped twice when read, first as a desktop entry string and then as a quoted
    // argument. Two backslashes before "$" shrink to one, which then escapes it; a backslash of
    // the path is written as four, shrinks to two and ends as one. The "%" rule holds without
    // quotes as well, because a single "%" would start a field code.
    for (const QChar c : program) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')))
            written += QStringLiteral("\\\\") + c;
        else if (quote && c == QLatin1Char('\\'))
            written += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            written += QStringLiteral("%%");
        else
            written += c;
    }
    // The field code for the file stays outside the quotes, since field codes are not allowed
    // inside a quoted argument.
    return (quote ? QLatin1Char('"') + written + QLatin1Char('"') : written) +
           QStringLiteral(" %f");
}

// The steps run in order and stop at the first failure, so `error` names that one. The default
// comes last, so that it is not set to an entry that could not be written.
bool Write(const TTarget& target, const QString& programFolder, const QString& executable,
           QString& error)
{
    return WriteFile(target, MimePackage(target), MimePackageText(), error) &&
           WriteIcons(target, programFolder, error) &&
           WriteProgramIcons(target, programFolder, error) &&
           WriteFile(target, DesktopEntry(target), DesktopEntryText(programFolder + executable),
                     error) &&
           WriteDefault(target, error);
}

// The package and the entry are checked separately: with the entry there and the package gone,
// only the package is written. A failure stops nothing and its reason is dropped.
bool FillIn(const TTarget& target, const QString& programFolder, const QString& executable)
{
    bool wrote = false;
    QString error;
    if (!QFileInfo::exists(MimePackage(target)))
        wrote |= WriteFile(target, MimePackage(target), MimePackageText(), error);
    // The entry stands for the whole group: while it exists, neither the icons nor the user's
    // default is touched again. The results of those two do not count in the return value.
    if (!programFolder.isEmpty() && !QFileInfo::exists(DesktopEntry(target))) {
        WriteIcons(target, programFolder, error);
        wrote |= WriteFile(target, DesktopEntry(target),
                           DesktopEntryText(programFolder + executable), error);
        WriteDefault(target, error);
    }
    return wrote;
}

void Broadcast(const TTarget& target)
{
    const QList<QPair<QString, QString>> tools{
        {QStringLiteral("update-mime-database"), target.shareFolder + QStringLiteral("/mime")},
        {QStringLiteral("update-desktop-database"),
         target.shareFolder + QStringLiteral("/applications")}};
    for (const auto& [tool, folder] : tools) {
        const QString program = QStandardPaths::findExecutable(tool);
        // execute waits for the tool to end, so the caller is held up meanwhile. The tool's exit
        // code is not looked at; the association files are already in place.
        if (!program.isEmpty() && QFileInfo(folder).isDir())
            QProcess::execute(program, {folder});
    }
}

QString InstalledProgramFolder(const QString& machineSettings, const QString& ownFolder)
{
    // An empty result makes FillIn leave out the entry, since it would not know which program to
    // name.
    if (!QFileInfo::exists(machineSettings))
        return QString();
    const QSettings settings(machineSettings, QSettings::IniFormat);
    if (!settings.contains(QStringLiteral("DefaultDir")))
        return QString();
    QString folder = settings.value(QStringLiteral("DefaultDir")).toString();
    // Covers a recorded folder that was since moved or deleted, as well as an empty record.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = ownFolder;
    // The callers append file names directly, so "/opt/strova" has to become "/opt/strova/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace association
