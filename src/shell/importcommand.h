#pragma once

#include "importdialog.h"
#include "importeddata.h"
#include "importinto.h"

class QWidget;
class TDatabaseSession;

// Reads the file a request names in the layout it names (with the password
// and key file a KeePass database needs). False, with the reason, when it
// cannot be read; `data` is then as it was.
bool ReadImportRequest(const TImportRequest& request, TImportedData& data, QString& error);

// File > Import...: asks what to read and where to put it (TfrmImport, with
// its preview), makes a new database when asked (as File > New does), adds
// the items through the database's one writer and reports what was added,
// skipped and not carried.
void ImportFromOtherManager(QWidget* parent, TDatabaseSession& session, const TImportPlace& place);
