#include "sshaddprogram.h"

#include "securebuffer.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Bigger keys than this do not exist; the limit keeps both writes within
// what a pipe takes before its reader starts.
constexpr qsizetype kMaxKeyText = 32 * 1024;
// The descriptor ssh-add reads the key from.
constexpr int kKeyDescriptor = 3;

QString Tr(const char* text)
{
    return QCoreApplication::translate("TSshAgentClient", text);
}

class TPipe
{
public:
    TPipe() { m_ok = ::pipe2(m_fds, O_CLOEXEC) == 0; }
    ~TPipe()
    {
        CloseRead();
        CloseWrite();
    }
    bool Ok() const { return m_ok; }
    int Read() const { return m_fds[0]; }
    int Write() const { return m_fds[1]; }
    void CloseRead() { Close(m_fds[0]); }
    void CloseWrite() { Close(m_fds[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int m_fds[2] = {-1, -1};
    bool m_ok = false;
};

bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The environment of the parent, with the agent's socket set and nothing
// that would make ssh-add ask for the passphrase in a window of its own.
std::vector<QByteArray> ChildEnvironment(const QString& socket)
{
    std::vector<QByteArray> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const QByteArray name = text.left(text.indexOf('='));
        if (name == "SSH_AUTH_SOCK" || name == "SSH_ASKPASS" || name == "SSH_ASKPASS_REQUIRE" ||
            name == "DISPLAY" || name == "WAYLAND_DISPLAY")
            continue;
        entries.push_back(text);
    }
    entries.push_back("SSH_AUTH_SOCK=" + QFile::encodeName(socket));
    entries.push_back("SSH_ASKPASS_REQUIRE=never");
    return entries;
}

// What ssh-add said, as one line for the status bar.
QString Reason(const QByteArray& output)
{
    if (output.contains("Bad passphrase") || output.contains("incorrect passphrase"))
        return Tr("the passphrase of the key is wrong");
    if (output.contains("Could not open a connection to your authentication agent") ||
        output.contains("Error connecting to agent"))
        return Tr("no SSH agent is running");
    QList<QByteArray> lines = output.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray text = line->trimmed();
        // Its prompts are no reason.
        if (!text.isEmpty() && !text.startsWith("Enter passphrase"))
            return Tr("ssh-add: %1").arg(QString::fromLocal8Bit(text));
    }
    return Tr("ssh-add did not add the key");
}

} // namespace

bool AddKeyThroughSshAdd(const QByteArray& keyText, const QByteArray& passphrase,
                         const TAgentConstraints& constraints, const QString& socket, QString& why)
{
    if (socket.isEmpty()) {
        why = Tr("no SSH agent is running (SSH_AUTH_SOCK is not set)");
        return false;
    }
    if (keyText.size() > kMaxKeyText || passphrase.contains('\n')) {
        why = Tr("the key is not one ssh-add can be given");
        return false;
    }
    TPipe key, input, output;
    if (!key.Ok() || !input.Ok() || !output.Ok()) {
        why =
            Tr("ssh-add cannot be started (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Read(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.Write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.Write(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, key.Read(), kKeyDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // No terminal of ours for it to ask on: the passphrase comes from its input.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<QByteArray> arguments{"ssh-add"};
    if (constraints.lifetimeSeconds > 0) {
        arguments.push_back("-t");
        arguments.push_back(QByteArray::number(constraints.lifetimeSeconds));
    }
    if (constraints.confirm)
        arguments.push_back("-c");
    arguments.push_back("/dev/fd/" + QByteArray::number(kKeyDescriptor));
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environment = ChildEnvironment(socket);
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = -1;
    const int spawned =
        ::posix_spawnp(&child, "ssh-add", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    key.CloseRead();
    input.CloseRead();
    output.CloseWrite();
    if (spawned != 0) {
        why = spawned == ENOENT ? Tr("ssh-add is not installed: a key with a passphrase needs it")
                                : Tr("ssh-add cannot be started (%1)")
                                      .arg(QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }
    // A key kept in a memo has Windows line ends, and maybe none after its
    // last line: OpenSSH's reader refuses both.
    QByteArray lines;
    lines.reserve(keyText.size() + 1);
    for (const char c : keyText)
        if (c != '\r')
            lines += c;
    if (!lines.endsWith('\n'))
        lines += '\n';
    const TWipeOnExit wipeLines(lines);
    // Both fit in their pipes whole, so neither write waits for ssh-add.
    // One that ended early must not end us: the broken pipe is only an error.
    QByteArray line = passphrase + '\n';
    const TWipeOnExit wipeLine(line);
    sigset_t brokenPipe, previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    WriteAll(key.Write(), lines.constData(), lines.size());
    key.CloseWrite();
    WriteAll(input.Write(), line.constData(), line.size());
    input.CloseWrite();
    const timespec now{};
    while (::sigtimedwait(&brokenPipe, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    QByteArray said;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(output.Read(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (said.size() < 16 * 1024)
            said.append(buffer, got);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = Reason(said);
    return false;
}
