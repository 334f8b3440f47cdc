/*
 * Reads a file of another password manager and adds its items to the open database or to a new
 * one. ImportFromOtherManager gives the dialog a check that reads the file through
 * ReadImportRequest and describes the result against the chosen target. Each successful check
 * leaves its data in a local variable, and that data is what gets imported once the dialog is
 * accepted, without reading the file again. A new database is made only after acceptance, so
 * cancelling the dialog creates nothing.
 */
#include "importcommand.h"

#include "databaseeditor.h"
#include "databasesession.h"
#include "filesystem.h"
#include "importlimits.h"
#include "importreaders.h"
#include "kdbxreader.h"
#include "keepassxml.h"
#include "model.h"
#include "msgdialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

namespace {

// Free functions have no tr() of their own, so the translation context is named here; changing it
// would lose the existing translations.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TImportCommand", text);
}

// A key file is small: a hash of anything larger would do as well.
constexpr qint64 kMaxKeyFileBytes = qint64(1) << 20;

// The size is tested before anything is read, so an oversized file is never loaded. After a read
// error `content` may hold part of the file: callers must go by the result.
bool ReadWhole(const QString& path, qint64 limit, QByteArray& content, QString& error)
{
    std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
    if (!file)
        return false;
    // A file of exactly the limit passes: a key file of 1048576 bytes is read, one of 1048577 is
    // refused as larger than 1 MiB.
    if (file->size() > limit) {
        error = Tr("'%1' is larger than %2 MiB, more than Strova reads")
                    .arg(path)
                    .arg(limit / (1024 * 1024));
        return false;
    }
    content = file->readAll();
    // readAll() has no failure result of its own and may return a short array, so the error state
    // is what tells a broken read.
    if (file->error() != QFileDevice::NoError) {
        error = file->errorString();
        return false;
    }
    return true;
}

} // namespace

bool ReadImportRequest(const TImportRequest& request, TImportedData& data, QString& error)
{
    QByteArray content;
    const bool kdbx = request.source == TImportSource::Kdbx;
    if (!ReadWhole(request.file, kdbx ? kMaxKdbxSize : kMaxImportFileBytes, content, error))
        return false;
    // The readers fill this local, which is copied out only on success; that keeps the caller's
    // data unchanged when a reader fails halfway.
    TImportedData read;
    bool done = false;
    switch (request.source) {
    case TImportSource::Kdbx: {
        TKdbxCredentials credentials;
        // No key file: the password, an empty one too.
        if (!request.password.isEmpty() || request.keyFile.isEmpty())
            credentials.password = request.password.toUtf8();
        // With a key file and an empty password box the password has been left unset, so the file
        // is tried with the key alone; with both filled in, both are passed.
        if (!request.keyFile.isEmpty()) {
            QByteArray key;
            if (!ReadWhole(request.keyFile, kMaxKeyFileBytes, key, error))
                return false;
            credentials.keyFile = key;
        }
        done = ReadKdbx(content, credentials, read, error);
        break;
    }
    case TImportSource::KeePassXml:
        done = ReadKeePassXml(content, {}, read, error);
        break;
    default:
        done = ReadPlainImport(request.source, content, read, error);
        break;
    }
    if (done)
        data = read;
    return done;
}

void ImportFromOtherManager(QWidget* parent, TDatabaseSession& session, const TImportPlace& place)
{
    TRepository* open = session.Repository();
    // A read-only database counts as none: the dialog then gets an empty title, which disables the
    // choice of the open database.
    const bool writable = open && !open->ReadOnly;
    TImportedData data; // as the last look at the file read it
    const auto check = [&](const TImportRequest& request, QStringList& lines) {
        QString error;
        TImportedData read;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool done = false;
        // Exceptions are turned into an error text here, so the wait cursor is restored on this
        // path too and the dialog can show the reason.
        try {
            done = ReadImportRequest(request, read, error);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        QApplication::restoreOverrideCursor();
        if (!done) {
            lines = {Tr("'%1' cannot be read: %2").arg(request.file, error)};
            return false;
        }
        // Only a successful read replaces the data; the dialog's accept() runs this check last, so
        // the import uses what that run read.
        data = read;
        // A new database starts empty.
        const TRepository none{QString(), QByteArray(), QByteArray()};
        const TRepository& target = request.intoOpenDatabase && writable ? *open : none;
        lines = ImportReportLines(PreviewImport(target, read, place));
        return true;
    };
    TfrmImport dialog(writable ? FromStored(open->Title) : QString(), check, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!dialog.Request().intoOpenDatabase) {
        // As File > New: the new database opens, and the items go there.
        bool opened = false;
        // New() returns nothing that tells whether a database was made, so the signal is watched
        // during the call. The connection must end before `opened` goes out of scope, because the
        // lambda writes to it by reference.
        const QMetaObject::Connection watch =
            QObject::connect(&session, &TDatabaseSession::Opened, [&opened] { opened = true; });
        session.New();
        QObject::disconnect(watch);
        if (!opened || !session.Repository())
            return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TImportReport report;
    try {
        // The editor is fetched only now, after a possible New(), so that it belongs to the
        // database that is to receive the items.
        report = session.Editor()->Import(data, place);
    } catch (const std::exception& e) {
        report.error = QString::fromStdString(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!report.error.isEmpty()) {
        ErrorDialog(Tr("Nothing was imported: %1").arg(report.error));
        return;
    }
    InfoDialog(ImportReportLines(report).join(QLatin1Char('\n')));
}
