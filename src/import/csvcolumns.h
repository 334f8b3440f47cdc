#pragma once

#include "csvtext.h"
#include "importeddata.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// The columns of a CSV file found by their names in its header, in any case
// and order, so that a reader takes a column wherever the exporting program
// put it (and a column it does not know is passed over).
class TCsvColumns
{
public:
    explicit TCsvColumns(const QStringList& header);

    // Whether the header names every one of `names`.
    bool HasAll(std::initializer_list<const char*> names) const;
    // The cell of the first of `names` the header has; empty when it has
    // none of them or the record is shorter.
    QString Cell(const TCsvRow& row, std::initializer_list<const char*> names) const;
    // Whether the header has a column of that name.
    bool Has(const char* name) const;

private:
    int IndexOf(const char* name) const;

    QStringList m_names;
};

// The rows of a CSV file after its header, or false with the reason: the text
// is not CSV, it has no header, or a record is wider than the header.
bool CsvRowsWithHeader(const QByteArray& content, std::vector<TCsvRow>& rows, QString& error);

// Reads a CSV export in one program's layout: within the import limit, its
// header such that `fits` (else `error` is `notTheHeader`), then every row
// that is not blank given to `read`, which adds what it holds to the data.
// `data` changes only once the whole file is read.
bool ReadCsvExport(const QByteArray& content, const std::function<bool(const TCsvColumns&)>& fits,
                   const QString& notTheHeader,
                   const std::function<void(const TCsvColumns&, const TCsvRow&, TImportedData&)>& read,
                   TImportedData& data, QString& error);
