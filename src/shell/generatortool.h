#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TPasswordGeneratorPage;
class TSettingsFile;
struct TPasswordCommands;

// The password generator: its page, the dialog the tray opens, and the
// item editor's password commands, all with the page's settings.
class TGeneratorTool : public QObject
{
    Q_OBJECT

public:
    // The page fills `sheet`; the dictionary is in `programFolder`.
    TGeneratorTool(const QString& programFolder, QWidget* sheet);

    void ReadSettings(const TSettingsFile& settings);
    void WriteSettings(TSettingsFile& settings) const;
    // The generator in a dialog of its own.
    void ShowDialog();
    // What the item editor's password button offers.
    TPasswordCommands ItemPasswordCommands();
    // The passwords selected on the page, when the page has the focus.
    QString FocusedSelection() const;
    bool HasSelection() const;

    TPasswordGeneratorPage* Page = nullptr;

signals:
    void SelectionChanged();

private:
    QString m_dictionaryFile;
    // The type PasswordType keeps while passphrases are chosen instead.
    int m_storedType = 0;
};
