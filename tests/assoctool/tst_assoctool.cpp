/*
 * Runs the built programs in a fresh temporary home and checks their exit code, their output and
 * the files they leave there. After a set-up, the desktop's own tools (xdg-mime,
 * desktop-file-validate, gio) are asked what they make of the result. Run gives each child process
 * an environment built from the current home, and init replaces that home before each test row, so
 * no row sees another's files. ExecLine and SquarePngSide are also called directly, with expected
 * values written out by hand.
 */
#include "../support/files.h"
#include "association.h"
#include "libraryicon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// What a finished process left behind. Code -1 with "timed out" in `err` is made up by Run when
// the wait for the process fails.
struct TRun
{
    int code;
    QByteArray out;
    QByteArray err;
};

} // namespace

// assoctool as a user runs it: as an ordinary user ("nobody"), with a home
// of its own.
class TestAssocTool : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;

    QString Home(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_home->path() : m_home->filePath(relative);
    }
    // Starts from an empty set instead of the tester's own variables, so no display and no
    // personal XDG folder leaks in. Data and configuration go to "data" and "config" directly
    // under the home, which is where the tests look for them.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("HOME", Home());
        environment.insert("XDG_DATA_HOME", Home("data"));
        environment.insert("XDG_CONFIG_HOME", Home("config"));
        return environment;
    }
    // Started by root, the program is handed to setpriv, which drops to user and group 65534
    // first; for any other tester it starts directly. The desktop's query tools pass `asUser` as
    // false and keep the tester's rights, which lets root read files the ordinary user has made
    // private.
    TRun Run(const QString& program, const QStringList& arguments, bool asUser = true)
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(Home());
        if (asUser && ::geteuid() == 0)
            process.start("setpriv",
                          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                              arguments);
        else
            process.start(program, arguments);
        if (!process.waitForFinished(30000))
            return {-1, {}, "timed out"};
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
    // An empty `folder` means the build's own program folder; entryPointsAtTheFolderItRunsFrom
    // passes a copy's folder instead.
    TRun AssocTool(const QStringList& arguments, const QString& folder = QString())
    {
        return Run((folder.isEmpty() ? QString(STROVA_PROGRAM_DIR) : folder) + "/assoctool",
                   arguments);
    }
    // Paths relative to the home, sorted because the iterator promises no order. Hidden files
    // count, but an empty folder does not show up.
    QStringList Files() const
    {
        QStringList files;
        QDirIterator it(Home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(Home().size() + 1);
        files.sort();
        return files;
    }

private slots:
    void init()
    {
        // Qt calls this before each data row as well as each plain test. Assigning the new folder
        // destroys the previous QTemporaryDir, which removes its files. The new one is open to its
        // owner alone, hence the wider permissions below when the tester is root.
        m_home = std::make_unique<QTemporaryDir>();
        // The ordinary user writes here.
        QFile::setPermissions(Home(), QFile::Permissions(0x7777));
    }

    // Asked for help or the version, the set-up helper and the window
    // program answer on the terminal and do nothing else: no display is
    // needed (there is none here) and no file is written.
    void helpAndVersionAnswerOnTheTerminal_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("start");
        // Two programs with four options each give eight rows. `start` is only how the output must
        // begin, so the text after "Usage: name " is free to change.
        for (const char* program : {"assoctool", "strova"}) {
            const QByteArray usage = QByteArray("Usage: ") + program + " ";
            const QByteArray version = QByteArray(program) + " " STROVA_VERSION_TEXT "\n";
            for (const char* option : {"--help", "-h"})
                QTest::addRow("%s %s", program, option) << program << option << usage;
            for (const char* option : {"--version", "-V"})
                QTest::addRow("%s %s", program, option) << program << option << version;
        }
    }
    void helpAndVersionAnswerOnTheTerminal()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QByteArray, start);
        const TRun run = Run(QString(STROVA_PROGRAM_DIR) + "/" + program, {option});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(start), run.out.constData());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(Files(), QStringList{});
    }

    void otherArgumentsDoNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("another word") << QStringList{"install"};
        // "SETUPS" shows that the whole word has to match, not just its beginning; the next row
        // shows that only the first argument is looked at.
        QTest::newRow("a longer word") << QStringList{"SETUPS"};
        QTest::newRow("second, not first") << QStringList{"now", "SETUP"};
    }
    void otherArgumentsDoNothing()
    {
        QFETCH(QStringList, arguments);
        const TRun run = AssocTool(arguments);
        QCOMPARE(run.code, 0);
        QCOMPARE(Files(), QStringList{});
        QCOMPARE(run.out, QByteArray());
    }

    void setupRegistersTheTypeForTheDesktop_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("upper case") << "SETUP";
        QTest::newRow("lower case") << "setup";
        QTest::newRow("mixed, more after it") << "SetUp";
    }
    void setupRegistersTheTypeForTheDesktop()
    {
        QFETCH(QString, word);
        // Every row passes a second argument, which must not disturb the set-up.
        const TRun run = AssocTool({word, "ignored"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QByteArray());
        QFile::copy(QString(STROVA_PROGRAM_DIR) + "/demo.svd", Home("my records.svd"));
        QCOMPARE(
            Run("xdg-mime", {"query", "filetype", Home("my records.svd")}, false).out.trimmed(),
            QByteArray(association::kMimeType));
        // Renamed without its extension, it is known by its content.
        QFile::copy(QString(STROVA_PROGRAM_DIR) + "/demo.svd", Home("records sent by mail"));
        QCOMPARE(
            Run("xdg-mime", {"query", "filetype", Home("records sent by mail")}, false).out.trimmed(),
            QByteArray(association::kMimeType));
        // Knowing the type is not enough to open a file: this asks which program the desktop would
        // start for it.
        QCOMPARE(Run("xdg-mime", {"query", "default", association::kMimeType}, false).out.trimmed(),
                 QByteArray("strova.desktop"));
        const QString entry = Home("data/applications/strova.desktop");
        QCOMPARE(Run("desktop-file-validate", {entry}, false).code, 0);
        // Expects the path unquoted, so this holds only while the build folder's name has no
        // character that ExecLine quotes or doubles.
        QVERIFY(Read(entry).contains("Exec=" + QByteArray(STROVA_PROGRAM_DIR) + "/strova %f\n"));
        for (const char* size : {"16x16", "32x32", "48x48"})
            QVERIFY(QFileInfo(Home(QString("data/icons/hicolor/%1/mimetypes/"
                                           "application-x-strova-database.png")
                                       .arg(size)))
                        .size() > 0);
        // The program's own icon, at each size of the theme and drawn.
        QVERIFY(Read(entry).contains("\nIcon=strova\n"));
        for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
            const QByteArray png =
                Read(Home(QString("data/icons/hicolor/%1x%1/apps/strova.png").arg(side)));
            // PNG: the signature, then IHDR's width and height (big-endian).
            QVERIFY2(png.startsWith("\x89PNG\r\n\x1a\n") && png.size() > 24,
                     qPrintable(QString::number(side)));
            // The width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of
            // chunk type; the height follows at 20. The size check above keeps both four-byte
            // reads inside the data.
            QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(side));
            QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(side));
        }
        QVERIFY(Read(Home("data/icons/hicolor/scalable/apps/strova.svg")).contains("<svg"));
        QVERIFY(
            Read(Home("data/mime/packages/strova.xml")).contains("<comment>Strova Data</comment>"));
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(entry).constData(), &info), 0);
        // No rights at all for group and others: mode 0600 passes, while 0644 would leave 0044
        // here.
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }

    void theUsersDefaultsKeepEveryOtherByte()
    {
        // The user's own list, in the user's own folder.
        QDir().mkpath(Home("config"));
        // The tester made this folder, so when that is root the ordinary user could not write in
        // it otherwise.
        QFile::setPermissions(Home("config"), QFile::Permissions(0x7777));
        const QByteArray before = "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                                  "[Default Applications]\nimage/png=eog.desktop\n";
        Write(Home("config/mimeapps.list"), before);
        QCOMPARE(AssocTool({"SETUP"}).code, 0);
        const QByteArray after = Read(Home("config/mimeapps.list"));
        // The new line goes directly under the [Default Applications] heading; the comment, the
        // blank line and the other entries stay as they were.
        QCOMPARE(after, QByteArray("# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                                   "[Default Applications]\n"
                                   "application/x-strova-database=strova.desktop\n"
                                   "image/png=eog.desktop\n"));
        // Again: nothing more.
        QCOMPARE(AssocTool({"SETUP"}).code, 0);
        // A second set-up must find its own entry and not add it twice.
        QCOMPARE(Read(Home("config/mimeapps.list")), after);

        // A default the user chose stays theirs.
        const QByteArray chosen =
            "[Default Applications]\napplication/x-strova-database=other.desktop\n";
        Write(Home("config/mimeapps.list"), chosen);
        QCOMPARE(AssocTool({"SETUP"}).code, 0);
        QCOMPARE(Read(Home("config/mimeapps.list")), chosen);
    }

    void entryPointsAtTheFolderItRunsFrom()
    {
        const QString folder = Home("other folder");
        QDir().mkpath(folder);
        // The window program itself is not copied: the entry has to name the folder assoctool runs
        // from, whether or not strova is there. The blank in the folder's name also makes the
        // quotes necessary.
        for (const char* name : {"assoctool", "svdlib.so"})
            QVERIFY(QFile::copy(QString(STROVA_PROGRAM_DIR) + "/" + name, folder + "/" + name));
        QCOMPARE(AssocTool({"setup"}, folder).code, 0);
        QVERIFY(Read(Home("data/applications/strova.desktop"))
                    .contains("Exec=\"" + folder.toUtf8() + "/strova\" %f\n"));
    }

    void failureSaysWhyAndEndsWithOne()
    {
        // A plain file takes the place of XDG_DATA_HOME, so no folder can be created under it,
        // whatever the user's rights.
        Write(Home("data"), "a file where the folder should be");
        const TRun run = AssocTool({"SETUP"});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("Cannot"), run.err.constData());
        QVERIFY(run.err.endsWith('\n'));
    }

    void execLineQuotesOnlyWhatNeedsIt_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/lib/strova/strova"
                               << "/usr/lib/strova/strova %f";
        QTest::newRow("blank") << "/opt/my apps/strova"
                               << "\"/opt/my apps/strova\" %f";
        // A percent sign starts a field code such as %f, so a literal one is doubled. That alone
        // needs no quotes.
        QTest::newRow("percent") << "/opt/100%/strova"
                                 << "/opt/100%%/strova %f";
        // Two layers of escaping add up. Quoting turns the quote mark into \" and the desktop
        // file's string rules then double that backslash, giving \\" in the file.
        QTest::newRow("quote") << "/a\"b/s"
                               << "\"/a\\\\\"b/s\" %f";
        // By the same two layers one backslash becomes two and then four.
        QTest::newRow("backslash") << "/a\\b/s"
                                   << "\"/a\\\\\\\\b/s\" %f";
    }
    void execLineQuotesOnlyWhatNeedsIt()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(association::ExecLine(program), exec);
    }

    void execLineHandsOverTheWholePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("blanks") << "my programs";
        // Characters that a shell would expand or strip if the path reached it unescaped.
        QTest::newRow("quotes and dollars") << "it's \"$HOME\" `x`";
        QTest::newRow("backslash") << "a\\b";
    }
    void execLineHandsOverTheWholePath()
    {
        QFETCH(QString, folder);
        // A program that notes its arguments, in an awkward folder.
        const QString program = Home(folder + "/strova");
        // Notes the number of arguments and the first one. A path split at its blanks would give a
        // count above 1.
        Write(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$HOME/arguments\"\n");
        QFile::setPermissions(program, QFile::Permissions(0x7755));
        const QString entry = Home("data/applications/probe.desktop");
        Write(entry, "[Desktop Entry]\nType=Application\nName=Probe\nExec=" +
                         association::ExecLine(program).toUtf8() + "\n");
        const QString document = Home("a folder/my records.svd");
        Write(document, "SVD");
        // Here the desktop's own parser undoes the escaping, so ExecLine is tested against a real
        // reader and not only against the strings above.
        QCOMPARE(Run("gio", {"launch", entry, document}, false).code, 0);
        // The launcher may return before the script has written its file, so the comparison is
        // repeated until it holds or time runs out.
        QTRY_COMPARE(Read(Home("arguments")), "1\n" + document.toUtf8() + "\n");
    }
    // The icon sizes come from the image headers alone; the bytes below
    // are a PNG signature and IHDR chunk written out by hand.
    void squarePngSideReadsTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("side");
        // The explicit length is needed because the literal contains zero bytes, at which a plain
        // conversion would stop. These 16 bytes end just before the width.
        const QByteArray head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        QTest::newRow("16 by 16") << head + QByteArray("\0\0\0\x10\0\0\0\x10", 8) << 16;
        QTest::newRow("48 by 48, more follows")
            << head + QByteArray("\0\0\0\x30\0\0\0\x30\x08\x06", 10) << 48;
        // Big-endian 00 00 01 00 is 256; read in the other byte order it would be 65536.
        QTest::newRow("256 by 256") << head + QByteArray("\0\0\x01\0\0\0\x01\0", 8) << 256;
        QTest::newRow("not square") << head + QByteArray("\0\0\0\x10\0\0\0\x20", 8) << 0;
        QTest::newRow("zero") << head + QByteArray(8, '\0') << 0;
        // 0x7f000000 is 2130706432, which is square and still fits an int, so only an upper limit
        // on the side can refuse it.
        QTest::newRow("huge") << head + QByteArray("\x7f\0\0\0\x7f\0\0\0", 8) << 0;
        // Six of the eight size bytes: the width is complete, the height is not.
        QTest::newRow("cut short") << head + QByteArray("\0\0\0\x10\0\0", 6) << 0;
        // Padded to 24 bytes, the length of a full header, so it is the content that gets it
        // refused and not its size.
        QTest::newRow("not a PNG") << QByteArray("GIF89a\x10\0\x10\0", 10) + QByteArray(14, '\0')
                                   << 0;
        QByteArray otherChunk = head;
        // Bytes 12 to 15 hold the chunk's type; the sizes after it would otherwise read as a valid
        // 16 by 16.
        otherChunk.replace(12, 4, "IDAT");
        QTest::newRow("IHDR not first") << otherChunk + QByteArray("\0\0\0\x10\0\0\0\x10", 8)
                                        << 0;
    }
    void squarePngSideReadsTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, side);
        // A side of 0 is the answer for every kind of refusal, so the function needs no separate
        // error result.
        QCOMPARE(SquarePngSide(bytes), side);
    }
};

// Sets up a QCoreApplication without a GUI, so the tests themselves run without a display too.
QTEST_GUILESS_MAIN(TestAssocTool)
#include "tst_assoctool.moc"
