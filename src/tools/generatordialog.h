#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class TGeneratorSettings;

// The generator dialog: one password at a time, with the page's settings.
class TfrmGenPsw : public QDialog
{
    Q_OBJECT

public:
    TfrmGenPsw(const TGeneratorSettings& page, const QString& dictionaryFile,
               QWidget* parent = nullptr);
    // Writes the type, length, template and exclusions back to the page.
    void CopySettingsTo(TGeneratorSettings& page) const;

    void btnGenerateClick();
    void btnCopyClick();

    TGeneratorSettings* Settings;
    QLineEdit* edPSW;
    QToolButton* btnCopy;
    QPushButton* btnGenerate;
    QPushButton* btnOK;

private:
    QString m_dictionaryFile;
};

// Opens the generator dialog and returns its password on OK, else an empty
// text; OK also takes its settings back to `page`. While a generator dialog
// is open, another call brings it to the top and returns at once.
QString ShowGeneratorDialog(TGeneratorSettings& page, const QString& dictionaryFile);
