#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

// File > Export...: the layout another manager reads (KeePass 2 XML with the
// attached files, or a flat CSV) and the file to write, under a warning that
// the file will hold every secret in clear.
class TfrmExport : public QDialog
{
    Q_OBJECT

public:
    enum class TFormat
    {
        KeePassXml,
        FlatCsv,
    };

    // `folder` is where the file is proposed, `baseName` its name without
    // the extension the layout gives it.
    TfrmExport(const QString& folder, const QString& baseName, QWidget* parent = nullptr);

    TFormat Format() const;
    QString FileName() const;

    // Refuses an empty file name, pointing at it.
    void accept() override;

private:
    void Browse();
    // The file's extension follows the layout chosen.
    void FormatChanged();

    QRadioButton* m_keepassXml;
    QRadioButton* m_flatCsv;
    QLineEdit* m_file;
};
