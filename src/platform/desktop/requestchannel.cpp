/*
 * Carries one-line requests from one run of the program to another over a local socket.
 * SendRequest connects to the path from RequestSocketPath, writes a line and waits for a line
 * back; on the other side Listen must have succeeded, after which Accept checks the caller's user
 * and emits Requested. The answer is written as soon as that emission returns, so a receiver has
 * to be connected directly, not queued. Both sides work out the path for themselves and need the
 * same name and environment to meet.
 */
#include "requestchannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In milliseconds, for the connection and then for each wait for more data, not for the exchange
// as a whole.
constexpr int kAnswerWait = 3000;
// In bytes, for the request and the answer alike; a longer line is cut off there when read.
constexpr qint64 kLongestRequest = 256;

// A folder only this user can enter: ours, no link, no one else's bits.
bool IsPrivateFolder(const QString& path)
{
    struct stat status = {};
    const QByteArray native = QFile::encodeName(path);
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. Mode 0700 leaves 0 under
    // the mask and passes; 0750 leaves 050 and fails.
    return ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

// The user the other end of a connected local socket runs as.
bool PeerIsThisUser(qintptr descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

QString RequestSocketPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return runtime + QLatin1Char('/') + name;
    // Another user may have made the folder first: then there is no place.
    const QString folder = QDir::tempPath() + QStringLiteral("/strova-%1").arg(::getuid());
    // The result of mkdir is not needed: whether the folder is new or was there already,
    // IsPrivateFolder decides.
    const QByteArray native = QFile::encodeName(folder);
    ::mkdir(native.constData(), 0700);
    return IsPrivateFolder(folder) ? folder + QLatin1Char('/') + name : QString();
}

TRequestServer::TRequestServer(const QString& name, QObject* parent)
    : QObject(parent), m_path(RequestSocketPath(name))
{}

TRequestServer::~TRequestServer()
{
    // Only our own socket goes; another copy's stays.
    if (m_server && m_server->isListening())
        m_server->close();
}

bool TRequestServer::Listen(QString& error)
{
    if (m_path.isEmpty()) {
        error = tr("no private folder for the request socket");
        return false;
    }
    // A socket left by a copy that was killed answers no one: it may go.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(500)) {
        error = tr("another copy of the program already listens");
        return false;
    }
    // Must stay after the probe, as removeServer would delete the socket file of a running copy
    // too.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    // Takes effect when listen creates the socket, so it has to be set before.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TRequestServer::Accept);
    if (!m_server->listen(m_path)) {
        error = m_server->errorString();
        return false;
    }
    return true;
}

void TRequestServer::Accept()
{
    // Several connections may be waiting by the time this slot runs, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Another user's program may not make this one type.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead may come with only part of a line; the bytes stay buffered until the line
            // end arrives or the limit is passed.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(kLongestRequest).trimmed();
            QByteArray answer;
            emit Requested(request, answer);
            socket->write(answer + '\n');
            socket->flush();
            // Closes only after the answer still in the buffer has been written.
            socket->disconnectFromServer();
        });
    }
}

bool SendRequest(const QString& name, const QByteArray& request, QByteArray& answer,
                 QString& error)
{
    const QString path = RequestSocketPath(name);
    QLocalSocket socket;
    // The comma operator starts the connection only when there is a path, and then tests the wait.
    if (path.isEmpty() || (socket.connectToServer(path), !socket.waitForConnected(kAnswerWait))) {
        error = QObject::tr("Strova is not running");
        return false;
    }
    socket.write(request + '\n');
    socket.flush();
    // Ends with a whole line, a timeout or a closed connection; the check below tells the first
    // from the others.
    while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerWait)) {
    }
    if (!socket.canReadLine()) {
        error = QObject::tr("Strova did not answer");
        return false;
    }
    answer = socket.readLine(kLongestRequest).trimmed();
    return true;
}
