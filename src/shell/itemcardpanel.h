#pragma once

#include "otpsettings.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPrinter;
class QTextDocument;
class QTimer;
class QToolButton;
class TCodeRing;
class TItemObject;
class TRichEditURL;

// The item card: the read-only, formatted view of one item on a sheet of
// paper, with its picture and its creation and change times. Values of
// secret fields show as dots until their eye button (or Ctrl+H, for all of
// them) shows them; copying always gives the value itself, and what the
// card offers the primary selection never holds a secret. A one-time code
// field shows its current code and the time the code has left; its seed
// stays behind the eye, and copying the code gives the code.
class TItemCardPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TItemCardPanel(QWidget* parent = nullptr);

    void ShowItem(const TItemObject& item);
    void Clear();
    bool IsEmpty() const;
    // Fields whose names hold one of these words are secret.
    void SetSecretWords(const QStringList& words) { m_secretWords = words; }
    // The text selected in the card, when the card has the focus: a value as
    // it is stored (a hidden secret too), no line break after it.
    QString FocusedSelection() const;
    bool HasSelection() const;
    // The name of the field whose value holds the whole selection; empty
    // when it reaches beyond one value.
    QString SelectedFieldName() const;
    // Selects the whole value of one field (by position), or none for -1.
    void SelectValue(int field);
    // Shows or hides every secret value of the card.
    void ToggleSecrets();
    bool SecretsShown() const;
    // Marks the first place the card's text holds `pattern` (upper-cased
    // text is compared unless `matchCase`) and gives the card the focus.
    void MarkFirst(const QString& pattern, bool matchCase);
    // Prints the card under `documentName`, secrets as dots unless
    // `showSecrets`; false when it is empty.
    bool Print(QPrinter& printer, const QString& documentName, bool showSecrets = false);

    QFrame* PaperSheetPanel = nullptr;
    QLabel* imgCard = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    TRichEditURL* reItemCard = nullptr;
    // The eye buttons beside the secret values, in field order.
    std::vector<QToolButton*> EyeButtons;
    // The rings beside the one-time codes, in field order.
    const std::vector<TCodeRing*>& CodeRings() const { return m_codeRings; }

signals:
    // Its text or its selection changed.
    void Changed();
    // Ctrl+C (or the key of copying) in the card.
    void CopyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The colours the card sets beside the palette's, from the palette now.
    void UseInks();

    struct TCardValue
    {
        QString name;
        QString text;
        bool secret = false;
        bool shown = false;
        // A one-time code field: its settings when they make codes, and the
        // code shown now.
        bool otp = false;
        std::optional<TOtpSettings> otpSettings;
        QString code;
        // Where the value stands in the card's text.
        int start = 0;
        int end = 0;
    };

    // Which secrets show: as their eye buttons say, all, or none.
    enum class TReveal
    {
        AsChosen,
        All,
        None
    };
    // Writes the values into `document`; with `record`, notes where each
    // value landed in the card.
    void Render(QTextDocument& document, TReveal reveal, bool record);
    void Refill();
    void PlaceEyeButtons();
    // Brings the codes and their rings to this second; a new code is
    // written into the card.
    void UpdateCodes();
    // The codes and rings of this second, and the next tick; whether a
    // code changed.
    bool TickCodes();
    // Removes the eye buttons and the rings.
    void DropButtons();
    int ValueAt(int position) const;
    // The card's text from `from` to `to`, hidden secrets as they are stored.
    QString TextBetween(int from, int to, bool secretsAsStored) const;

    std::vector<TCardValue> m_values;
    std::vector<TCodeRing*> m_codeRings;
    QTimer* m_codeTicker = nullptr;
    QStringList m_secretWords;
    qint64 m_lastDoubleClick = 0;
};
