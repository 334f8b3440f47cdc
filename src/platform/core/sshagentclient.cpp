/*
 * Speaks the SSH agent's protocol over a UNIX socket: each message is a four-byte length, then a
 * type byte and a body. Identities, Add and Remove build the request's type and body and pass it
 * to Ask, which adds the length, makes one exchange over a fresh TSocket and returns the answer
 * without its length. The client keeps only the socket's path between calls. A failure travels up
 * as an empty optional or false, with its reason put into `why` by the step that failed.
 */
#include "sshagentclient.h"

#include "securebuffer.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The message numbers of the agent protocol.
constexpr quint8 kFailure = 5;
constexpr quint8 kSuccess = 6;
constexpr quint8 kRequestIdentities = 11;
constexpr quint8 kIdentitiesAnswer = 12;
constexpr quint8 kAddIdentity = 17;
constexpr quint8 kRemoveIdentity = 18;
constexpr quint8 kAddIdConstrained = 25;
constexpr quint8 kConstrainLifetime = 1;
constexpr quint8 kConstrainConfirm = 2;
// An answer longer than this is no agent's.
constexpr quint32 kMaxAnswer = 256 * 1024;
// An agent that says nothing for this long is taken as gone (one that
// waits for the user's confirmation does so only when a key is used).
constexpr int kWaitMilliseconds = 20000;

QString Tr(const char* text)
{
    return QCoreApplication::translate("TSshAgentClient", text);
}

// Most significant byte first, as the protocol wants whatever the machine's own order: 258 goes
// out as 00 00 01 02.
void AppendUint32(QByteArray& to, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        to += char((value >> shift) & 0xff);
}

void AppendString(QByteArray& to, const QByteArray& value)
{
    AppendUint32(to, quint32(value.size()));
    to += value;
}

