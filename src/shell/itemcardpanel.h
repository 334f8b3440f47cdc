#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPrinter;
class TItemObject;
class TRichEditURL;

// The item card: the read-only, formatted view of one item on a sheet of
// paper, with its picture and its creation and change times.
class TItemCardPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TItemCardPanel(QWidget* parent = nullptr);

    void ShowItem(const TItemObject& item);
    void Clear();
    bool IsEmpty() const;
    // The text selected in the card, when the card has the focus.
    QString FocusedSelection() const;
    bool HasSelection() const;
    // Marks the first place the card's text holds `pattern` (upper-cased
    // text is compared unless `matchCase`) and gives the card the focus.
    void MarkFirst(const QString& pattern, bool matchCase);
    // Prints the card under `documentName`; false when it is empty.
    bool Print(QPrinter& printer, const QString& documentName);

    QFrame* PaperSheetPanel = nullptr;
    QLabel* imgCard = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    TRichEditURL* reItemCard = nullptr;

signals:
    // Its text or its selection changed.
    void Changed();
};
