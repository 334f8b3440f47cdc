#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSplitter;
class QToolButton;

// The search bar above the item list: the text to find, "Match case", and
// the texts found before (newest first). Typing filters the list as it goes;
// "Find" (and F3) walks from hit to hit instead.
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
    // Says how many items the filter keeps; negative says nothing.
    void ShowMatchCount(int count);
    // Empties the text box without filtering anew (the list has moved on).
    void ClearText();

    QComboBox* cbFind = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QToolButton* btnSearch = nullptr;
    QLabel* lblMatches = nullptr;

signals:
    // "Find" clicked, or F3 pressed in the text box: the walk.
    void SearchRequested(const QString& text, bool matchCase);
    // The text or "Match case" changed; an empty text ends the filter.
    void FilterChanged(const QString& text, bool matchCase);
    // Enter in the text box.
    void FirstMatchRequested();
    // Esc in the text box, after it was emptied.
    void Escaped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_boxWidth = 208;
};
