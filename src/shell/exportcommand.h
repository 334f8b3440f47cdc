#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TRepository;

// File > Export...: asks for the layout and the file (TfrmExport), writes
// the open database there for another manager, private to the user (0600),
// and says what was written and what had no place in it. `dataFolder` holds
// the items' attached files. Only reads the database.
void ExportDatabase(QWidget* parent, const TRepository& repository, const QStringList& secretWords,
                    const QString& dataFolder);
