#pragma once

#include <QDialog>

class QLabel;
class TLinkLabel;

// "About Strova": the version and build of the program, the system it runs
// on, and where to find us.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    // `fileVersion` as the program's version strings hold it ("1.2.0.138").
    TfrmAbout(const QString& fileVersion, QWidget* parent = nullptr);

    QLabel* lblVersion = nullptr;
    QLabel* OS = nullptr;
    TLinkLabel* LinkLabel3 = nullptr; // the home page
    TLinkLabel* LinkLabel2 = nullptr; // the support address
};

// "Version 1.2 (Build 0.138)" for the file version 1.2.0.138.
QString VersionText(const QString& fileVersion);
// "Linux 6.1 (Build 0: Debian GNU/Linux 12 (bookworm))": the kernel's
// numbers and the distribution's name.
QString SystemText(const QString& kernelVersion, const QString& distribution);
