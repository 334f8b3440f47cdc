/*
 * Checks that memory which held decrypted bytes reads as zeros by the time it is released. A hook
 * set once for the whole run notes the size and state of each released buffer in a shared list,
 * which is emptied before each test. The buffer and database tests let their object die in an
 * inner block and only then read the list. The last test does without the hook and looks at the
 * byte arrays themselves.
 */
#include "../support/testdatabase.h"
#include "linuxfilesystem.h"
#include "securebuffer.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

struct TReleased
{
    qsizetype size = 0;
    bool zeros = false;
};

} // namespace

// Decrypted bytes go as zeros.
class TestSecureBuffer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TLinuxFileSystem m_files;
    QList<TReleased> m_released;

private slots:
    void initTestCase()
    {
        InstallFileSystem(&m_files);
        // The bytes must be judged inside the hook, as the pointer is no use after the release. An
        // empty range would count as zeros, so the tests compare the size as well.
        TSecureBuffer::ReleaseHook = [this](const char* data, qsizetype size) {
            m_released.append({size, std::all_of(data, data + size, [](char c) { return c == 0; })});
        };
    }
    // The hook is static and captures this object, so it must not outlive it.
    void cleanupTestCase() { TSecureBuffer::ReleaseHook = nullptr; }
    void init() { m_released.clear(); }

    void aBufferIsClearedBeforeItIsFreed()
    {
        {
            TSecureBuffer buffer(4096);
            std::fill(buffer.data(), buffer.data() + buffer.size(), 'S');
        }
        QCOMPARE(m_released.size(), 1);
        QCOMPARE(m_released[0].size, 4096);
        QVERIFY(m_released[0].zeros);
    }

    void aLargeBufferIsClearedBeforeItIsGivenBack_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("just under 2 MiB") << qsizetype((2 << 20) - 1);
        QTest::newRow("2 MiB") << qsizetype(2 << 20);
        QTest::newRow("25 MiB and a byte") << qsizetype((25 << 20) + 1);
    }
    // Large buffers are mapped on their own; their bytes go as zeros too,
    // also when locked after they were filled.
    void aLargeBufferIsClearedBeforeItIsGivenBack()
    {
        QFETCH(qsizetype, size);
        {
            TSecureBuffer buffer(size, TSecureBuffer::TLock::Later);
            QCOMPARE(buffer.size(), size);
            std::fill(buffer.data(), buffer.data() + buffer.size(), 'S');
            buffer.Lock();
            // Locking must keep the contents: the last byte, at 2097151 for the 2 MiB row, is
            // still the one filled in.
            QCOMPARE(buffer.data()[size - 1], 'S');
        }
        QCOMPARE(m_released.size(), 1);
        QCOMPARE(m_released[0].size, size);
        QVERIFY(m_released[0].zeros);
    }

    void aClosedDatabaseLeavesZeros()
    {
        const QString path = m_folder.filePath("closed.svd");
        QVERIFY(WriteTestDatabase(path, {{"Web", {{"Password", ftString}}, {{"Tr0ub4dor&3"}}}},
                                  "a password"));
        // Drops whatever writing the file released, so that the count below covers the repository
        // alone.
        m_released.clear();
        qsizetype bodySize = 0;
        {
            TRepository repository(path, "a password", QByteArray());
            QVERIFY(repository.Open());
            const QByteArray& stored = repository.Groups()->At(0)->Items.At(0)->Values[0]->Text();
            QCOMPARE(stored, QByteArray("Tr0ub4dor&3"));
            // The header: 40 bytes and the title.
            bodySize = QFileInfo(path).size() - 40 - repository.Title.size();
            // No release while the repository is open ties the single one below to its closing.
            QVERIFY(m_released.isEmpty());
        }
        QCOMPARE(m_released.size(), 1);
        QCOMPARE(m_released[0].size, bodySize);
        QVERIFY(m_released[0].zeros);
    }

    void onlyBytesOwnedAloneAreWiped()
    {
        QByteArray owned("secret");
        WipeOwned(owned);
        QCOMPARE(owned, QByteArray(6, '\0'));
        // A copy shares its bytes with another: that one still needs them.
        QByteArray first("shared");
        QByteArray second = first;
        WipeOwned(second);
        QCOMPARE(first, QByteArray("shared"));
        // A view reads memory someone else owns.
        const char text[] = "borrowed";
        // fromRawData copies nothing, so a wipe through the view would write into the const array.
        QByteArray view = QByteArray::fromRawData(text, 8);
        WipeOwned(view);
        QCOMPARE(QByteArray(text), QByteArray("borrowed"));
    }
};

QTEST_GUILESS_MAIN(TestSecureBuffer)
#include "tst_securebuffer.moc"
