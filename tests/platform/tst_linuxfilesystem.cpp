#include "linuxfilesystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestLinuxFileSystem : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TLinuxFileSystem m_files;

private slots:
    void exclusiveOpenKeepsOthersOut()
    {
        const QString path = m_dir.filePath("held.svd");
        Write(path, "content");
        QString error;
        auto held = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(held);
        QVERIFY(m_files.IsInUse(path));
        // A second opener fails at once, whatever its mode, and cuts nothing.
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadOnly, error));
        QVERIFY(error.contains("another process"));
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::Truncate, error));
        QCOMPARE(ReadAll(path), QByteArray("content"));
        held.reset();
        QVERIFY(!m_files.IsInUse(path));
        auto again = m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::Truncate, error);
        QVERIFY(again);
        QCOMPARE(again->size(), 0);
    }

    void missingFilesAreNotCreatedUnlessAsked()
    {
        QString error;
        const QString path = m_dir.filePath("absent.svd");
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadOnly, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(
            !m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, error));
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_files.OpenExclusive(path, QIODevice::ReadWrite, error));
        QVERIFY(QFile::exists(path));
        QVERIFY(!m_files.IsInUse(m_dir.filePath("never.svd")));
    }

    void replacementIsLockedAndKeepsTheMode()
    {
        const QString path = m_dir.filePath("replace.svd");
        Write(path, "old content that is longer");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QString error;
        auto held = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        auto fresh = m_files.ReplaceContent(path, "new", error);
        QVERIFY2(fresh, qPrintable(error));
        held.reset(); // the old file's lock goes; the new one is still held
        QVERIFY(m_files.IsInUse(path));
        QCOMPARE(ReadAll(path), QByteArray("new"));
        QCOMPARE(QFile::permissions(path) & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
        // The handle is the file: writing through it changes the file.
        QVERIFY(fresh->seek(0));
        QCOMPARE(fresh->readAll(), QByteArray("new"));
    }

    void failedReplacementLeavesTheFile()
    {
        const QString path = m_dir.filePath("blocked.svd");
        Write(path, "precious");
        // Something that is not a file sits where the new content would go.
        QVERIFY(QDir().mkpath(TLinuxFileSystem::SavingName(path)));
        QString error;
        QVERIFY(!m_files.ReplaceContent(path, "lost?", error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(ReadAll(path), QByteArray("precious"));
        QVERIFY(!m_files.ReplaceContent(m_dir.filePath("no/such/folder/x.svd"), "x", error));
    }

    void readOnlyIsDecidedByTheBits()
    {
        const QString path = m_dir.filePath("attr.svd");
        Write(path, "x");
        QVERIFY(!m_files.IsReadOnly(path));
        QVERIFY(m_files.SetReadOnly(path, true));
        QVERIFY(m_files.IsReadOnly(path));
        QVERIFY(!(QFile::permissions(path) &
                  (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        QVERIFY(m_files.SetReadOnly(path, false));
        QVERIFY(!m_files.IsReadOnly(path));
        QVERIFY(QFile::permissions(path) & QFile::WriteOwner);
        QVERIFY(!m_files.IsReadOnly(m_dir.filePath("missing")));
    }

    void copyReplacesEvenAReadOnlyTarget()
    {
        const QString source = m_dir.filePath("source.svd");
        const QString target = m_dir.filePath("target.~$~");
        Write(source, "fresh");
        Write(target, "stale and read-only");
        m_files.SetReadOnly(target, true);
        QString error;
        QVERIFY(m_files.CopyFile(source, target, error));
        QCOMPARE(ReadAll(target), QByteArray("fresh"));
        QVERIFY(!m_files.CopyFile(m_dir.filePath("missing"), target, error));
    }

    void emptyFilesAndFreeSpace()
    {
        QVERIFY(m_files.CreateEmptyFile(m_dir.filePath("probe~")));
        QCOMPARE(QFileInfo(m_dir.filePath("probe~")).size(), 0);
        QVERIFY(!m_files.CreateEmptyFile(m_dir.filePath("no/folder/probe~")));
        QVERIFY(m_files.FreeSpace(m_dir.path()) > 0);
    }
};

QTEST_GUILESS_MAIN(TestLinuxFileSystem)
#include "tst_linuxfilesystem.moc"
