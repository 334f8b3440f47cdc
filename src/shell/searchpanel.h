#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSplitter;
class QToolButton;

// The search bar above the item list: the text to find, "Match case", and
// the texts found before (newest first).
class TSearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TSearchPanel(QWidget* parent = nullptr);

    QString Text() const;
    bool MatchCase() const;
    // Puts a text that was found at the top of the list, unless it is there
    // already in any case; the oldest goes when the list is full.
    void AddToHistory(const QString& text);
    // The width of the text box, kept in the settings.
    int BoxWidth() const { return m_boxWidth; }
    void SetBoxWidth(int width);

    QComboBox* cbFind = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QToolButton* btnSearch = nullptr;

signals:
    // "Find" clicked, or Enter pressed in the text box.
    void SearchRequested(const QString& text, bool matchCase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_boxWidth = 208;
};
