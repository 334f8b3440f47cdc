#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// Where another start of the program asks the running one to do something
// (`strova --autopaste` asks for AutoPaste): a local socket in the user's
// own runtime folder, and every caller checked to be this same user.
class TRequestServer : public QObject
{
    Q_OBJECT

public:
    explicit TRequestServer(const QString& name, QObject* parent = nullptr);
    ~TRequestServer() override;

    // False, with the reason, when the socket cannot be had (another
    // running copy of the program already listens there).
    bool Listen(QString& error);

signals:
    // A request line from this user; `answer` is written back.
    void Requested(const QByteArray& request, QByteArray& answer);

private:
    void Accept();

    QString m_path;
    QLocalServer* m_server = nullptr;
};

// The socket of `name`: in $XDG_RUNTIME_DIR, else in a folder of the user's
// own under the temporary folder. Empty when no private place can be had.
QString RequestSocketPath(const QString& name);

// Sends one request line to the program listening on `name` and returns its
// answer; false, with the reason, when nothing listens there.
bool SendRequest(const QString& name, const QByteArray& request, QByteArray& answer,
                 QString& error);
