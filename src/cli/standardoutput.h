#pragma once

#include <QIODevice>

// Standard output written straight to its descriptor, so that a write that
// fails (a full disk, /dev/full, a file size limit) is known, with the
// system's reason, instead of lost in a buffer.
class TStandardOutput : public QIODevice
{
public:
    TStandardOutput();

    // The errno of the first failed write; 0 while none failed.
    int Failure() const { return m_failure; }
    // Closes the descriptor, whose closing may still report a failure
    // (network file systems report late). The reason, or an empty text.
    QString Finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    int m_failure = 0;
};

// The one standard output of the tool.
TStandardOutput& Output();
