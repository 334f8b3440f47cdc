#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QHelpEngineCore;

// The compiled help (strova.qch), registered in a collection of the
// user's, its topics found by number.
class THelpFile
{
public:
    // `collection` is written when it is missing or names another file.
    THelpFile(const QString& helpFile, const QString& collection);
    ~THelpFile();

    bool IsAvailable() const { return m_available; }
    // The page of the topic; an empty address when there is none.
    QUrl TopicPage(int topic) const;
    QByteArray PageData(const QUrl& page) const;

private:
    std::unique_ptr<QHelpEngineCore> m_engine;
    bool m_available = false;
};

// A page of the help with its links followed inside the help.
class THelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    THelpBrowser(const THelpFile& help, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void FollowLink(const QUrl& link);

    const THelpFile& m_help;
};

// The help window: one for the program, showing one page at a time.
class TfrmHelp : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmHelp(const THelpFile& help, QWidget* parent = nullptr);
    void ShowPage(const QUrl& page);

    THelpBrowser* Browser = nullptr;
};
