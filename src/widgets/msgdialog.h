#pragma once

#include <QDialog>
#include <QFlags>
#include <QPointer>
#include <QRegion>

#include <functional>

class QLabel;

// The program's own message dialog: a pale balloon with rounded corners,
// centred over the main window or pointing at the control it is about.

enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum TMsgDlgBtn
{
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Modal results.
enum : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

class TfRgnDialog : public QDialog
{
    Q_OBJECT

public:
    // Shape constants, in pixels.
    static constexpr int kCornerRounding = 20;
    static constexpr int kPointerLength = 20;
    static constexpr int kPointerDistance = 40;
    static constexpr int kPointerBase = 10;

    explicit TfRgnDialog(QWidget* parent = nullptr);

    QLabel* Message = nullptr;
    int HorizontalOffset = 0;
    int VerticalOffset = 0;
    int HelpContext = 0;

    int PointerPosition() const { return m_pointerPosition; }
    // Grows the dialog on the pointer's side and moves the controls clear of it.
    void SetPointerPosition(int position);
    // The window region for the current size and pointer position.
    QRegion BuildRegion() const;
    QRegion Region() const { return m_region; }
    // The pointer's tip in the dialog's coordinates (meaningful when a pointer is set).
    QPoint PointerTip() const;

    void AddResultButton(QWidget* button, int modalResult);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ApplyRegion();

    int m_pointerPosition = 0;
    QRegion m_region;
    QPoint m_dragOffset;
    bool m_dragging = false;
    friend QDialog* CreateRegionMessageDialog(const QString&, TMsgDlgType, TMsgDlgButtons, QWidget*,
                                              int, int);
    QPointer<QWidget> m_cancelButton;
};

// The colour of every message dialog, decided once from the screen's depth.
QColor DialogColor();

// The window every unanchored dialog is centred over (the main window).
void SetMessageDialogOwner(QWidget* owner);
// The parent for a standard box raised on behalf of `window`: the window
// while it is shown, else none (the box stands alone, centred).
QWidget* DialogParentFor(QWidget* window);
// What the Help button asks for: showing the topic of a help context.
void SetMessageDialogHelp(std::function<void(int)> showTopic);

QDialog* CreateRegionMessageDialog(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                                   QWidget* anchor, int horizontalOffset, int verticalOffset);
int MessageDialog(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext,
                  QWidget* anchor, int horizontalOffset, int verticalOffset);

int ErrorDialog(const QString& text, QWidget* anchor = nullptr, int horizontalOffset = 20,
                int verticalOffset = 2);
int WarningDialog(const QString& text, QWidget* anchor = nullptr, int horizontalOffset = 20,
                  int verticalOffset = 2);
int InfoDialog(const QString& text, QWidget* anchor = nullptr, int horizontalOffset = 20,
               int verticalOffset = 2);
bool ConfirmDialog(const QString& text, QWidget* anchor = nullptr, int horizontalOffset = 20,
                   int verticalOffset = 2);
