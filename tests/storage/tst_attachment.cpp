/*
 * Packs files into attachments, unpacks and rekeys them, and checks both the bytes on disk and
 * what a failure leaves behind. A test usually writes a source file into one shared temporary
 * folder, packs it, then reads the result back twice: by hand, through decryption and plain zlib,
 * and through UnpackAttachment. The hand-made path relies on the layout: a 19-byte header, then a
 * zlib stream followed by the source size in 8 bytes. Tests of resource limits start a separate
 * helper program, so that the limits and the memory measured are the helper's own. The file system
 * object has to be installed before the first call that packs.
 */
#include "attachment.h"
#include "compress.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "paralleldeflate.h"
#include "rc6.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// A file that can't be opened gives a marker instead of an empty array, so a comparison with empty
// content fails when the file was not written at all.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The checks return from this function only: by default a failed write marks the running test as
// failed, but the caller goes on to its next line.
void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The 16 bytes a header holds after "svf", by which an attachment shows the password it was packed
// with. An empty password has a digest here as well.
QByteArray Md5(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5);
}

// Text that compresses as ordinary files do.
QByteArray TextLike(qsizetype size, quint32 seed = 5)
{
    static const char* const words[] = {"account ", "password ", "the ",  "bank ", "login ",
                                        "mail\n",   "2026 ",     "card ", "note ", "server "};
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size);
    // The loop stops at or beyond the size, and the cut below makes it exact. For size 10,
    // "account " and "password " give 17 bytes, of which 10 stay. The bound of 10 has to match the
    // number of words in the table.
    while (text.size() < size)
        text += words[random.bounded(10)];
    text.truncate(size);
    return text;
}

// The payload as zlib itself reads it: inflate, and the size after it.
QByteArray Inflate(const QByteArray& payload, qint64& trailerSize)
{
    z_stream zip{};
    inflateInit(&zip);
    // 64 MiB is exactly the largest content the tests inflate (64 pieces of 1 MiB). A larger test
    // size needs a larger buffer here, or the output ends early.
    QByteArray out(64 << 20, Qt::Uninitialized);
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
    zip.avail_in = uInt(payload.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = uInt(out.size());
    // Z_FINISH asks for the whole stream in one call, which works because all the input and room
    // for all the output are there. Only Z_STREAM_END means that the stream's own end was reached.
    const int status = inflate(&zip, Z_FINISH);
    out.truncate(out.size() - zip.avail_out);
    // What zlib did not consume lies behind the stream. The pointer and count in zip still hold
    // after the call, so avail_in is the length of that rest.
    const QByteArray rest = payload.right(zip.avail_in);
    inflateEnd(&zip);
    // The size counts only if the stream ended and exactly 8 bytes follow it. Otherwise the result
    // is -1, which no real size equals, so a caller that compares the trailer fails.
    trailerSize = rest.size() == 8 && status == Z_STREAM_END
                      ? qFromLittleEndian<qint64>(rest.constData())
                      : -1;
    return out;
}

} // namespace

