#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;
class TGeneratorSettings;
struct TGeneratorRequest;

// Runs the generator with the hourglass shown; reports what went wrong at
// the settings and gives nothing then.
std::optional<QString> RunGenerator(TGeneratorSettings* settings, const TGeneratorRequest& request);

// The generator page of the main window: its settings are the program's
// generator settings; it makes up to 1000 passwords at a time.
class TPasswordGeneratorPage : public QWidget
{
    Q_OBJECT

public:
    TPasswordGeneratorPage(const QString& dictionaryFile, QWidget* parent = nullptr);

    void btnGenerateClick();
    void btnClearClick();
    // Writes the results to `path` (a private file); false with `error`.
    bool SaveResults(const QString& path, QString& error) const;
    void btnSavePswAsClick();

    TGeneratorSettings* Settings;
    QPushButton* btnGenerate;
    QPushButton* btnClear;
    QPushButton* btnSavePswAs;
    QPushButton* Button6;
    QPlainTextEdit* PswMemo;

signals:
    // Text became selected in the results, or stopped being.
    void SelectionChanged(bool selected);

private:
    void UpdateButtons();
    QString m_dictionaryFile;
};
