/*
 * Picks the reader for a JSON or CSV export by its source and runs it on the content. ReaderOf is
 * the one table behind both the question whether a source is read here and the reading itself, so
 * the two cannot disagree.
 */
#include "importreaders.h"

#include "bitwardencsvreader.h"
#include "bitwardenjsonreader.h"
#include "chromecsvreader.h"
#include "firefoxcsvreader.h"
#include "keepassxccsv.h"
#include "lastpasscsvreader.h"
#include "onepasswordcsvreader.h"

namespace {

using TReader = bool (*)(const QByteArray&, TImportedData&, QString&);

TReader ReaderOf(TImportSource source)
{
    switch (source) {
    case TImportSource::BitwardenJson:
        return ReadBitwardenJson;
    case TImportSource::BitwardenCsv:
        return ReadBitwardenCsv;
    case TImportSource::OnePasswordCsv:
        return ReadOnePasswordCsv;
    case TImportSource::ChromeCsv:
        return ReadChromeCsv;
    case TImportSource::FirefoxCsv:
        return ReadFirefoxCsv;
    case TImportSource::LastPassCsv:
        return ReadLastPassCsv;
    case TImportSource::KeePassXcCsv:
        return ReadKeePassXcCsv;
    // A source without a case above has no reader here, and both callers take the null pointer as
    // that answer.
    default:
        return nullptr;
    }
}

} // namespace

bool IsPlainImportSource(TImportSource source)
{
    return ReaderOf(source) != nullptr;
}

bool ReadPlainImport(TImportSource source, const QByteArray& content, TImportedData& data,
                     QString& error)
{
    const TReader reader = ReaderOf(source);
    if (!reader) {
        error = QStringLiteral("'%1' is not read here").arg(ImportSourceName(source));
        return false;
    }
    // The reader's result and its error text go back to the caller unchanged.
    return reader(content, data, error);
}
