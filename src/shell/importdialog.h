#pragma once

#include "importsource.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What File > Import... was asked to read, and where to put it.
struct TImportRequest
{
    QString file;
    TImportSource source = TImportSource::BitwardenJson;
    QString password; // the source's, for a KeePass database
    QString keyFile;
    bool intoOpenDatabase = true;
};

// File > Import...: the file, its kind (told from its content, and
// changeable), the password or key file a KeePass database needs, whether
// the items go into the open database or a new one, and a preview of what
// will be added.
class TfrmImport : public QDialog
{
    Q_OBJECT

public:
    // Reads the request and says what it would add (lines for the preview),
    // or false with the reason in the first line.
    using TCheck = std::function<bool(const TImportRequest&, QStringList& lines)>;

    // `openDatabase` is the open database's title; empty: none is open, the
    // items go into a new one.
    TfrmImport(const QString& openDatabase, TCheck check, QWidget* parent = nullptr);

    TImportRequest Request() const;
    // Chooses the file (as Browse would) and the kind its content tells.
    void SetFile(const QString& path);

    // Reads the file once more; refuses, saying why, what cannot be read.
    void accept() override;

    // The kinds offered, in the list's order.
    static QList<TImportSource> Sources();

private:
    void BrowseFile();
    void BrowseKeyFile();
    void KindChanged();
    void Preview();

    TCheck m_check;
    QLineEdit* m_file;
    QComboBox* m_kind;
    QLineEdit* m_password;
    QLineEdit* m_keyFile;
    QPushButton* m_keyFileBrowse;
    QRadioButton* m_intoOpen;
    QRadioButton* m_intoNew;
    QPlainTextEdit* m_preview;
};
