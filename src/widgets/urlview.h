#pragma once

#include <QTextBrowser>

class QSyntaxHighlighter;

// A read-only rich-text view that finds web and mail addresses in its text by
// itself, shows them as links and reports a left click on one.
class TRichEditURL : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TRichEditURL(QWidget* parent = nullptr);

    // The address under the viewport point `position`, or an empty text.
    QString UrlAt(const QPoint& position) const;

signals:
    void OnURLClick(const QString& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool FindUrl(const QPoint& position, int& documentStart, QString& url) const;

    QSyntaxHighlighter* m_highlighter;
};