// Test functions share m_dir and reuse names such as "source" and "foreign", so each one writes
// the files it depends on before it reads them.
class TestAttachment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Its address is handed to InstallFileSystem, so it has to live as long as the tests do, which
    // it does as a member.
    TLinuxFileSystem m_files;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Runs once before the other tests, because packing and unpacking work through the installed
    // file system.
    void initTestCase() { InstallFileSystem(&m_files); }

    void emptyFileIsTheHeaderAlone()
    {
        Write(Path("empty"), {});
        PackAttachment(Path("empty"), Path("empty.att"), "pw");
        const QByteArray packed = Read(Path("empty.att"));
        // 3 bytes of signature and 16 of MD5 make 19. An empty source adds neither a compressed
        // stream nor a size after it.
        QCOMPARE(packed.size(), 19);
        QCOMPARE(packed.left(3), QByteArray("svf"));
        QCOMPARE(packed.mid(3), Md5("pw"));
        QVERIFY(UnpackAttachment(Path("empty.att"), Path("empty.out"), "pw"));
        QCOMPARE(Read(Path("empty.out")), QByteArray());
    }

    void withoutPasswordThePayloadIsPlain()
    {
        const QByteArray text = TextLike(100000);
        Write(Path("plain"), text);
        PackAttachment(Path("plain"), Path("plain.att"), {});
        const QByteArray packed = Read(Path("plain.att"));
        // The header keeps its full length without a password: it holds the MD5 of empty input,
        // and the payload still begins at byte 19.
        QCOMPARE(packed.mid(3, 16), Md5({}));
        qint64 size = 0;
        // The payload goes to zlib without decryption, so this passes only if packing left it
        // unencrypted.
        QCOMPARE(Inflate(packed.mid(19), size), text);
        QCOMPARE(size, qint64(text.size()));
    }

    // Several pieces' worth of data give exactly the bytes of the whole-file
    // layout: the compressed stream encrypted over its whole blocks, the
    // partial last one plain.
    void layoutIsExactAcrossPieces_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("small") << qsizetype(5000);
        QTest::newRow("three pieces") << qsizetype(3 << 20) + 123;
        QTest::newRow("exactly one piece") << qsizetype(1 << 20);
    }
    void layoutIsExactAcrossPieces()
    {
        QFETCH(qsizetype, size);
        const QByteArray text = TextLike(size, quint32(size));
        Write(Path("source"), text);
        PackAttachment(Path("source"), Path("source.att"), "secret");
        const QByteArray packed = Read(Path("source.att"));
        QByteArray payload = packed.mid(19);
        // The full length is passed, partial block included. For a payload of 100 bytes, 96 are
        // whole blocks and the last 4 have to come through unchanged, or the trailer read below
        // would be wrong.
        DecryptBuffer(payload.data(), payload.size(), "secret");
        qint64 trailer = 0;
        QCOMPARE(Inflate(payload, trailer), text);
        QCOMPARE(trailer, qint64(size));
        // The tail after the last whole block is stored as it is.
        const qsizetype tail = payload.size() % 16;
        // Compares the stored bytes with the decrypted ones over the last 0 to 15 bytes. With a
        // tail of 0 both sides are empty.
        QCOMPARE(packed.right(tail), payload.right(tail));
        QVERIFY(UnpackAttachment(Path("source.att"), Path("source.out"), "secret"));
        QCOMPARE(Read(Path("source.out")), text);
    }

    // Packed on every core, in pieces: whatever the size, plain zlib and the
    // reference codec read the payload back, and so does unpacking.
    void restoredContentIsIdentical_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("random");
        const qsizetype piece = 1 << 20;
        for (bool random : {false, true}) {
            const char* kind = random ? "random" : "text";
            // The sizes lie on both sides of two borders: 15, 16 and 17 bytes around a cipher
            // block, and one byte less and more than a 1 MiB piece. The largest, 64 pieces, just
            // fills the buffer of Inflate.
            for (qsizetype size : {qsizetype(1), qsizetype(15), qsizetype(16), qsizetype(17),
                                   piece - 1, piece, piece + 1, 5 * piece + 7, 64 * piece})
                QTest::addRow("%s, %lld bytes", kind, qlonglong(size)) << size << random;
        }
    }
    void restoredContentIsIdentical()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, random);
        QByteArray content;
        if (random) {
            // fillRange writes whole 32-bit words, so the buffer is rounded up first and cut
            // afterwards. For 17 bytes it is 20 long, takes 5 words, and loses 3 bytes again.
            content.resize((size + 3) / 4 * 4);
            QRandomGenerator generator{quint32(size)};
            generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
            content.truncate(size);
        } else {
            content = TextLike(size, quint32(size));
        }
        Write(Path("source"), content);
        PackAttachment(Path("source"), Path("source.att"), "secret");
        QByteArray payload = Read(Path("source.att")).mid(19);
        // Here the length is rounded down to whole blocks before the call, so the plain tail is
        // not handed to the cipher at all.
        DecryptBuffer(payload.data(), payload.size() - payload.size() % 16, "secret");
        qint64 trailer = 0;
        QVERIFY(Inflate(payload, trailer) == content);
        QCOMPARE(trailer, qint64(size));
        // The decompressor gets the payload with the 8-byte size still behind the stream, and has
        // to stop at the stream's end by itself.
        QVERIFY(DecompressBytes(payload) == content);
        QVERIFY(UnpackAttachment(Path("source.att"), Path("source.out"), "secret"));
        QVERIFY(Read(Path("source.out")) == content);
    }

    void piecesJoinIntoOneStream_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("three threads") << 3;
    }
    void piecesJoinIntoOneStream()
    {
        QFETCH(int, threads);
        // Many small pieces, each leaning on the one before for its matches.
        QByteArray stream, whole;
        {
            // The callback appends to stream by reference, so stream is declared outside this
            // block and outlives the compressor. Reading it only after the block means that
            // nothing can be appended any more.
            TParallelDeflate zip([&](const char* data, qsizetype size) { stream.append(data, size); },
                                 threads);
            for (int i = 0; i < 500; ++i) {
                // Only seven seeds are used, so the text of piece 7 begins as that of piece 0 did,
                // and matches are found across piece borders.
                const QByteArray piece = TextLike(100 + i, quint32(i % 7));
                whole += piece;
                // The second argument is true for the last piece alone, which is what closes the
                // stream.
                zip.Add(piece, i == 499);
            }
        }
        qint64 noTrailer = 0;
        QVERIFY(Inflate(stream, noTrailer) == whole); // zlib checks the Adler-32 too
        // Pieces of 100 to 599 bytes compress poorly on their own. Falling below a third shows
        // that they share what came before.
        QVERIFY(stream.size() < whole.size() / 3);
    }

    // The size the user attached comes from the trailer, wherever it falls:
    // in the plain tail, in the last encrypted block, or across both.
    void sourceSizeIsReadFromTheTrailer()
    {
        for (const QByteArray& password : {QByteArray("secret"), QByteArray()}) {
            QSet<qint64> tails;
            // Noise hardly compresses, so the packed length grows with the source, and 48 sizes
            // move the trailer through the places it can have in a block.
            for (qsizetype size = 1; size <= 48; ++size) {
                QByteArray content((size + 3) / 4 * 4, Qt::Uninitialized);
                QRandomGenerator generator{quint32(size)};
                generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
                content.truncate(size);
                Write(Path("sized"), content);
                PackAttachment(Path("sized"), Path("sized.att"), password);
                // The length of the plain tail. At 0 the 8-byte size lies in the last encrypted
                // block, from 1 to 7 it lies across both, and from 8 on it is wholly plain. The
                // set has to end with all 16 remainders, 0 to 15.
                tails.insert((QFileInfo(Path("sized.att")).size() - 19) % 16);
                QCOMPARE(AttachmentSourceSize(Path("sized.att"), password),
                         std::optional<qint64>(size));
            }
            QCOMPARE(tails.size(), 16); // every place of the trailer was met
        }
        const QByteArray text = TextLike(300000);
        Write(Path("sized"), text);
        PackAttachment(Path("sized"), Path("sized.att"), "secret");
        // The packed file is far smaller than its source, so the 300000 expected next can't come
        // from the length of the file.
        QVERIFY(QFileInfo(Path("sized.att")).size() < 300000 / 3);
        QCOMPARE(AttachmentSourceSize(Path("sized.att"), "secret"), std::optional<qint64>(300000));
        // Another password hides it; an empty source has none; a plain file
        // is its own size.
        QCOMPARE(AttachmentSourceSize(Path("sized.att"), "other"), std::nullopt);
        Write(Path("empty"), {});
        PackAttachment(Path("empty"), Path("empty.att"), "pw");
        QCOMPARE(AttachmentSourceSize(Path("empty.att"), "pw"), std::optional<qint64>(0));
        Write(Path("foreign"), "put here by hand");
        QCOMPARE(AttachmentSourceSize(Path("foreign"), "pw"), std::optional<qint64>(16));
        QCOMPARE(AttachmentSourceSize(Path("missing"), "pw"), std::nullopt);
    }

    // Content that does not begin with "svf" is taken as a file that was never packed: unpacking
    // succeeds and the password plays no part.
    void fileWithoutTheSignatureIsCopied()
    {
        Write(Path("foreign"), "put here by hand");
        QVERIFY(UnpackAttachment(Path("foreign"), Path("foreign.out"), "pw"));
        QCOMPARE(Read(Path("foreign.out")), QByteArray("put here by hand"));
    }

    void anotherPasswordIsAskedFor()
    {
        Write(Path("old"), "written under the old password");
        PackAttachment(Path("old"), Path("old.att"), "old");
        Write(Path("old.out"), "kept");
        int asked = 0;
        // The callback is asked when the given password does not fit. An empty optional means that
        // the user gave up: the call returns false, does not ask again, and leaves the target as
        // it was.
        QVERIFY(!UnpackAttachment(Path("old.att"), Path("old.out"), "new", [&] {
            ++asked;
            return std::optional<QByteArray>();
        }));
        QCOMPARE(asked, 1);
        QCOMPARE(Read(Path("old.out")), QByteArray("kept"));
        // "wrong" has to lead to a second question and "old" to success. The empty list afterwards
        // shows that both answers were used.
        QList<QByteArray> answers{"wrong", "old"};
        QVERIFY(UnpackAttachment(Path("old.att"), Path("old.out"), "new",
                                 [&] { return std::optional<QByteArray>(answers.takeFirst()); }));
        QVERIFY(answers.isEmpty());
        QCOMPARE(Read(Path("old.out")), QByteArray("written under the old password"));
    }

    void damagedAttachmentLeavesTheTargetAlone()
    {
        const QByteArray text = TextLike(300000);
        Write(Path("good"), text);
        PackAttachment(Path("good"), Path("bad.att"), "pw");
        QByteArray packed = Read(Path("bad.att"));
        // Bytes 119 to 182 of the file are changed. They lie behind the 19-byte header, so the
        // password still fits and the damage is met only while the payload is read.
        for (int i = 0; i < 64; ++i)
            packed[19 + 100 + i] = char(packed[19 + 100 + i] ^ 0x5a);
        Write(Path("bad.att"), packed);
        Write(Path("precious"), "the user's own file");
        QVERIFY_THROWS_EXCEPTION(TStorageError,
                                 UnpackAttachment(Path("bad.att"), Path("precious"), "pw"));
        QCOMPARE(Read(Path("precious")), QByteArray("the user's own file"));
        // The target is not enough to check: no half-written file under a temporary name may stay
        // beside it, hidden ones included.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.~new~"}, QDir::Files | QDir::Hidden),
                 QStringList());
        packed.chop(40); // cut short
        Write(Path("bad.att"), packed);
        QVERIFY_THROWS_EXCEPTION(TStorageError,
                                 UnpackAttachment(Path("bad.att"), Path("precious"), "pw"));
        QCOMPARE(Read(Path("precious")), QByteArray("the user's own file"));
    }

    void rekeyingChangesOnlyThoseOfTheOldPassword()
    {
        const QByteArray text = TextLike(2500000);
        Write(Path("doc"), text);
        PackAttachment(Path("doc"), Path("doc.att"), "old");
        PackAttachment(Path("doc"), Path("other.att"), "other");
        const QByteArray other = Read(Path("other.att"));
        // The result says whether the attachment was under the old password. False is not an
        // error: the file belongs to another password and has to keep its exact bytes.
        QVERIFY(RekeyAttachment(Path("doc.att"), "old", "new"));
        QVERIFY(!RekeyAttachment(Path("other.att"), "old", "new"));
        QCOMPARE(Read(Path("other.att")), other);
        QCOMPARE(Read(Path("doc.att")).mid(3, 16), Md5("new"));
        // The new digest in the header alone proves little. Unpacking shows that the payload was
        // encrypted anew to match it.
        QVERIFY(UnpackAttachment(Path("doc.att"), Path("doc.out"), "new"));
        QCOMPARE(Read(Path("doc.out")), text);
    }

    void writtenFilesArePrivate()
    {
        // Under umask 022 a file created with the usual 0666 would get 0644. The expected 0600
        // therefore has to come from the code that writes the files.
        const mode_t previous = ::umask(022);
        Write(Path("mode"), "x");
        PackAttachment(Path("mode"), Path("mode.att"), "pw");
        QVERIFY(UnpackAttachment(Path("mode.att"), Path("mode.out"), "pw"));
        ::umask(previous);
        for (const char* name : {"mode.att", "mode.out"}) {
            struct stat info
            {};
            QVERIFY(::stat(QFile::encodeName(Path(name)).constData(), &info) == 0);
            QCOMPARE(int(info.st_mode & 0777), 0600);
        }
    }

    // A write the system cuts short (here by a file size limit, as a full
    // disk would) says why, and leaves every file as it was.
    void cutShortWriteGivesTheSystemsReason_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("pack") << "pack";
        QTest::newRow("unpack") << "unpack";
        QTest::newRow("rekey") << "rekey";
    }
    void cutShortWriteGivesTheSystemsReason()
    {
        QFETCH(QString, mode);
        const QString target = mode == "unpack" ? "noise.out" : "noise.att";
        // Noise does not compress: every form of it is larger than the limit.
        QByteArray noise(1 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        Write(Path("noise"), noise);
        // A complete attachment is made before any limit applies. It is the input for unpacking
        // and rekeying, and the older file that a failed packing must not replace.
        PackAttachment(Path("noise"), Path("noise.att"), "pw");
        Write(Path("noise.out"), "before");
        const QByteArray before = Read(Path(target));
        QStringList arguments{mode};
        if (mode == "pack")
            arguments += {Path("noise"), Path("noise.att"), "pw"};
        else if (mode == "unpack")
            arguments += {Path("noise.att"), Path("noise.out"), "pw"};
        else
            arguments += {Path("noise.att"), "pw", "new"};
        arguments << "2";

        QProcess helper;
        // Runs in the child between fork and exec. An ignored signal and a resource limit both
        // survive exec, so the helper starts with them while the test keeps its own. Were SIGXFSZ
        // not ignored, it would end the helper before write could return EFBIG.
        helper.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 << 10, 64 << 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        helper.start(QCoreApplication::applicationDirPath() + "/attachment_helper", arguments);
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray error = helper.readAllStandardError();
        QCOMPARE(helper.exitCode(), 4);
        QVERIFY2(error.contains(std::strerror(EFBIG)), error.constData());
        QVERIFY2(error.contains(QFile::encodeName(Path(target))), error.constData());
        QCOMPARE(Read(Path(target)), before);
        QCOMPARE(QDir(m_dir.path()).entryList({"*.~new~"}, QDir::Files | QDir::Hidden),
                 QStringList());
        // The attachment still opens with "pw" after each mode. For "rekey" this shows that the
        // failed run left the old password in force.
        QVERIFY(UnpackAttachment(Path("noise.att"), Path("noise.out"), "pw"));
        QCOMPARE(Read(Path("noise.out")), noise);
    }

    // Memory stays flat whatever the size and whatever the machine: packing
    // and restoring 128 MiB grows the process by far less than the file,
    // with the few threads of a small machine or the many of a large one.
    void memoryStaysFlat_data()
    {
        QTest::addColumn<QString>("threads");
        for (const char* threads : {"2", "8", "32"})
            QTest::newRow(threads) << QString::fromLatin1(threads);
    }
    void memoryStaysFlat()
    {
        QFETCH(QString, threads);
        const QString big = Path("big");
        {
            // The inner block closes the file, so that all 128 MiB are written out before the
            // helper opens it.
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray piece = TextLike(1 << 20);
            for (int i = 0; i < 128; ++i)
                QCOMPARE(file.write(piece), piece.size());
        }
        const QString helper = QCoreApplication::applicationDirPath() + "/attachment_helper";
        // The order matters: the second run unpacks what the first one packed. Each run is a
        // process of its own, so memory used for packing is not counted for restoring.
        for (const QStringList& run :
             {QStringList{"pack", big, Path("big.att"), "pw", threads},
              QStringList{"unpack", Path("big.att"), Path("big.out"), "pw", threads}}) {
            QProcess process;
            process.start(helper, run);
            QVERIFY(process.waitForFinished(600000));
            QCOMPARE(process.exitCode(), 0);
            const long grownKiB = process.readAllStandardOutput().trimmed().toLong();
            // The helper prints its growth in KiB. The bound of 32 * 1024 KiB is 32 MiB, a quarter
            // of the file, so holding the whole file in memory would fail.
            QVERIFY2(grownKiB < 32 * 1024,
                     qPrintable(run.first() + ": " + QString::number(grownKiB)));
        }
        QCOMPARE(QFileInfo(Path("big.out")).size(), qint64(128) << 20);
        QFile::remove(big);
        QFile::remove(Path("big.att"));
        QFile::remove(Path("big.out"));
    }
};

// Supplies main with a QCoreApplication and no display. The tests need it for applicationDirPath,
// where they look for the helper.
QTEST_GUILESS_MAIN(TestAttachment)
#include "tst_attachment.moc"
