#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <vector>

// A folder to copy files into that no other user can redirect or change
// under us: reached from the root without following another user's link,
// through folders that are the user's own or root's and that others may not
// write in (unless sticky), and held open while it is written. What is
// missing is made, 0700. Files are first written beside their places, each
// new (O_EXCL, never through a link); Commit puts them all in their places
// at the end, Abandon takes away everything this run wrote.
class TPrivateTarget
{
public:
    TPrivateTarget() = default;
    ~TPrivateTarget();
    TPrivateTarget(const TPrivateTarget&) = delete;
    TPrivateTarget& operator=(const TPrivateTarget&) = delete;

    // Opens the folder `path` (absolute), making it and the folders above
    // it as needed. False, with the reason, when it cannot be had safely.
    bool Open(const QString& path, QString& error);
    // The folder opened, as reached (the user's links followed).
    QString Path() const { return m_path; }

    // A new file at `relative` ("strova", "Strova Files/KEY/scan.pdf") under
    // the folder, with the bytes of the file open as `source` (read from its
    // first byte) or of `content`, and the mode `mode`; the folders on the
    // way are made (0700) or must be the user's. False, with the reason.
    bool Stage(int source, const QString& relative, mode_t mode, QString& error);
    bool Stage(const QByteArray& content, const QString& relative, mode_t mode, QString& error);
    // Every staged file takes its place, in the order staged, replacing what
    // had the name. False, with the reason, at the first that cannot.
    bool Commit(QString& error);
    // Takes away the staged files and the folders made inside the target;
    // the target folder itself (the place the user named) stays.
    void Abandon();

private:
    struct TStaged
    {
        int folder; // owned
        QByteArray staged;
        QByteArray name;
    };
    struct TMade
    {
        int parent; // owned
        QByteArray name;
    };
    // The folder at `relative` under the target, made as needed; -1 and
    // the reason when it cannot be had. The descriptor is the caller's.
    int Folder(const QStringList& parts, QString& error);
    bool StageWith(const QString& relative, mode_t mode, QString& error,
                   const std::function<bool(int to)>& fill);
    void Close();

    int m_target = -1;
    QString m_path;
    std::vector<TStaged> m_staged;
    std::vector<TMade> m_made; // inside the target, in the order made
};
