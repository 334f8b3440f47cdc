/*
 * Walks to a target folder by descriptors, writes new files in it under temporary names and
 * renames them into place at the end. Open has to succeed before Stage; each staged file is then
 * listed in m_staged and each folder created on its way in m_made. Commit empties both lists,
 * Abandon removes from the disk what is still in them, and the destructor runs Abandon. After
 * Open, lookups start from held descriptors.
 */
#include "privatetarget.h"

#include "filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted over the whole walk in Open, not per name, so links that lead to each other end at the
// 41st with ELOOP.
constexpr int kMaxLinks = 40;

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool MayTrust(const struct stat& info)
{
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Others may put their own file in the place of ours.
bool OthersMayWrite(const struct stat& info)
{
    // In a sticky folder others can add names but not rename or delete ours: mode 1777 passes,
    // 0777 and 0775 do not.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX);
}

// Why the folder held open as `fd` is no place to write in; empty when it is.
QString Untrusted(int fd, const QString& shown)
{
    struct stat held
    {};
    // Asked of the descriptor, not the path, so the answer is about the very folder that will be
    // used.
    if (::fstat(fd, &held) != 0)
        return QStringLiteral("'%1': %2").arg(shown, SystemError(errno));
    if (!MayTrust(held))
        return QStringLiteral("'%1' belongs to another user").arg(shown);
    if (OthersMayWrite(held))
        return QStringLiteral("others may write in '%1'").arg(shown);
    return QString();
}

bool CopyInto(int from, int to)
{
    char buffer[1 << 16];
    // pread with an offset of its own ignores the descriptor's file position and leaves it
    // unmoved, so the copy starts at the first byte wherever the caller had read to.
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            // A write may take only part: of 65536 bytes read and 40000 written, the next round
            // writes the remaining 25536.
            done += written;
        }
        offset += got;
    }
}

} // namespace

TPrivateTarget::~TPrivateTarget()
{
    Abandon();
}

// Releases descriptors only and leaves the disk as it is, so Abandon has to remove files and
// folders before calling it.
void TPrivateTarget::Close()
{
    for (const TStaged& staged : m_staged)
        ::close(staged.folder);
    m_staged.clear();
    for (const TMade& made : m_made)
        ::close(made.parent);
    m_made.clear();
    if (m_target >= 0)
        ::close(m_target);
    m_target = -1;
}

