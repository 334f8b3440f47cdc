#pragma once

#include "keptrecords.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;
class TDatabaseSession;
class TTakeMeAwayPage;

// "Take me away": the portable copy of the program and its databases (with
// their attached files) onto removable media; and complete file removal,
// which overwrites a file before it goes.
class TTakeTool : public QObject
{
    Q_OBJECT

public:
    // The page fills `sheet`; the program's files are in `programFolder`.
    TTakeTool(TDatabaseSession& session, const QString& programFolder, QWidget* sheet);

    // The page as things stand now: the databases, the space they need.
    void Refresh();
    // Asks for a file and overwrites it before it goes.
    void RemoveFileCompletely(QWidget* dialogParent);

    TTakeMeAwayPage* Page = nullptr;

signals:
    void Progress(int done, int total);

private:
    // What is kept beside `file` when it is a database that keeps a history.
    std::optional<TKeptRecords> KeptBeside(const QString& file) const;

    TDatabaseSession& m_session;
    QString m_programFolder;
};
