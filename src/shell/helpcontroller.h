#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TCommandTable;
class TfrmAbout;
class TfrmHelp;
class THelpFile;

// Help for the main window: the help window and its topics (F1 asks the
// window which topic its focus means), the web links and the about box.
class THelpController : public QObject
{
    Q_OBJECT

public:
    // The help file and the program are in `programFolder`; `contextTopic`
    // names the topic F1 means now (0: none).
    THelpController(const QString& programFolder, QWidget& window, TCommandTable& commands,
                    std::function<int()> contextTopic);
    ~THelpController() override;

    // Shows the topic in the help window; false when there is none.
    bool Show(int topic);
    void ShowAbout();
    QString FileVersion() const;

    QPointer<TfrmHelp> Window;
    QPointer<TfrmAbout> AboutBox;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the help window a window of `owner`, where it keeps its place.
    void Adopt(QWidget* owner);

    QString m_programFolder;
    QWidget& m_window;
    std::unique_ptr<THelpFile> m_file;
};
