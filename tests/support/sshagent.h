/*
 * Runs an ssh-agent as a child process on a socket path the caller picks, and runs OpenSSH tools
 * against that socket. The constructor starts the agent and the destructor stops it; between them
 * Stop() and Start() restart it on the same path, with an empty log. What the agent prints is
 * gathered piece by piece into that log. MakeTestKey() supplies keys whose private half is left
 * only in memory, for a test to hand to the agent.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A real ssh-agent of the test's own, in debug mode so that what it was
// asked to do (a key's lifetime, its confirmation) shows in what it says.
class TPrivateAgent
{
public:
    explicit TPrivateAgent(const QString& socket) : m_socket(socket) { Start(); }
    ~TPrivateAgent() { Stop(); }

    QString Socket() const { return m_socket; }
    bool IsRunning() const { return m_process && m_process->state() == QProcess::Running; }

    // Returns once the agent answers, has ended or a minute has passed, and reports none of these
    // itself.
    void Start()
    {
        // A Unix socket cannot be bound to a path that exists, so a file left by an earlier agent
        // has to go first.
        QFile::remove(m_socket);
        m_log.clear();
        m_process = std::make_unique<QProcess>();
        // ssh-agent writes its debug messages to standard error; merged, they come out of the same
        // readAll() as the rest.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral("ssh-agent"),
                         {QStringLiteral("-d"), QStringLiteral("-a"), m_socket});
        m_process->waitForStarted();
        // The socket is there before the agent listens on it: ready once it
        // takes a connection.
        const bool ready = QTest::qWaitFor([this] { return Answers() || !IsRunning(); }, 60000);
        Q_UNUSED(ready); // the callers ask IsRunning()
    }
    // Whether the agent takes a connection now.
    bool Answers() const
    {
        const QByteArray name = QFile::encodeName(m_socket);
        // All zero, so the name copied in below ends with a zero byte. The length test keeps room
        // for it: with the 108 bytes sun_path has on Linux, a name of 107 bytes still fits and one
        // of 108 is turned down.
        sockaddr_un address{};
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without a descriptor connect() is not tried. The connection is only a probe and is
        // closed at once, since Start() may ask many times.
        const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                                    sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return connected;
    }
    void Stop()
    {
        // Nothing to do when already stopped, so the destructor may follow an explicit Stop().
        if (!m_process)
            return;
        m_process->terminate();
        m_process->waitForFinished(60000);
        // The last output is taken before the process object goes, so Log() still has it after the
        // agent has ended.
        m_log += m_process->readAll();
        m_process.reset();
        QFile::remove(m_socket);
    }
    // Everything the agent said so far.
    QByteArray Log()
    {
        // readAll() empties the process's buffer, so each piece is appended once and the log keeps
        // the whole text since Start().
        if (m_process)
            m_log += m_process->readAll();
        return m_log;
    }
    // Waits until the agent has said `text`.
    bool WaitToSay(const QByteArray& text)
    {
        // qWaitFor() handles events between its checks, and that is how QProcess takes in new
        // output. The whole log is searched, so a text said before the call counts too.
        return QTest::qWaitFor([&] { return Log().contains(text); }, 60000);
    }

    // What `ssh-add -l` lists: the fingerprints, one a line.
    QStringList Fingerprints() const
    {
        // Stays empty when the output holds no fingerprint, be it an agent without keys or an
        // error message.
        QStringList prints;
        const QString listed = Run(QStringLiteral("ssh-add"), {QStringLiteral("-l")});
        static const QRegularExpression print(QStringLiteral("SHA256:\\S+"));
        for (auto match = print.globalMatch(listed); match.hasNext();)
            prints.append(match.next().captured());
        return prints;
    }

    // Runs an OpenSSH tool with this agent; its output and errors.
    QString Run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                const QByteArray& input = QByteArray()) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_AUTH_SOCK"), m_socket);
        // With no display and askpass ruled out, a tool that wants a passphrase cannot open a
        // window to ask for it.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.write(input);
        // Gives the tool an end of file after `input`; one that reads standard input to its end
        // would otherwise wait on.
        process.closeWriteChannel();
        process.waitForFinished(120000);
        // A tool that crashed gives -1, which no normal exit code equals.
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromLocal8Bit(process.readAll());
    }

    // Whether the agent signs `data` with the key `publicKeyFile` names, as
    // ssh-keygen -Y verify then accepts.
    bool SignsAndVerifies(const QString& folder, const QString& publicKeyFile) const
    {
        const QString data = folder + QStringLiteral("/signed.txt");
        // ssh-keygen asks before it overwrites a signature, and nobody is there to answer.
        QFile::remove(data + QStringLiteral(".sig"));
        {
            QFile file(data);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("signed by the agent\n");
        }
        int code = -1;
        // Given a public key file, ssh-keygen has the agent make the signature. The namespace
        // after -n has to be the same here and in the verification.
        Run(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-Y"), QStringLiteral("sign"), QStringLiteral("-f"), publicKeyFile,
             QStringLiteral("-n"), QStringLiteral("file"), data},
            &code);
        if (code != 0)
            return false;
        QFile publicKey(publicKeyFile);
        if (!publicKey.open(QIODevice::ReadOnly))
            return false;
        // One line, the signer's name and then the key; the name must equal the one given with -I
        // below.
        const QString allowed = folder + QStringLiteral("/allowed_signers");
        {
            QFile file(allowed);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("tester " + publicKey.readAll());
        }
        QFile signedData(data);
        if (!signedData.open(QIODevice::ReadOnly))
            return false;
        // The verification reads the signed text from standard input, so the file's content is
        // passed as `input`.
        Run(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-Y"), QStringLiteral("verify"), QStringLiteral("-f"), allowed,
             QStringLiteral("-I"), QStringLiteral("tester"), QStringLiteral("-n"),
             QStringLiteral("file"), QStringLiteral("-s"), data + QStringLiteral(".sig")},
            &code, signedData.readAll());
        return code == 0;
    }

private:
    QString m_socket;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
};

// A key made by ssh-keygen: its private file's text (the file itself is
// removed, so that nothing signs with it but the agent), its public key
// file and its fingerprint.
struct TTestKey
{
    QByteArray privateText;
    QString publicFile;
    QString fingerprint;
};

// Failure is not reported: without a key the private text and the fingerprint are empty, while
// publicFile is set all the same. For folder /tmp/k and name a, the private file /tmp/k/a is gone
// afterwards and /tmp/k/a.pub stays.
inline TTestKey MakeTestKey(const QString& folder, const QString& name, const QString& type,
                            const QString& passphrase = QString(),
                            const QString& cipher = QString())
{
    const QString path = folder + QLatin1Char('/') + name;
    // The passphrase is passed even when empty, meaning an unencrypted key; without -N ssh-keygen
    // would ask for one.
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-t"),
                          type,
                          QStringLiteral("-N"),
                          passphrase,
                          QStringLiteral("-C"),
                          name,
                          QStringLiteral("-f"),
                          path};
    if (type == QLatin1String("rsa"))
        arguments << QStringLiteral("-b") << QStringLiteral("2048");
    // The cipher encrypts the private file, so it matters only together with a passphrase.
    if (!cipher.isEmpty())
        arguments << QStringLiteral("-Z") << cipher;
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), arguments);
    keygen.waitForFinished(120000);
    TTestKey key;
    QFile privateFile(path);
    if (privateFile.open(QIODevice::ReadOnly))
        key.privateText = privateFile.readAll();
    privateFile.remove();
    key.publicFile = path + QStringLiteral(".pub");
    QProcess print;
    print.start(QStringLiteral("ssh-keygen"),
                {QStringLiteral("-l"), QStringLiteral("-f"), key.publicFile});
    print.waitForFinished(120000);
    static const QRegularExpression sha(QStringLiteral("SHA256:\\S+"));
    // The same form as Fingerprints() returns, so the two can be compared directly.
    key.fingerprint = sha.match(QString::fromLatin1(print.readAll())).captured();
    return key;
}