// The caller makes sure that four bytes are there from `at`. The cast to quint8 matters: where
// char is signed, a byte of 0x80 or more would spread ones over the higher bits.
quint32 Uint32At(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Owns the descriptor of one exchange and closes it however Ask returns. Connect is for one call
// per object, since a second would overwrite a descriptor still open.
class TSocket
{
public:
    ~TSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connect(const QString& path, QString& why)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        // The name must be shorter than sun_path, not just as long, so that the zeroed address
        // keeps a NUL after it.
        if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path)) {
            why = Tr("no SSH agent is running (SSH_AUTH_SOCK is not set)");
            return false;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            why = Tr("no SSH agent answers at %1 (%2)")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    // True also when the other end has hung up or the socket has an error: the send or read that
    // follows then reports it. A signal starts the wait over, in full.
    bool Wait(short events)
    {
        pollfd entry{m_fd, events, 0};
        int ready = 0;
        do
            ready = ::poll(&entry, 1, kWaitMilliseconds);
        while (ready < 0 && errno == EINTR);
        return ready > 0;
    }
    bool Write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (!Wait(POLLOUT))
                return false;
            // The kernel may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, an
            // agent that closed its end would kill the program with SIGPIPE rather than fail the
            // call.
            const ssize_t written =
                ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }
    bool Read(char* into, qsizetype size)
    {
        qsizetype done = 0;
        while (done < size) {
            if (!Wait(POLLIN))
                return false;
            const ssize_t got = ::read(m_fd, into + done, size_t(size - done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the agent closing the connection, so an answer cut short fails and is never
            // passed on half filled.
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }

private:
    int m_fd = -1;
};

} // namespace

// The environment is read here, once: a later change of SSH_AUTH_SOCK does not reach this client.
// When the variable is unset the path stays empty, and Connect refuses it.
TSshAgentClient::TSshAgentClient(const QString& socket)
    : m_socket(socket.isEmpty() ? qEnvironmentVariable("SSH_AUTH_SOCK") : socket)
{}

std::optional<QByteArray> TSshAgentClient::Ask(const QByteArray& request, QString& why) const
{
    TSocket socket;
    if (!socket.Connect(m_socket, why))
        return std::nullopt;
    QByteArray message;
    // Room for all of it before the request goes in, as a request may carry a private key: a
    // buffer that grew would leave its old copy in freed memory, where the wipe does not reach.
    message.reserve(request.size() + 4);
    AppendUint32(message, quint32(request.size()));
    message += request;
    const TWipeOnExit wipe(message);
    const QString lost = Tr("the SSH agent at %1 stopped answering").arg(m_socket);
    if (!socket.Write(message)) {
        why = lost;
        return std::nullopt;
    }
    char head[4];
    if (!socket.Read(head, 4)) {
        why = lost;
        return std::nullopt;
    }
    const quint32 length = Uint32At(QByteArray::fromRawData(head, 4), 0);
    // Checked before the length is used to allocate. Refusing zero also lets the callers read the
    // type byte at 0 without a check of their own.
    if (length == 0 || length > kMaxAnswer) {
        why = Tr("the SSH agent at %1 gave an answer that is not understood").arg(m_socket);
        return std::nullopt;
    }
    QByteArray answer(qsizetype(length), Qt::Uninitialized);
    if (!socket.Read(answer.data(), answer.size())) {
        why = lost;
        return std::nullopt;
    }
    return answer;
}

std::optional<QList<TAgentIdentity>> TSshAgentClient::Identities(QString& why) const
{
    const std::optional<QByteArray> answer = Ask(QByteArray(1, char(kRequestIdentities)), why);
    if (!answer)
        return std::nullopt;
    const QString garbled =
        Tr("the SSH agent at %1 gave a list that is not understood").arg(m_socket);
    if (quint8(answer->at(0)) != kIdentitiesAnswer || answer->size() < 5) {
        why = garbled;
        return std::nullopt;
    }
    // The agent's count only bounds the loop and reserves nothing: a count too high ends at the
    // first string that does not fit.
    const quint32 count = Uint32At(*answer, 1);
    QList<TAgentIdentity> identities;
    qsizetype at = 5;
    // Takes the next length-prefixed string and moves `at` past it. Both checks compare with what
    // is left, so `at` never passes the end.
    auto string = [&](QByteArray& into) {
        if (answer->size() - at < 4)
            return false;
        const quint32 length = Uint32At(*answer, at);
        at += 4;
        if (quint64(answer->size() - at) < length)
            return false;
        into = answer->mid(at, qsizetype(length));
        at += qsizetype(length);
        return true;
    };
    for (quint32 i = 0; i < count; ++i) {
        TAgentIdentity identity;
        QByteArray comment;
        if (!string(identity.blob) || !string(comment)) {
            why = garbled;
            return std::nullopt;
        }
        identity.comment = QString::fromUtf8(comment);
        identities.append(identity);
    }
    return identities;
}

bool TSshAgentClient::Add(const QByteArray& record, const TAgentConstraints& constraints,
                          QString& why) const
{
    const bool constrained = constraints.lifetimeSeconds > 0 || constraints.confirm;
    QByteArray request(1, char(constrained ? kAddIdConstrained : kAddIdentity));
    // Type, record and constraints need at most seven bytes beyond the record, so nothing appended
    // below moves the buffer with the key in it.
    request.reserve(record.size() + 16);
    request += record;
    const TWipeOnExit wipe(request);
    // Constraints follow the record without a count. A lifetime of 3600 with confirmation adds 01,
    // 00 00 0e 10, then 02.
    if (constraints.lifetimeSeconds > 0) {
        request += char(kConstrainLifetime);
        AppendUint32(request, quint32(constraints.lifetimeSeconds));
    }
    if (constraints.confirm)
        request += char(kConstrainConfirm);
    const std::optional<QByteArray> answer = Ask(request, why);
    if (!answer)
        return false;
    if (quint8(answer->at(0)) == kSuccess)
        return true;
    why = quint8(answer->at(0)) == kFailure
              ? Tr("the SSH agent refused the key")
              : Tr("the SSH agent at %1 gave an answer that is not understood").arg(m_socket);
    return false;
}

bool TSshAgentClient::Remove(const QByteArray& blob, QString& why) const
{
    QByteArray request(1, char(kRemoveIdentity));
    AppendString(request, blob);
    const std::optional<QByteArray> answer = Ask(request, why);
    if (!answer)
        return false;
    if (quint8(answer->at(0)) == kSuccess)
        return true;
    why = Tr("the SSH agent does not hold the key");
    return false;
}