bool TPrivateTarget::Open(const QString& path, QString& error)
{
    Close();
    if (!QDir::isAbsolutePath(path)) {
        error = QStringLiteral("'%1' is no absolute path").arg(path);
        return false;
    }
    // Walked one name at a time from the root, each folder held open while
    // the next is looked up in it: nothing can be swapped in between.
    std::vector<int> folders{::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    QStringList reached; // the names walked, for messages
    // Every failure inside the walk leaves through here, which closes all folders still held.
    auto fail = [&](const QString& why) {
        for (const int fd : folders)
            ::close(fd);
        error = why;
        return false;
    };
    if (folders.back() < 0)
        return fail(SystemError(errno));
    // cleanPath resolves ".." in the given path by text alone; the ".." case below serves link
    // targets, which are not cleaned.
    QStringList pending = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // The first entry is the root and is never popped, so ".." at the root stays there.
            // `folders` always holds one entry more than `reached`.
            if (folders.size() > 1) {
                ::close(folders.back());
                folders.pop_back();
                reached.removeLast();
            }
            continue;
        }
        const QByteArray native = QFile::encodeName(name);
        const QString shown = QLatin1Char('/') + (reached + QStringList{name}).join(QLatin1Char('/'));
        struct stat info
        {};
        bool made = false;
        if (::fstatat(folders.back(), native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(QStringLiteral("'%1': %2").arg(shown, SystemError(errno)));
            // EEXIST means another process made the name since the look above; `made` stays false
            // and the folder is judged below like any existing one.
            if (::mkdirat(folders.back(), native.constData(), 0700) == 0)
                made = true;
            else if (errno != EEXIST)
                return fail(QStringLiteral("cannot create '%1': %2").arg(shown, SystemError(errno)));
        } else if (S_ISLNK(info.st_mode)) {
            // The user's own link (or root's) is the user's choice of place;
            // another user's leads where that user wants.
            if (!MayTrust(info))
                return fail(QStringLiteral("'%1' is a symbolic link of another user").arg(shown));
            if (++links > kMaxLinks)
                return fail(QStringLiteral("'%1': %2").arg(shown, SystemError(ELOOP)));
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length =
                ::readlinkat(folders.back(), native.constData(), target.data(), target.size());
            // readlinkat cuts a long target without saying so, hence a result that fills the
            // buffer is refused.
            if (length <= 0 || length >= target.size())
                return fail(QStringLiteral("'%1': %2").arg(shown, SystemError(errno)));
            target.truncate(length);
            if (target.startsWith('/')) {
                while (folders.size() > 1) {
                    ::close(folders.back());
                    folders.pop_back();
                }
                reached.clear();
            }
            // The link's names go before the rest: with "keys" pending, a link to "data/x" leaves
            // data, x, keys. The link itself is not entered, so a relative target starts at the
            // folder that holds it.
            pending = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        } else if (!S_ISDIR(info.st_mode)) {
            return fail(QStringLiteral("'%1' is not a folder").arg(shown));
        }
        // O_NOFOLLOW makes this fail if the name became a link after the look above.
        const int fd =
            ::openat(folders.back(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("'%1': %2").arg(shown, SystemError(errno)));
        // Listed before the checks below, so that fail closes it too.
        folders.push_back(fd);
        reached << name;
        // Whatever the umask: the user's alone.
        if (made && ::fchmod(fd, 0700) != 0)
            return fail(QStringLiteral("'%1': %2").arg(shown, SystemError(errno)));
        if (const QString why = Untrusted(fd, shown); !why.isEmpty())
            return fail(why);
    }
    // Taken off the list first, so the loop closes only the folders above it. For the path "/"
    // this is the root itself.
    m_target = folders.back();
    folders.pop_back();
    for (const int fd : folders)
        ::close(fd);
    m_path = QLatin1Char('/') + reached.join(QLatin1Char('/'));
    return true;
}

int TPrivateTarget::Folder(const QStringList& parts, QString& error)
{
    // A duplicate, because the loop closes each folder as it steps down and m_target must stay
    // open. With no parts the caller still gets a descriptor of its own to close.
    int folder = ::dup(m_target);
    QString shown = m_path;
    for (const QString& name : parts) {
        const QByteArray native = QFile::encodeName(name);
        shown += QLatin1Char('/') + name;
        bool made = false;
        if (::mkdirat(folder, native.constData(), 0700) == 0) {
            made = true;
            // Noted before the folder is opened and checked, so that Abandon removes it even when
            // a later step fails.
            m_made.push_back({::dup(folder), native});
        } else if (errno != EEXIST) {
            error = QStringLiteral("cannot create '%1': %2").arg(shown, SystemError(errno));
            ::close(folder);
            return -1;
        }
        // A link in its place is never followed.
        const int next = ::openat(folder, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        if (next < 0) {
            error = QStringLiteral("'%1': %2").arg(shown, SystemError(errno));
            return -1;
        }
        folder = next;
        QString why;
        if (made && ::fchmod(folder, 0700) != 0)
            why = QStringLiteral("'%1': %2").arg(shown, SystemError(errno));
        else
            why = Untrusted(folder, shown);
        if (!why.isEmpty()) {
            error = why;
            ::close(folder);
            return -1;
        }
    }
    return folder;
}

// The common path of both Stage forms. `fill` writes the bytes to the descriptor it gets; when it
// returns false, errno must still hold the reason.
bool TPrivateTarget::StageWith(const QString& relative, mode_t mode, QString& error,
                               const std::function<bool(int)>& fill)
{
    if (m_target < 0) {
        error = QStringLiteral("no target folder");
        return false;
    }
    QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // `relative` must hold at least one name, as takeLast needs a list that is not empty.
    const QString name = parts.takeLast();
    const int folder = Folder(parts, error);
    if (folder < 0)
        return false;
    // The temporary name lies in the same folder as the final one, so Commit's rename never
    // crosses file systems.
    const QByteArray staged =
        QFile::encodeName(QFileInfo(PassingName(QStringLiteral("/") + name, QStringLiteral("take"))).fileName());
    ::unlinkat(folder, staged.constData(), 0); // a leftover of a run cut off
    const int to = ::openat(folder, staged.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        error = QStringLiteral("%1: %2").arg(relative, SystemError(errno));
        ::close(folder);
        return false;
    }
    // The content is synced before the file can take its final name. The mode comes last, by
    // fchmod, which the umask does not cut; until then the file is 0600.
    const bool written = fill(to) && ::fsync(to) == 0 && ::fchmod(to, mode) == 0;
    // Kept now, because close and unlinkat may change errno.
    const int failure = errno;
    ::close(to);
    if (!written) {
        ::unlinkat(folder, staged.constData(), 0);
        ::close(folder);
        error = QStringLiteral("%1: %2").arg(relative, SystemError(failure));
        return false;
    }
    // The folder's descriptor now belongs to the list; Commit or Close closes it.
    m_staged.push_back({folder, staged, QFile::encodeName(name)});
    return true;
}

bool TPrivateTarget::Stage(int source, const QString& relative, mode_t mode, QString& error)
{
    return StageWith(relative, mode, error, [source](int to) { return CopyInto(source, to); });
}

bool TPrivateTarget::Stage(const QByteArray& content, const QString& relative, mode_t mode,
                           QString& error)
{
    // Holding `content` by reference is enough, as StageWith runs the lambda before it returns.
    // Empty content gives an empty file.
    return StageWith(relative, mode, error, [&content](int to) {
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t written = ::write(to, content.constData() + done, size_t(content.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            done += written;
        }
        return true;
    });
}

bool TPrivateTarget::Commit(QString& error)
{
    while (!m_staged.empty()) {
        // Entries leave the list only once renamed. If the second of three fails, the first stays
        // in place and the other two remain listed, for another Commit or for Abandon.
        const TStaged& staged = m_staged.front();
        if (::renameat(staged.folder, staged.staged.constData(), staged.folder,
                       staged.name.constData()) != 0) {
            error = QStringLiteral("%1: %2").arg(QFile::decodeName(staged.name), SystemError(errno));
            return false;
        }
        ::fsync(staged.folder);
        ::close(staged.folder);
        m_staged.erase(m_staged.begin());
    }
    // The folders made stay: they hold what was put in place.
    for (const TMade& made : m_made)
        ::close(made.parent);
    // Forgotten, so that a later Abandon does not try to remove them.
    m_made.clear();
    ::fsync(m_target);
    return true;
}

// Works backwards through m_made, because a parent can go only after its child: "a/b" before "a".
// Close comes last, since the removals need the descriptors.
void TPrivateTarget::Abandon()
{
    for (const TStaged& staged : m_staged)
        ::unlinkat(staged.folder, staged.staged.constData(), 0);
    // Only folders left empty go: one that holds anything is not ours alone.
    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
        ::unlinkat(made->parent, made->name.constData(), AT_REMOVEDIR);
    Close();
}
