/*
 * Runs the strova-cli binary as a child process and judges it by its exit code, its two output
 * streams and the files it leaves. A typical test imports one of the JSON descriptions kept here
 * as constants, runs a command through Cli and compares. The tests share one temporary folder, and
 * initTestCase points XDG_DATA_HOME into it, so files of one test can meet the next; tests use
 * names of their own, pass --force or clear an item's folder first. Beyond pipes, a shell runs on
 * a pseudo-terminal, or a test brings its own X server or namespace.
 */
#include "../support/ownxserver.h"
#include "../support/wordlist.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "../support/ownxserver.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind. A run that had to be given up or that died from a signal
// is told by a negative code, which no test expects, so a hang or a crash cannot pass for a
// refusal.
struct TRun
{
    // The tests expect 0 for success, 1 for a request the tool will not carry out as asked or a
    // search without a hit, 2 for a wrong password, 3 for content it refuses or cannot find, and 4
    // for a file or an output it cannot read, write or replace. Here -1 means the run took over 30
    // seconds and -2 that it did not exit normally.
    int code;
    QByteArray out;
    QByteArray err;
};

// Runs strova-cli detached from any terminal, so that it can never prompt;
// `wrapper` runs it (as another user, in a namespace); a `fileSizeLimit`
// cuts its writes short as a full disk would; `outputFile` takes its
// standard output.
TRun Cli(const QStringList& arguments, const QByteArray& input = QByteArray(),
         const QStringList& wrapper = {}, rlim_t fileSizeLimit = RLIM_INFINITY,
         const QString& outputFile = QString())
{
    // The redirection and the child modifier are set before start(), since QProcess applies both
    // when it makes the child.
    QProcess process;
    // With a file as standard output, TRun::out stays empty; a test that wants the output reads
    // the file instead.
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    // Runs in the child just before the program is loaded, so neither call touches the test
    // program. A new session has no controlling terminal, which is what keeps the tool from
    // finding one to prompt on even when the tests are started from a terminal. The limit is
    // captured by value, as the lambda is run later, inside start().
    process.setChildProcessModifier([fileSizeLimit] {
        ::setsid();
        // RLIM_INFINITY is the default and leaves the limit and the signal as the tests inherited
        // them.
        if (fileSizeLimit != RLIM_INFINITY) {
            // An ignored signal stays ignored in the program loaded next. With the default action
            // the process would die at the limit and the run would count as -2; ignored, write()
            // returns EFBIG and the tool has to report it.
            std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
            // The same value as soft and hard limit, in bytes for a single file rather than for
            // the sum: 64 << 10 lets a file grow to 65,536 bytes and refuses the next one.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    // The wrapper's own words come first and it has to run what follows them, as setpriv and a
    // shell's exec "$@" do. Without a wrapper the first word is the tool itself, so first() has
    // something to return in both cases.
    const QStringList command = wrapper + QStringList{QStringLiteral(STROVA_CLI)} + arguments;
    process.start(command.first(), command.mid(1));
    // QProcess keeps the input until the child is running and takes it.
    process.write(input);
    // The channel closes once the input is written, so the tool meets the end of its input. With
    // the default empty input a command that reads a password or a value finds the end at once
    // instead of waiting out the 30 seconds.
    process.closeWriteChannel();
    // A tool that hangs becomes a failed comparison with the text "timed out" as its error output;
    // the QProcess going out of scope ends the child.
    if (!process.waitForFinished(30000))
        return {-1, {}, "timed out"};
    // The exit code has no meaning after a crash, so the exit status is looked at first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// As the unprivileged user "nobody".
const QStringList kAsNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// Passes the arguments with their octal escapes (\0377) made bytes, so that
// bytes that are no UTF-8 reach the program as they are.
const QStringList kOctalEscapes{
    "sh", "-c",
    "cli=$1; shift; for a; do set -- \"$@\" \"$(printf '%b' \"$a\")\"; shift; done; "
    "exec \"$cli\" \"$@\"",
    "sh"};

// In a namespace where `folder` is a file system of 64 KiB.
QStringList OnASmallDisk(const QString& folder)
{
    // The words after the script of sh -c become $0, $1 and so on: the folder is $0, and the tool
    // with its arguments is "$@", so paths with spaces need no quoting. Being root inside the new
    // user namespace is what allows the mount. The mount covers what lay in the folder and goes
    // away with the namespace, so files written on the small disk are gone after the run and the
    // covered ones are as before.
    return {"unshare",
            "--user",
            "--map-root-user",
            "--mount",
            "sh",
            "-c",
            "mount -t tmpfs -o size=64k none \"$0\" && exec \"$@\"",
            folder};
}

// An interactive shell on a terminal of its own, driven as a user would.
class TShellOnATerminal
{
public:
    // Opens a pseudo-terminal, keeps its master side and starts the shell on the other. If the
    // terminal cannot be set up, no shell is started; Until then runs into its time limit and
    // returns nothing, which the tests check with isEmpty() right after construction.
    explicit TShellOnATerminal(const QStringList& shell)
    {
        // O_NOCTTY keeps the terminal from becoming the test program's own, and O_CLOEXEC keeps
        // the master out of the child processes, where it would hold the terminal open after this
        // object has closed it.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // grantpt and unlockpt have to succeed before the other side can be opened by its name.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // ptsname returns a buffer that a later call may overwrite, so the name is copied here,
        // before the fork, and the lambda takes that copy.
        const QByteArray slave = ::ptsname(m_master);
        // The order matters: only the leader of a session without a terminal can take one, so
        // setsid comes before TIOCSCTTY. With a controlling terminal the shell can do job control,
        // and a typed Ctrl+C or Ctrl+Z becomes a signal for the job in the foreground.
        m_process.setChildProcessModifier([slave] {
            ::setsid();
            // The descriptor is copied over 0, 1 and 2 below, in place of the pipes QProcess made,
            // so what the shell and its jobs print arrives at the master and not in m_process.
            const int fd = ::open(slave.constData(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        });
        // Starts from the inherited environment, so XDG_DATA_HOME as set for the tests reaches the
        // tools run inside the shell.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed prompt gives Until a text to wait for: when it shows, the shell is ready for the
        // next line and the command before it has ended or was stopped.
        environment.insert("PS1", "READY> ");
        // A terminal without abilities, so that a line editor has no reason to put control
        // sequences between the texts the tests look for.
        environment.insert("TERM", "dumb");
        m_process.setProcessEnvironment(environment);
        // Only the start is awaited here; whether the shell is ready is told by the first prompt,
        // which the caller waits for.
        m_process.start(shell.first(), shell.mid(1));
        m_process.waitForStarted();
    }
    ~TShellOnATerminal()
    {
        // Killed rather than asked to end, since an interactive shell may ignore SIGTERM. Waiting
        // for it here means that the QProcess member is destroyed with no child running.
        m_process.kill();
        m_process.waitForFinished();
        // Closed last; closing the master hangs up the terminal for whatever still uses it. A
        // negative descriptor means that none was ever opened.
        if (m_master >= 0)
            ::close(m_master);
    }
    // Writes to the master, which for the program inside is the keyboard, so "\x03" arrives as
    // Ctrl+C does. A short write counts as a failure. QVERIFY leaves only this function: the test
    // is marked as failed, but the caller goes on to its next line.
    void Type(const QByteArray& keys) { QVERIFY(::write(m_master, keys.constData(), keys.size()) == keys.size()); }
    // What the terminal shows from now on, until `text` appears.
    QByteArray Until(const QByteArray& text)
    {
        // Collects output in m_shown and returns it up to and including `text`. What came behind
        // it is kept for the next call, so two marks that arrive in one read are both found: with
        // "a READY> b" waiting, Until("READY> ") returns "a READY> " and leaves "b". After 20
        // seconds without the text an empty array is returned and the collected output stays.
        QElapsedTimer clock;
        clock.start();
        // The buffer is searched before anything is read, as an earlier read may have brought the
        // text already.
        while (!m_shown.contains(text) && clock.elapsed() < 20000) {
            // Waits at most 200 ms at a time, so that the loop looks at the clock again even when
            // the terminal stays silent.
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(m_master, buffer, sizeof buffer);
                // A read on a terminal whose other side is closed fails; nothing is added then,
                // and the loop ends by its time limit.
                if (got > 0)
                    m_shown.append(buffer, got);
            }
        }
        const qsizetype end = m_shown.indexOf(text);
        if (end < 0)
            return {};
        const QByteArray shown = m_shown.left(end + text.size());
        // Cuts the buffer right behind the text, so the same mark cannot satisfy a second call.
        m_shown.remove(0, end + text.size());
        return shown;
    }
    // Asks the master for the settings both sides of the terminal share, so it sees what the tool
    // in the shell has just set. A failed query reads as no echo.
    bool Echoes() const
    {
        termios settings{};
        return ::tcgetattr(m_master, &settings) == 0 && (settings.c_lflag & ECHO);
    }

private:
    // Owned by this object and closed in the destructor; -1 while there is none.
    int m_master = -1;
    QProcess m_process;
    // Output read from the terminal that no call of Until has returned yet.
    QByteArray m_shown;
};

// Its standard output into a file on a full disk of 64 KiB at `folder`.
QStringList IntoAFullDisk(const QString& folder)
{
    // Two shells in a row: the outer one mounts the small disk, the inner one fills it and then
    // replaces itself with the tool, so the exit code is the tool's. cat is meant to fail when the
    // disk is full, hence the ';' after it and not '&&'. The output file can still be created on
    // the full disk, but no content fits into it.
    return OnASmallDisk(folder) +
           QStringList{"sh", "-c", "cat /dev/zero > \"$0/fill\" 2>/dev/null; exec \"$@\" > \"$0/out\"",
                       folder};
}

// Bytes that do not compress.
QByteArray Noise(qsizetype size)
{
    // A fixed seed gives the same bytes in each run. fillRange writes whole 32-bit words, size / 4
    // of them, so `size` has to be a multiple of 4; otherwise the last one to three bytes would
    // stay uninitialized. The callers pass 1 << 20 and 3 << 20. The point of such bytes is that
    // the stored file is about as large as its source, however it is packed.
    QByteArray noise(size, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), size / 4);
    return noise;
}

// A description of one group holding `items` items, cut off by a syntax error.
QByteArray ManyItemsThenBroken(int items)
{
    // The text stops in the middle of the list of items and is not closed anywhere, so a reader
    // that got to the end would have to complain about the syntax.
    QByteArray json = R"({"title": "T", "created": 0, "groups": [{"id": 1, "name": "G", "icon": 0,
        "created": 0, "readOnly": false, "autoPasteEnabled": false, "template": "",
        "fields": [], "items": [)";
    // Each item is followed by a comma, so the list stays open. With 1025 items an error that
    // names the limit of 1024 can only have come before the "!!!" was read.
    for (int i = 0; i < items; ++i)
        json += R"({"key": "k", "created": 0, "modified": 0, "reserved": 0, "values": []}, )";
    return json + "!!!";
}

// The files of an item's folder but the marker naming the database it
// belongs to, which stays there for the folder's life.
QStringList FilesIn(const QString& folder, const QStringList& patterns = {})
{
    // Hidden files are listed too, as the temporary names looked for begin with a dot. Without
    // patterns all files count. The list is sorted by name, which lets the tests compare it with a
    // literal one.
    QStringList files = QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden);
    files.removeAll(".~strova~owner");
    return files;
}

// Returns nothing for a missing or unreadable file as well as for an empty one. Tests that have to
// tell these apart ask QFile::exists too; others use it to state that a file is still absent or
// empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the content of an existing file. The bytes are surely on their way to the file only
// once it closes, at the end of this function. A failed open marks the test as failed, but the
// caller continues.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Has all three field types, an item with fewer values than its group has fields, and a read-only
// group without items. The refusal tests make their input by replacing pieces of this text, such
// as "\"id\": 4" or "46100", by their exact spelling. After a change here a piece that no longer
// matches would leave the description valid, and the test would fail for an import that succeeds.
const char kSample[] = R"({
  "title": "Family", "created": 45000, "protected": true,
  "groups": [
    {"id": 4, "name": "Cards", "icon": 2, "created": 45001.25, "readOnly": false,
     "autoPasteEnabled": true, "template": "{Number}",
     "fields": [{"name": "Number", "type": 0}, {"name": "Notes", "type": 1}, {"name": "Expires", "type": 2}],
     "items": [{"key": "250101120000.4", "created": 45658.5, "modified": 45659.75, "reserved": 3,
                "values": ["4111 1111 1111 1111", "PIN in the drawer", 46100]},
               {"key": "250101120001.4", "created": 45658.5, "modified": 45658.5, "reserved": 0,
                "values": ["5500 0000 0000 0004"]}]},
    {"id": 9, "name": "Empty", "icon": 0, "created": 45002, "readOnly": true,
     "autoPasteEnabled": false, "template": "", "fields": [], "items": []}
  ]
})";

// Secret fields, a name two items share, a value of several lines.
const char kLogins[] = R"({
  "title": "Logins", "created": 45000, "protected": false,
  "groups": [
    {"id": 1, "name": "Web sites", "icon": 0, "created": 45000, "readOnly": false,
     "autoPasteEnabled": true, "template": "",
     "fields": [{"name": "Name", "type": 0}, {"name": "Password", "type": 0},
                {"name": "Notes", "type": 1}, {"name": "Since", "type": 2}],
     "items": [{"key": "260101090000.1", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["Mail", "Tr0ub4dor&3", "first line\nsecond\tline", 46100]},
               {"key": "260101090001.1", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["Bank", "hunter2", "", 0]},
               {"key": "260101090002.1", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["Bank", "correct horse", "old account", 0]}]},
    {"id": 7, "name": "PINs", "icon": 0, "created": 45000, "readOnly": false,
     "autoPasteEnabled": true, "template": "",
     "fields": [{"name": "PIN", "type": 0}, {"name": "Card", "type": 0}],
     "items": [{"key": "260101090003.7", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["4321", "Mail card"]}]}
  ]
})";

// One-time code fields: a bare seed ("foobar" in base32), a key URI of
// 8-digit SHA-256 codes (its slashes escaped, which moc would take for a
// comment), and a seed that is no base32.
const char kCodes[] = R"({
  "title": "Codes", "created": 45000, "protected": false,
  "groups": [
    {"id": 2, "name": "Two-step", "icon": 0, "created": 45000, "readOnly": false,
     "autoPasteEnabled": true, "template": "",
     "fields": [{"name": "Name", "type": 0}, {"name": "Password", "type": 0},
                {"name": "TOTP", "type": 0}, {"name": "Backup 2FA", "type": 0}],
     "items": [{"key": "260101090000.2", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["Mail", "Tr0ub4dor&3", "MZXW6YTBOI",
                           "otpauth:\/\/totp/x?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8"]},
               {"key": "260101090001.2", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["Broken", "hunter2", "not base32!", ""]},
               {"key": "260101090002.2", "created": 45000, "modified": 45000, "reserved": 0,
                "values": ["None", "hunter3", "", ""]}]}
  ]
})";

// The codes oathtool makes of a base32 seed from `from` to `to`.
QList<QByteArray> Oathtool(const QString& seed, qint64 from, qint64 to,
                           const QStringList& options = {"--totp"})
{
    // Asks for one code per second of the span, so that a run of the tool which crosses from one
    // code to the next still matches one of them: from 100 to 102 makes three calls. The codes
    // keep their line break, as the tool's output does. A failed call adds nothing, and an empty
    // list matches no output.
    QList<QByteArray> codes;
    for (qint64 time = from; time <= to; ++time) {
        // A new process for each second; --now=@N gives oathtool the moment as seconds since 1970,
        // so the clock plays no part in its answer.
        QProcess oathtool;
        oathtool.start("oathtool", QStringList{"--base32", QStringLiteral("--now=@%1").arg(time)} +
                                       options + QStringList{seed});
        if (oathtool.waitForFinished() && oathtool.exitCode() == 0)
            codes << oathtool.readAllStandardOutput();
    }
    return codes;
}

// Texts that are not UTF-8, a byte order mark, dates that are no numbers.
const char kOdd[] = R"({
  "title": "\ufeffmarked title", "created": -0.0, "protected": false,
  "groups": [
    {"id": 3, "name": {"bytes": "R3L832UgYXVzIEv2bG4="}, "icon": 0, "created": "NaN",
     "readOnly": false, "autoPasteEnabled": true, "template": {"bytes": "/w=="},
     "fields": [{"name": "\ufeff", "type": 1}, {"name": "When", "type": 2}],
     "items": [{"key": "k", "created": "Infinity", "modified": "-Infinity", "reserved": 0,
                "values": [{"bytes": "YWLigg=="}, "NaN"]},
               {"key": "l", "created": 1e-300, "modified": 46371.12345678901, "reserved": -1,
                "values": ["", -0.0]}]}]})";;

// Items that share a key, keys that are not UTF-8, one of them twice, and a
// UTF-8 key that reads as the base64 of another.
const char kSharedKeys[] = R"({
  "title": "Keys", "created": 45000, "protected": false,
  "groups": [
    {"id": 2, "name": "G", "icon": 0, "created": 45000, "readOnly": false,
     "autoPasteEnabled": true, "template": "",
     "fields": [{"name": "Name", "type": 0}, {"name": "When", "type": 2}],
     "items": [{"key": "k", "created": 1, "modified": 2, "reserved": 0, "values": ["first", 3]},
               {"key": "k", "created": 4, "modified": 5, "reserved": 1, "values": ["second"]},
               {"key": {"bytes": "/w=="}, "created": 6, "modified": 7, "reserved": 0,
                "values": ["third", 8]},
               {"key": {"bytes": "/w=="}, "created": 9, "modified": 10, "reserved": 0,
                "values": []},
               {"key": "/w==", "created": 11, "modified": 12, "reserved": 0,
                "values": ["fifth", 13]},
               {"key": {"bytes": "gICA"}, "created": 14, "modified": 15, "reserved": 0,
                "values": ["sixth", 16]}]}]})";

} // namespace

// Qt Test runs the private slots in the order they stand here, with a slot named like a test plus
// _data supplying the rows it is called for. The helpers come first. State passes between tests
// through m_dir and the environment: items are stored in folders named by key, and since many
// tests import the same keys, they meet the same folders.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // Holds the databases, the descriptions and, under data, the attached files of the whole run;
    // it is removed with the object.
    QTemporaryDir m_dir;
    // One name means one file for the whole run, so a test that expects a file to be absent
    // removes it first.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString PasswordFile(const QByteArray& password)
    {
        // The name comes from the password's hash, so asking twice gives the same file while
        // different passwords lie side by side, as a change from one to another needs.
        const QString path = Path("pw-" + QString::number(qHash(password)));
        // The second line is there in each password file, so each test that uses one also shows
        // that the first line alone counts. An empty password leaves an empty first line, which
        // the tool takes as no protection.
        WriteAll(path, password + "\nsecond line is ignored\n");
        return path;
    }

    // The sample imported under `password`, its first item's attached files
    // kept under the test's own data folder.
    QString SampleWithFiles(const QString& name, const QByteArray& password)
    {
        // --force replaces a database of the same name from an earlier row. The folders of
        // attached files are named by the items' keys and not by the database, so files attached
        // through another import of kSample may be there already; tests that need an empty folder
        // remove it.
        const QString db = Path(name);
        const QString json = Path(name + ".json");
        WriteAll(json, kSample);
        const TRun run =
            Cli({"import", json, db, "--force", "--password-file", PasswordFile(password)});
        // Only a warning, because QVERIFY cannot be used in a function that returns a value. The
        // test then fails at its first command on the database, with the reason in the log above
        // it.
        if (run.code != 0)
            qWarning() << run.err;
        return db;
    }
    // `db` made anew from kLogins, unprotected.
    QString ImportLogins(const QString& db)
    {
        // Written again on each call, since another test puts a description of 200 items under
        // this very name.
        const QString json = Path("logins.json");
        WriteAll(json, kLogins);
        // --force makes it anew on each call, so changes made in an earlier row are gone.
        if (Cli({"import", "--no-password", json, db, "--force"}).code != 0)
            qWarning("kLogins could not be imported");
        return db;
    }
    // Ends in a slash, so a file's name can be appended as it is. The folder need not exist.
    QString ItemFolder(const QString& key) const
    {
        return m_dir.filePath("data/Strova Files/" + key + "/");
    }

    // 200 looks at `db` (ls and show of "Mail"), 8 at a time; what each
    // that failed said.
    static QStringList LooksAtOnce(const QString& db)
    {
        // 25 rounds of 8 make the 200 runs. More at a time would load the machine more, not test
        // more pairs of neighbours.
        constexpr int kRounds = 25, kAtOnce = 8;
        QStringList failures;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::unique_ptr<QProcess>> looks;
            // All eight of a round are started before the first is waited for; this is what makes
            // them overlap. They are held by pointer because a QProcess can be neither copied nor
            // moved.
            for (int i = 0; i < kAtOnce; ++i) {
                looks.push_back(std::make_unique<QProcess>());
                // Odd numbers list the groups and even ones show an item, four of each in a round.
                // start() does not wait for the process.
                looks.back()->start(QStringLiteral(STROVA_CLI),
                                    i % 2 ? QStringList{"ls", db}
                                          : QStringList{"show", db, "Mail"});
            }
            // Waiting in order costs nothing: one that has ended already returns at once. The exit
            // status comes before the exit code, which means nothing after a crash.
            for (const auto& look : looks) {
                if (!look->waitForFinished(30000))
                    failures << QStringLiteral("timed out");
                else if (look->exitStatus() != QProcess::NormalExit || look->exitCode() != 0)
                    failures << QString::number(look->exitCode()) + QLatin1Char(' ') +
                                    QString::fromUtf8(look->readAllStandardError());
            }
        }
        // An empty list means that all runs ended with 0. The callers join the texts into their
        // message.
        return failures;
    }

private slots:
    void initTestCase()
    {
        // Everything after this rests on the folder, so a failure here stops the whole run: Qt
        // Test skips the tests when initTestCase fails.
        QVERIFY(m_dir.isValid());
        // strova-cli keeps attached files under the data folder it inherits.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
        // rm and rmgroup remove for good here, as with no deleted items kept
        // in Options; what keeping them does is tst_clihistory's.
        QVERIFY(QDir().mkpath(m_dir.filePath("data/Strova Files")));
        // Has to be in place before the first command runs. The tests that switch to a data folder
        // of their own leave this setting behind with the shared one.
        WriteAll(m_dir.filePath("data/Strova Files/strova.ini"), "[History]\nDeletedDays=0\n");
    }

    // One database without and one with a password; `shown` is the line that info has to print for
    // it.
    void createThenInfo_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("unprotected") << QByteArray() << QByteArray("Protected: no");
        QTest::newRow("protected") << QByteArray("hunter2") << QByteArray("Protected: yes");
    }
    void createThenInfo()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, shown);
        // The row's name goes into the file's name, so each row creates a file that is not there
        // yet and needs no --force.
        const QString db = Path(QStringLiteral("created-%1.svd").arg(QTest::currentDataTag()));
        QStringList args{"create", db, "--title", "My database"};
        // Without a terminal the tool cannot ask, so it has to be told one of the two.
        args << (password.isEmpty() ? QStringList{"--no-password"}
                                    : QStringList{"--password-file", PasswordFile(password)});
        QCOMPARE(Cli(args).code, 0);
        // The same size in both rows, as both use the same title: protecting an empty database
        // adds no bytes to it.
        QCOMPARE(ReadAll(db).size(), 51);
        // No password is given for the protected row either: info reads title, date and protection
        // without one.
        const TRun info = Cli({"info", db});
        QCOMPARE(info.code, 0);
        QVERIFY(info.out.contains("Title: My database"));
        QVERIFY(info.out.contains(shown));
        QVERIFY(
            info.out.contains("Created: " + QDate::currentDate().toString(Qt::ISODate).toUtf8()));
        // Creating over an existing file needs --force.
        QCOMPARE(Cli({"create", "--no-password", db, "--title", "Other"}).code, 4);
        // The refusal above left the file; with --force the new title shows that it was really
        // replaced.
        QCOMPARE(Cli({"create", "--no-password", db, "--title", "Other", "--force"}).code, 0);
        QVERIFY(Cli({"info", db}).out.contains("Title: Other"));
    }

    void importThenExportRoundTripsByteForByte()
    {
        // Import, export, import: the two databases have to be the same bytes, which also says
        // that a database depends on its description and password alone and not on the moment it
        // was made.
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        const QString first = Path("first.svd");
        const QString pw = PasswordFile("s3cret");
        TRun run = Cli({"import", json, first, "--password-file", pw});
        QCOMPARE(run.code, 0);

        // Reads the password from standard input, whose first line ends at the line break.
        run = Cli({"export", first, "--password-file", "-"}, "s3cret\n");
        QCOMPARE(run.code, 0);
        const QJsonObject exported = QJsonDocument::fromJson(run.out).object();
        // Compared as parsed objects, since the spacing and the order of members in the export
        // need not be those of kSample.
        QCOMPARE(exported, QJsonDocument::fromJson(kSample).object());

        const QString again = Path("again.json");
        WriteAll(again, run.out);
        const QString second = Path("second.svd");
        QCOMPARE(Cli({"import", again, second, "--password-file", pw}).code, 0);
        // Any value lost or rounded on the way through JSON would show here as a difference in the
        // files.
        QCOMPARE(ReadAll(second), ReadAll(first));
        // The first digits of a card number from kSample; in a protected file they cannot be read.
        QVERIFY(!ReadAll(first).contains("4111"));
    }

    void importRefusesToReplaceWithoutForce()
    {
        // The file in the way is not a database at all, which shows that its mere existence is
        // what stops the import.
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        const QString db = Path("existing.svd");
        WriteAll(db, "precious");
        const TRun run = Cli({"import", "--no-password", json, db});
        QCOMPARE(run.code, 4);
        // The refusal has to come before the target is opened for writing, or the old content
        // would be lost already.
        QCOMPARE(ReadAll(db), QByteArray("precious"));
        QCOMPARE(Cli({"import", "--no-password", json, db, "--force"}).code, 0);
        QVERIFY(Cli({"info", db}).out.contains("Protected: no"));
    }

    void wrongPasswordIsRefusedWithoutEchoingIt()
    {
        // Both passwords are looked for in the error output: neither the one tried nor the right
        // one may appear there.
        const QString db = Path("locked.svd");
        QCOMPARE(
            Cli({"create", db, "--title", "Locked", "--password-file", PasswordFile("right one")})
                .code,
            0);
        const TRun run = Cli({"export", db, "--password-file", PasswordFile("guessed-wrong")});
        QCOMPARE(run.code, 2);
        // Nothing on standard output, so a script that redirects the export does not get half of
        // one.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.contains("guessed-wrong"));
        QVERIFY(!run.err.contains("right one"));
        // Without a password file and without a terminal it cannot ask.
        QCOMPARE(Cli({"export", db}).code, 1);
    }

    void brokenFilesAreReported_data()
    {
        // An empty `content` marks the row whose file is made at run time, as it needs a real
        // database to start from.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not a database")
            << QByteArray("hello, world") << 3 << QByteArray("not a Strova database");
        // The length is given because the literal holds zero bytes, where a plain conversion would
        // stop: ten letters and six bytes make 16.
        QTest::newRow("header cut")
            << QByteArray("StrovaData\0\0\x20\0\0\0", 16) << 3 << QByteArray("broken");
        // An unprotected file whose body claims 300 groups.
        QTest::newRow("limit broken") << QByteArray() << 3 << QByteArray("more than 255 groups");
    }
    void brokenFilesAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        const QString db = Path("broken.svd");
        // Takes a valid, empty, unprotected database and spoils it. Its body can be read as it is,
        // so a number can simply be put there.
        if (content.isEmpty()) {
            QFile::remove(db);
            QCOMPARE(Cli({"create", "--no-password", db, "--title", "T"}).code, 0);
            // The number of groups as four bytes, lowest first: 0x2c 0x01 0 0 is 0x012c, that is
            // 300, more than the 255 a file may hold. The length is given for the sake of the zero
            // bytes.
            content = ReadAll(db) + QByteArray("\x2c\x01\0\0", 4) + QByteArray(12, ' ');
            content[11] = 12;
        }
        WriteAll(db, content);
        const TRun run = Cli({"export", db});
        QCOMPARE(run.code, code);
        // The message has to name the limit: refusing for some other damage would give the same
        // exit code.
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!run.err.contains("Copied"));
        QVERIFY(!run.err.contains("Tr0ub4dor"));
    }

    void infoShowsATitlesControlCharactersInsteadOfObeyingThem()
    {
        // The title holds an escape sequence that sets a terminal's window title and a line break
        // followed by text that looks like a line of info's own output.
        const QString db = Path("escapes.svd");
        const QString json = Path("escapes.json");
        WriteAll(json, "{\"title\": \"\\u001b]2;owned\\u0007\\r\\nProtected: no\", "
                       "\"created\": 46000, \"protected\": false, \"groups\": []}");
        QCOMPARE(Cli({"import", "--no-password", json, db}).code, 0);
        const TRun run = Cli({"info", db});
        QCOMPARE(run.code, 0);
        // None of the control characters may reach the terminal as such.
        QVERIFY2(!run.out.contains('\x1b') && !run.out.contains('\x07') && !run.out.contains('\r'),
                 run.out.constData());
        // The whole title stays on one line, with the break printed as \x0d\x0a, so the
        // "Protected: no" inside it cannot be taken for the answer about the file.
        QVERIFY2(run.out.startsWith("Title: \\x1b]2;owned\\x07\\x0d\\x0aProtected: no\n"),
                 run.out.constData());
    }

    void infoOfAnUnprotectedFileWithADamagedHeaderNamesTheFile()
    {
        const QString db = Path("damaged-title.svd");
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        QCOMPARE(Cli({"import", "--no-password", json, db}).code, 0);
        QByteArray content = ReadAll(db);
        // One bit is changed in the header of a sound file. The title can then not be read, and
        // info falls back to the file's name without its ending: damaged-title.svd gives
        // "damaged-title".
        content[16] = char(content[16] ^ 0x01);
        WriteAll(db, content);
        const TRun run = Cli({"info", db});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith("Title: damaged-title\n"), run.out.constData());
        // The damage does not reach the groups, so the export of an unprotected file still works.
        QCOMPARE(Cli({"export", db}).code, 0);
    }

    void damagedProtectedFlagIsABrokenFile()
    {
        const QString db = Path("flag.svd");
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        QCOMPARE(Cli({"import", json, db, "--password-file", PasswordFile("pw")}).code, 0);
        QByteArray content = ReadAll(db);
        content[10] = 0; // one damaged byte: "no password"
        WriteAll(db, content);
        // Reading and changing have to agree. Believing the flag would make the encrypted body
        // look like a plain one, so all three stop with 3 before they use it.
        for (const QStringList& args :
             {QStringList{"info", db}, QStringList{"export", db},
              QStringList{"passwd", db, "--new-password-file", PasswordFile("x")}}) {
            const TRun run = Cli(args);
            QCOMPARE(run.code, 3);
            QVERIFY2(run.err.contains("damaged"), run.err.constData());
        }
        // passwd in particular wrote nothing, and the companion copy it makes beside a database it
        // opens to change (flag.svd has flag.~$~) is not left either.
        QCOMPARE(ReadAll(db), content);
        QVERIFY(!QFile::exists(Path("flag.~$~")));
    }

    void badJsonIsRefused_data()
    {
        // The rows are run by badJsonIsRefused further down. Each takes a sound description and
        // spoils one place in it, and `message` has to name that place; the indexes count from 0.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not json") << QByteArray("{ nope")
                                  << QByteArray("not a database description");
        // The group has three fields and its second item gets four values, so the path ends in
        // items[1].values. Fewer values than fields would be valid, as kSample shows.
        QByteArray moreValues = kSample;
        moreValues.replace("\"5500 0000 0000 0004\"", "\"a\", \"b\", 1, \"d\"");
        QTest::newRow("more values than fields")
            << moreValues << QByteArray("groups[0].items[1].values");
        // 46100 stands in the third field, which is a date, so a text there is refused at
        // values[2].
        QByteArray textForDate = kSample;
        textForDate.replace("46100", "\"tomorrow\"");
        QTest::newRow("text for a date")
            << textForDate << QByteArray("groups[0].items[0].values[2]");
        // 256 bytes for the name of a group, which is too long.
        QByteArray longName = kSample;
        longName.replace("\"Cards\"", "\"" + QByteArray(256, 'x') + "\"");
        QTest::newRow("name too long") << longName << QByteArray("groups[0].name");
        // A member the reader does not know is passed over, so the misspelt one is not the error;
        // the missing title is.
        QByteArray noTitle = kSample;
        noTitle.replace("\"title\"", "\"titel\"");
        QTest::newRow("missing title") << noTitle << QByteArray("title");
        // 1e300 is a valid JSON number and fits into a double, but not into a group's Id.
        QByteArray hugeId = kSample;
        hugeId.replace("\"id\": 4", "\"id\": 1e300");
        QTest::newRow("id out of range") << hugeId << QByteArray("groups[0].id");
        // 1e400 is beyond the largest double, so it would read as infinity, which a file can hold;
        // the reader refuses it instead. Only the database's own date is spelt "\"created\":
        // 45000", so just this one is replaced.
        QByteArray hugeDate = kSample;
        hugeDate.replace("\"created\": 45000", "\"created\": 1e400");
        QTest::newRow("date beyond a double")
            << hugeDate << QByteArray("created is a number out of range (1e400)");
        // The same below the lowest double, in a value rather than in a member of the database.
        QByteArray hugeValue = kSample;
        hugeValue.replace("46100", "-1e400");
        QTest::newRow("value beyond a double")
            << hugeValue << QByteArray("groups[0].items[0].values[2] is a number out of range");
        // Refused while reading: the syntax error after the limit is never reached.
        QTest::newRow("items past the limit")
            << ManyItemsThenBroken(1025)
            << QByteArray("groups[0].items has more than 1024 entries");
        // 1025 bytes are one too many. The text after the title is no JSON, so an error about the
        // length shows that the title was checked as soon as it was read.
        QTest::newRow("title past the limit")
            << QByteArray("{\"title\": \"" + QByteArray(1025, 't') + "\", !!!")
            << QByteArray("title is longer than 1024 bytes");
        // A string is refused while it is read, before it ends.
        QTest::newRow("title cut off while read")
            << QByteArray("{\"title\": \"" + QByteArray(7000, 't'))
            << QByteArray("title is longer than 1024 bytes");
        // Members that are ignored still have a limit on their strings, or a file without an end
        // to one would be read into memory whole.
        QTest::newRow("unknown text cut off while read")
            << QByteArray("{\"comment\": \"" + QByteArray(70000, 'c'))
            << QByteArray("comment holds a string longer than 61440 characters");
        // The limit counts the bytes after base64 is undone, not the longer text that carries
        // them: 1025 bytes make 1368 characters.
        QTest::newRow("title past the limit, as bytes")
            << QByteArray(kSample).replace(
                   "\"Family\"", "{\"bytes\": \"" + QByteArray(1025, 't').toBase64() + "\"}")
            << QByteArray("title is longer than 1024 bytes");
        // One byte over the limit for a value, again with text behind it that is no JSON.
        QByteArray longValue = kSample;
        longValue.replace("\"PIN in the drawer\"", "\"" + QByteArray(10241, 'v') + "\", !!!");
        QTest::newRow("value past the limit")
            << longValue << QByteArray("groups[0].items[0].values[1] is longer than 10240 bytes");
        // An object stands for a text only when "bytes" is its sole member; a second one makes it
        // something else.
        QByteArray extraMember = kSample;
        extraMember.replace("\"Cards\"", "{\"bytes\": \"Q2FyZHM=\", \"note\": [1, 2]}");
        QTest::newRow("text with more than its bytes")
            << extraMember << QByteArray("groups[0].name must be a text");
    }

    // A broken description may have a secret where the reader stopped: the
    // message names the place, never the text there.
    void jsonErrorsNeverQuoteAValue_data()
    {
        // `broken` replaces the whole list of values of the first item, so the index in `place` is
        // the position inside the row's own text.
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QByteArray>("place");
        QTest::newRow("a raw tab") << QByteArray("\"hunter2-s3cr3t\tmore\"")
                                   << QByteArray("groups[0].items[0].values[0]");
        // "\\q" reaches the file as a backslash and a q, which JSON does not know as an escape.
        QTest::newRow("a bad escape") << QByteArray("\"hunter2-s3cr3t\\q\"")
                                      << QByteArray("groups[0].items[0].values[0]");
        // Half of a surrogate pair is well-formed as an escape but stands for no character.
        QTest::newRow("a lone surrogate") << QByteArray("\"hunter2-s3cr3t\\ud800\"")
                                          << QByteArray("groups[0].items[0].values[0]");
        QTest::newRow("a word that is none") << QByteArray("hunter2-s3cr3t")
                                             << QByteArray("groups[0].items[0].values[0]");
        // Two good values come first, so the number out of range is the third, at values[2]. Other
        // messages name such a number; here it is a value and must not be repeated.
        QTest::newRow("a date beyond a double") << QByteArray("\"4111\", \"n\", -1e400")
                                                << QByteArray("groups[0].items[0].values[2]");
    }
    void jsonErrorsNeverQuoteAValue()
    {
        QFETCH(QByteArray, broken);
        QFETCH(QByteArray, place);
        QByteArray json = kSample;
        // The text has to match the values in kSample exactly; if it did not, the import would
        // succeed and the code below would be 0.
        json.replace("\"4111 1111 1111 1111\", \"PIN in the drawer\", 46100", broken);
        WriteAll(Path("secret.json"), json);
        const TRun run = Cli({"import", "--no-password", Path("secret.json"), Path("secret.svd"), "--force"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(place), run.err.constData());
        // Pieces of the values from all the rows, checked in each of them, since one description
        // holds more than the piece at which the reader stopped.
        for (const QByteArray& secret : {QByteArray("hunter2"), QByteArray("s3cr3t"),
                                         QByteArray("1e400"), QByteArray("4111")})
            QVERIFY2(!run.err.contains(secret), run.err.constData());
    }

    // What the reader does not know is passed over, however large.
    void unknownMembersAreIgnored()
    {
        // Puts unknown members into the database and into an item. The list is larger than any
        // known one may be, with 5000 entries against the 1024 items of a group, so the limits of
        // known lists must not be applied to it.
        QByteArray json = kSample;
        QByteArray list = "[";
        for (int i = 0; i < 5000; ++i)
            list += "{\"deep\": [[" + QByteArray::number(i) + "]]}, ";
        // 20,000 characters: longer than a value may be, but below the 61,440 at which an unknown
        // string is refused.
        list += "\"" + QByteArray(20000, 'x') + "\"]";
        json.replace("\"protected\": true,", "\"protected\": true, \"comment\": " + list + ",");
        json.replace("\"reserved\": 3,", "\"reserved\": 3, \"origin\": {\"from\": \"paper\"},");
        WriteAll(Path("extra.json"), json);
        const QString db = Path("extra.svd");
        QFile::remove(db);
        QCOMPARE(Cli({"import", "--no-password", Path("extra.json"), db}).code, 0);
        const TRun run = Cli({"export", db});
        QCOMPARE(run.code, 0);
        // Nothing unknown comes back. --no-password wins over the "protected": true of the
        // description, which is why that member is changed in the expected object.
        QJsonObject expected = QJsonDocument::fromJson(kSample).object();
        expected["protected"] = false;
        QCOMPARE(QJsonDocument::fromJson(run.out).object(), expected);
    }

    // The backup copy's header holds a title of up to 1024 bytes.
    void titleFitsTheBackupHeader_data()
    {
        // The limit is on the UTF-8 bytes and not on the characters: U+00E4 takes two bytes, so
        // 512 of them are 1024 bytes and fit, while 513 are 1026 and do not.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1024 bytes") << QString(1024, 'a') << true;
        QTest::newRow("1025 bytes") << QString(1025, 'a') << false;
        QTest::newRow("512 two-byte characters") << QString(512, QChar(0xe4)) << true;
        QTest::newRow("513 two-byte characters") << QString(513, QChar(0xe4)) << false;
    }
    void titleFitsTheBackupHeader()
    {
        QFETCH(QString, title);
        QFETCH(bool, fits);
        const QString created = Path("titled.svd");
        const QString imported = Path("titled-import.svd");
        // The rows share both names, so the files of the row before are removed; otherwise
        // exists() below would tell nothing about this run.
        QFile::remove(created);
        QFile::remove(imported);
        TRun run = Cli({"create", "--no-password", created, "--title", title});
        // The same limit gives 1 where the title is an argument of the command and 3 where it
        // stands in a description, as the content of a file.
        QCOMPARE(run.code, fits ? 0 : 1);
        // A refused title must not leave a file behind.
        QCOMPARE(QFile::exists(created), fits);
        if (!fits)
            QVERIFY2(run.err.contains("--title is longer than 1024 bytes"), run.err.constData());

        // The same title through import, in an otherwise sound description.
        QJsonObject json = QJsonDocument::fromJson(kSample).object();
        json["title"] = title;
        WriteAll(Path("titled.json"), QJsonDocument(json).toJson());
        run = Cli({"import", "--no-password", Path("titled.json"), imported});
        QCOMPARE(run.code, fits ? 0 : 3);
        QCOMPARE(QFile::exists(imported), fits);
        if (!fits)
            QVERIFY2(run.err.contains("title is longer than 1024 bytes"), run.err.constData());
        else
            QVERIFY(Cli({"info", imported}).out.contains("Title: " + title.toUtf8() + "\n"));
    }
    void badJsonIsRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, message);
        const QString source = Path("bad.json");
        WriteAll(source, json);
        const QString db = Path("from-bad.svd");
        // Removed so that the check at the end tells whether this run made a file.
        QFile::remove(db);
        const TRun run = Cli({"import", "--no-password", source, db});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(message), run.err.constData());
        // The description is read to its end before the database is created, so an error anywhere
        // in it leaves none.
        QVERIFY(!QFile::exists(db));
    }

    // While another process (the window) holds a database, looks read it
    // as they would without it; changes are refused with the reason, and
    // the file stays byte for byte as it was.
    void heldDatabaseIsLookedAtButNotChanged_data()
    {
        // The command's name is the first word; the test puts the database right behind it.
        // PASSWORD and FILE stand for paths, which are known only once the test has made the
        // files.
        QTest::addColumn<QStringList>("args"); // after the database's name
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("said"); // on stdout for a look, stderr else
        QTest::newRow("info") << QStringList{"info"} << 0 << QByteArray("Title: Logins");
        QTest::newRow("ls") << QStringList{"ls", "Web sites"} << 0 << QByteArray("Mail");
        QTest::newRow("show") << QStringList{"show", "Mail", "--show-secrets"} << 0
                              << QByteArray("Tr0ub4dor&3");
        QTest::newRow("search") << QStringList{"search", "account"} << 0
                                << QByteArray("260101090002.1");
        QTest::newRow("export") << QStringList{"export", "--format", "csv"} << 0
                                << QByteArray("old account");
        QTest::newRow("analyze") << QStringList{"analyze"} << 0 << QByteArray();
        QTest::newRow("attachments")
            << QStringList{"attachments", "260101090000.1"} << 0 << QByteArray();
        // The one message for the commands that change a database; create --force, which does not
        // open the old one, has its own.
        const QByteArray refused = "is open in Strova: change it there, or close it first";
        QTest::newRow("add") << QStringList{"add", "Web sites", "--set", "Name=New"} << 4
                             << refused;
        QTest::newRow("edit") << QStringList{"edit", "Mail", "--set", "Password=x"} << 4 << refused;
        QTest::newRow("rm") << QStringList{"rm", "Mail", "--yes"} << 4 << refused;
        QTest::newRow("mkgroup") << QStringList{"mkgroup", "G", "--field", "Name"} << 4 << refused;
        QTest::newRow("rmgroup") << QStringList{"rmgroup", "Web sites", "--yes"} << 4 << refused;
        QTest::newRow("passwd") << QStringList{"passwd", "--new-password-file", "PASSWORD"} << 4
                                << refused;
        QTest::newRow("attach") << QStringList{"attach", "260101090000.1", "FILE"} << 4 << refused;
        QTest::newRow("create --force") << QStringList{"create", "--no-password", "--title", "X", "--force"} << 4
                                        << QByteArray("another process");
    }
    void heldDatabaseIsLookedAtButNotChanged()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, said);
        const QString db = ImportLogins(Path("held.svd"));
        WriteAll(Path("attached.txt"), "text");
        // The patterns match whole words, so an option such as --new-password-file is left alone.
        args.replaceInStrings(QRegularExpression("^PASSWORD$"), PasswordFile("new"));
        args.replaceInStrings(QRegularExpression("^FILE$"), Path("attached.txt"));
        args.insert(1, db);
        // For a look, the same command is run first with nobody holding the database, to compare
        // with. It is left out for the changes, which would succeed and alter the file.
        const TRun free = code == 0 ? Cli(args) : TRun{};
        const QByteArray before = ReadAll(db);
        QProcess holder;
        // The helper takes the database as the window would and holds it until its input is
        // closed. It prints something once it has it, so the first output is the sign to go on;
        // starting the command earlier would be a race.
        holder.start(QStringLiteral(STROVA_HELPER), {"hold", db});
        QVERIFY(holder.waitForReadyRead(20000));
        const TRun run = Cli(args);
        // Ends the helper before the checks below, so a failed one does not leave it running.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(run.code, code);
        if (code == 0) {
            QCOMPARE(free.code, 0);
            QVERIFY2(run.out.contains(said), run.out.constData());
            // Byte for byte the same output, so being held by another process shows nowhere in a
            // look.
            QCOMPARE(run.out, free.out);
        } else {
            QVERIFY2(run.err.contains(said), run.err.constData());
        }
        QCOMPARE(ReadAll(db), before);
        // The refused attach must not have put a file into the item's folder before it found the
        // database held.
        QCOMPARE(FilesIn(ItemFolder("260101090000.1")), QStringList());
    }

    // Looks at one database from many processes at once: none stands in
    // another's way, and none takes a file in use for a broken one.
    void looksNeverStandInEachOthersWay()
    {
        // An unprotected database, since the runs give no password.
        const QString db = ImportLogins(Path("looked.svd"));
        const QStringList failures = LooksAtOnce(db);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void passwdChangesAndRemovesProtection()
    {
        const QString db = Path("passwd.svd");
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        QCOMPARE(Cli({"import", json, db, "--password-file", PasswordFile("old")}).code, 0);
        const QByteArray before = ReadAll(db);

        // A wrong current password stops the command before it writes: the code is that of a wrong
        // password, and the file is compared as a whole.
        TRun run = Cli({"passwd", db, "--password-file", PasswordFile("wrong"),
                        "--new-password-file", PasswordFile("new")});
        QCOMPARE(run.code, 2);
        QCOMPARE(ReadAll(db), before);

        run = Cli({"passwd", db, "--password-file", PasswordFile("old"), "--new-password-file",
                   PasswordFile("new")});
        QCOMPARE(run.code, 0);
        // The protection is in the file itself, so the bytes have to differ before the old
        // password can be tried against them.
        QVERIFY(ReadAll(db) != before);
        // The companion copy made for the change is removed again after it.
        QVERIFY(!QFile::exists(Path("passwd.~$~")));
        QCOMPARE(Cli({"export", db, "--password-file", PasswordFile("old")}).code, 2);
        run = Cli({"export", db, "--password-file", PasswordFile("new")});
        QCOMPARE(run.code, 0);
        // Only the groups are compared; what matters here is that the items went from one password
        // to the other unharmed.
        QCOMPARE(QJsonDocument::fromJson(run.out).object().value("groups"),
                 QJsonDocument::fromJson(kSample).object().value("groups"));

        // An empty new password removes the protection.
        QCOMPARE(Cli({"passwd", db, "--password-file", PasswordFile("new"), "--new-password-file",
                      PasswordFile("")})
                     .code,
                 0);
        QVERIFY(Cli({"info", db}).out.contains("Protected: no"));
        // No file with a new password and no terminal to ask on: a usage error, not a change to no
        // password.
        QCOMPARE(Cli({"passwd", db}).code, 1);
    }

    void passwdThroughALinkChangesTheRealFile_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    void passwdThroughALinkChangesTheRealFile()
    {
        QFETCH(bool, symbolic);
        // A folder of its own, so that its listing at the end shows anything the change might have
        // left beside the real file.
        QTemporaryDir sync;
        const QString real = sync.filePath("real.svd");
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        QCOMPARE(Cli({"import", "--no-password", json, real}).code, 0);
        const QString link = Path(QStringLiteral("link-%1.svd").arg(symbolic));
        // QFile::link makes a symbolic link; the hard one needs the system call, and both names on
        // one file system.
        QVERIFY(symbolic ? QFile::link(real, link)
                         : ::link(QFile::encodeName(real), QFile::encodeName(link)) == 0);
        const TRun run = Cli({"passwd", link, "--new-password-file", PasswordFile("linked")});
        QCOMPARE(run.code, 0);
        // Replacing the file by a rename at the link's own name would turn the symbolic link into
        // a plain file and leave the real one unchanged. So the link has to be followed first.
        QCOMPARE(QFileInfo(link).isSymLink(), symbolic);
        QVERIFY(Cli({"info", link}).out.contains("Protected: yes"));
        QCOMPARE(Cli({"export", link, "--password-file", PasswordFile("linked")}).code, 0);
        // A hard link is a name of its own: the other name (a snapshot) keeps
        // the former content.
        QCOMPARE(Cli({"info", real}).out.contains("Protected: yes"), symbolic);
        // Nothing but the database: neither a companion copy nor a temporary file stays in the
        // folder of the real file.
        QCOMPARE(QDir(sync.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"real.svd"});
    }

    void namesThatAreLinksCountAsThere_data()
    {
        // JSON stands for the path of the description, which the test writes.
        QTest::addColumn<QStringList>("command");
        QTest::newRow("create") << QStringList{"create", "--no-password", "--title", "New"};
        QTest::newRow("import") << QStringList{"import", "JSON", "--no-password"};
    }
    // A dangling link (another user's trap in a shared folder) is a file
    // that is there: refused without --force, and with it the link itself is
    // replaced, never its target created.
    void namesThatAreLinksCountAsThere()
    {
        QFETCH(QStringList, command);
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        command.replaceInStrings("JSON", json);
        const QString target = Path("planted-target.svd");
        const QString link = Path("planted.svd");
        // The row before left a plain file under this name, and a link cannot be made over it.
        QFile::remove(link);
        // The target does not exist, so a test for existence that follows links would call the
        // name free.
        QVERIFY(QFile::link(target, link));
        QStringList args = command;
        // The database is the first argument of create but the second of import, behind the
        // description.
        args.insert(command[0] == "create" ? 1 : 2, link);
        TRun run = Cli(args);
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains("--force"), run.err.constData());
        // After the refusal the link is as it was. With --force the new file takes the link's own
        // name, so the link is gone while its target still does not exist.
        QVERIFY(QFileInfo(link).isSymLink());
        run = Cli(args + QStringList{"--force"});
        QCOMPARE(run.code, 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(Cli({"info", link}).code, 0);
    }

    void lookingLeavesACrashLeftoverThatStillRecovers()
    {
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        const QString db = Path("crashed.svd");
        QCOMPARE(Cli({"import", json, db, "--password-file", PasswordFile("pw")}).code, 0);
        const QByteArray good = ReadAll(db);
        // What a killed run leaves: a read-only companion copy.
        const QString companion = Path("crashed.~$~");
        WriteAll(companion, good);
        QFile::setPermissions(companion, QFile::ReadOwner);
        // A look takes the sound database as it is and must not tidy up: for all it knows, the
        // copy is the only good version left.
        QCOMPARE(Cli({"info", db}).code, 0);
        QCOMPARE(Cli({"export", db, "--password-file", PasswordFile("pw")}).code, 0);
        QCOMPARE(ReadAll(companion), good);
        // The crash damaged the file; opening to change it recovers.
        WriteAll(db, good.left(good.size() - 32));
        // The copy still has the old password, so that is the one that opens the database here;
        // the result has the new one.
        QCOMPARE(Cli({"passwd", db, "--password-file", PasswordFile("pw"), "--new-password-file",
                      PasswordFile("pw2")})
                     .code,
                 0);
        const TRun run = Cli({"export", db, "--password-file", PasswordFile("pw2")});
        QCOMPARE(run.code, 0);
        // The damaged file had lost its last 32 bytes, so the full groups can only have come from
        // the companion copy.
        QCOMPARE(QJsonDocument::fromJson(run.out).object().value("groups"),
                 QJsonDocument::fromJson(kSample).object().value("groups"));
        // Once the database is whole again the leftover has served and is gone.
        QVERIFY(!QFile::exists(companion));
    }

    void refusedCommandsLeaveTheHoldersCompanionCopy()
    {
        const QString db = Path("kept.svd");
        QCOMPARE(Cli({"create", "--no-password", db, "--title", "Kept"}).code, 0);
        QProcess holder;
        // The helper holds the database open as the window would, and its companion copy lies
        // beside it all the while.
        holder.start(QStringLiteral(STROVA_HELPER), {"hold", db});
        QVERIFY(holder.waitForReadyRead(20000));
        const QString companion = Path("kept.~$~");
        const QByteArray copy = ReadAll(companion);
        // Without this a holder that made no copy would let the comparisons below pass on two
        // empty reads.
        QVERIFY(!copy.isEmpty());
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        // One command of each kind that writes to a database's place: a change, creating with and
        // without --force, an import and a new password. Removing or rewriting the copy would take
        // the holder's way back after a crash.
        for (const QStringList& args :
             {QStringList{"add", db, "1", "--set", "Name=X"},
              QStringList{"create", "--no-password", db, "--title", "X"},
              QStringList{"create", "--no-password", db, "--title", "X", "--force"},
              QStringList{"import", "--no-password", json, db},
              QStringList{"passwd", db, "--new-password-file", PasswordFile("p")}}) {
            QCOMPARE(Cli(args).code, 4);
            QCOMPARE(ReadAll(companion), copy);
        }
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
    }

    // A file this user may not write, for each reason there is.
    void databasesThisUserCannotWriteAreReadOnly_data()
    {
        // Three ways not to be able to write: the file's owner is another user, the folder takes
        // no new files, or the whole file system is mounted read-only.
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's file") << "owner";
        QTest::newRow("folder not writable") << "folder";
        QTest::newRow("read-only mount") << "mount";
    }
    void databasesThisUserCannotWriteAreReadOnly()
    {
        QFETCH(QString, reason);
        // Giving files to another user and becoming that user need root; anyone else skips the
        // test.
        if (::geteuid() != 0)
            QSKIP("trying another user's file needs root to set it up");
        QTemporaryDir shared;
        // Qt's permissions are four hexadecimal digits for owner, current user, group and others,
        // so 0x7755 is what chmod calls 755. The user nobody has to get into the folder, which a
        // temporary folder does not allow by itself.
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7755));
        const QString db = shared.filePath("theirs.svd");
        const QString json = Path("sample.json");
        WriteAll(json, kSample);
        QCOMPARE(Cli({"import", "--no-password", json, db}).code, 0);
        // As chmod 644: the others may read the database but not write it.
        QFile::setPermissions(db, QFileDevice::Permissions(0x6644));
        // Lies in the shared folder and not in m_dir, since the tool running as nobody has to be
        // able to read it.
        const QString password = shared.filePath("new-password");
        WriteAll(password, "new\n");
        QFile::setPermissions(password, QFileDevice::Permissions(0x6644));
        QStringList wrapper = kAsNobody;
        // The file itself now belongs to nobody, but the folder is still root's. Saving needs to
        // make a file beside the database, so this is read-only too, and the message has to blame
        // the folder.
        if (reason == "folder")
            QVERIFY(::chown(QFile::encodeName(db).constData(), 65534, 65534) == 0);
        // Here the tool runs as root of a new namespace, where the folder is mounted onto itself
        // read-only; the permissions would allow the change.
        if (reason == "mount")
            wrapper = {"unshare",
                       "--user",
                       "--map-root-user",
                       "--mount",
                       "sh",
                       "-c",
                       "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                       shared.path()};
        const QByteArray before = ReadAll(db);
        const TRun run = Cli({"passwd", db, "--new-password-file", password}, {}, wrapper);
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains("is read-only"), run.err.constData());
        if (reason == "folder")
            QVERIFY2(run.err.contains("folder"), run.err.constData());
        QCOMPARE(ReadAll(db), before);
        // The database and the password file, and nothing else: a refused change leaves neither a
        // companion copy nor a temporary file.
        QCOMPARE(QDir(shared.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // Looking is still allowed.
        QCOMPARE(Cli({"export", db}, {}, wrapper).code, 0);
    }

    void unreadableFileSaysWhy()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make a file another user cannot read");
        QTemporaryDir shared;
        // As chmod 755, so that nobody gets as far as the file: what is refused is reading the
        // file and not entering its folder.
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7755));
        const QString db = shared.filePath("private.svd");
        QCOMPARE(Cli({"create", "--no-password", db, "--title", "Private"}).code, 0);
        // The database was created by root with permissions that keep others out, so no further
        // step is needed to make it unreadable.
        for (const char* command : {"info", "export"}) {
            const TRun run = Cli({command, db}, {}, kAsNobody);
            QCOMPARE(run.code, 4);
            QVERIFY2(run.err.contains("Permission denied"), run.err.constData());
        }
    }

    // Texts that are not plain UTF-8, and dates that are no plain numbers,
    // go out and come back exactly.
    void exportAndImportKeepEveryByteAndNumber()
    {
        // Import, export, import again, then a password set and removed. After each step the
        // database has to be the same bytes as after the first import.
        const QByteArray odd = kOdd;
        const QString json = Path("odd.json");
        WriteAll(json, odd);
        const QString first = Path("odd-first.svd");
        QCOMPARE(Cli({"import", "--no-password", json, first}).code, 0);
        const QByteArray stored = ReadAll(first);
        // The literal is in two parts because a hexadecimal escape takes as many digits as follow
        // it: "\xdfe" would be read as one number. The bytes are not UTF-8 and have to be in the
        // file as they were given.
        QVERIFY(stored.contains("Gr\xfc\xdf"
                                "e aus K\xf6ln"));
        // The file has no password, yet its title cannot be found in it as plain text, while the
        // name of a group can.
        QVERIFY(stored.contains("\xEF\xBB\xBF"
                                "marked title") == false); // the title is encrypted
        const TRun exported = Cli({"export", first});
        QCOMPARE(exported.code, 0);
        QVERIFY2(exported.out.contains("\"title\": \"\xEF\xBB\xBF"
                                       "marked title\""),
                 exported.out.constData());
        // Each has a form that is easy to lose: the sign of -0.0, the three values JSON has no
        // number for, bytes that are no UTF-8, and numbers that need all their digits.
        for (const char* exact : {"\"created\": -0.0", "\"NaN\"", "\"Infinity\"", "\"-Infinity\"",
                                  "\"bytes\": \"R3L832UgYXVzIEv2bG4=\"", "\"bytes\": \"/w==\"",
                                  "\"bytes\": \"YWLigg==\"", "46371.12345678901", "1e-300"})
            QVERIFY2(exported.out.contains(exact), exact);
        const QString again = Path("odd-again.json");
        WriteAll(again, exported.out);
        const QString second = Path("odd-second.svd");
        QCOMPARE(Cli({"import", "--no-password", again, second}).code, 0);
        // Equal files mean that nothing was rounded or mended in the export, even where the two
        // texts of the description differ in layout.
        QCOMPARE(ReadAll(second), stored);
        // Opening to change it keeps every stored byte too.
        QCOMPARE(Cli({"passwd", second, "--new-password-file", PasswordFile("pw")}).code, 0);
        // The empty new password takes the protection away again, and with it any trace of the
        // change.
        QCOMPARE(Cli({"passwd", second, "--password-file", PasswordFile("pw"),
                      "--new-password-file", PasswordFile("")})
                     .code,
                 0);
        QCOMPARE(ReadAll(second), stored);
    }

    void importRefusesWhatCannotBeReadBack_data()
    {
        // Descriptions that would give a database whose export could not be imported again, or
        // that are no proper JSON.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("message");
        // The second group takes the first one's Id; the message names the later of the two.
        QByteArray twice = kSample;
        twice.replace("\"id\": 9", "\"id\": 4");
        QTest::newRow("duplicate group ids") << twice << QByteArray("groups[1].id 4");
        QByteArray surrogate = kSample;
        surrogate.replace("\"Family\"", "\"Fam\\ud800ily\"");
        QTest::newRow("lone surrogate") << surrogate << QByteArray("surrogate");
        // Here the byte itself goes into the file; JSON allows control characters in a string only
        // as escapes.
        QByteArray control = kSample;
        control.replace("\"Family\"", "\"Fam\x01ily\"");
        QTest::newRow("raw control character") << control << QByteArray("control character");
        QTest::newRow("array at the top")
            << QByteArray("[1, 2]") << QByteArray("the top level must be an object");
        QByteArray badBytes = kSample;
        badBytes.replace("\"Cards\"", "{\"bytes\": \"not base64!\"}");
        QTest::newRow("bad base64") << badBytes << QByteArray("groups[0].name");
    }
    void importRefusesWhatCannotBeReadBack()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, message);
        const QString source = Path("refused.json");
        WriteAll(source, json);
        const QString db = Path("refused.svd");
        QFile::remove(db);
        const TRun run = Cli({"import", "--no-password", source, db});
        // Code 3, as for a broken database: the fault is in the content and not in the way the
        // command was called.
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!QFile::exists(db));
    }

    // ---- CSV

    // Exported as CSV and imported again, a database exports the same JSON.
    void csvRoundTripsEveryReferenceDatabase_data()
    {
        // Between them the four databases have a protected one, several lines in a value, odd
        // bytes and dates, and keys that occur twice.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("sample, protected") << QByteArray(kSample) << QByteArray("s3cret");
        QTest::newRow("logins") << QByteArray(kLogins) << QByteArray();
        QTest::newRow("odd bytes and dates") << QByteArray(kOdd) << QByteArray();
        QTest::newRow("keys shared and not UTF-8") << QByteArray(kSharedKeys) << QByteArray("pw");
    }
    void csvRoundTripsEveryReferenceDatabase()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, password);
        // The rows' names have spaces and commas in them, so the files are named by the
        // description's hash.
        const QString tag = QString::number(qHash(json));
        const QString source = Path("csv-" + tag + ".json");
        WriteAll(source, json);
        const QString pw = PasswordFile(password);
        const QString first = Path("csv-first-" + tag + ".svd");
        const QString second = Path("csv-second-" + tag + ".svd");
        // An empty password makes the database unprotected, so one way of calling serves all the
        // rows.
        QCOMPARE(Cli({"import", source, first, "--force", "--password-file", pw}).code, 0);
        const TRun csv = Cli({"export", first, "--format", "csv", "--password-file", pw});
        QCOMPARE(csv.code, 0);
        // The heading is part of the format: import knows the tool's own layout by it. Lines end
        // in CR and LF, as is the rule for CSV.
        QVERIFY(csv.out.startsWith("\"Record\",\"Group\",\"Key\",\"Field\",\"Type\",\"Value\"\r\n"));
        const QString csvFile = Path("csv-" + tag + ".csv");
        WriteAll(csvFile, csv.out);
        QCOMPARE(Cli({"import", csvFile, second, "--format", "csv", "--force", "--password-file", pw})
                     .code,
                 0);
        const TRun before = Cli({"export", first, "--password-file", pw});
        const TRun after = Cli({"export", second, "--password-file", pw});
        QCOMPARE(after.code, 0);
        // The JSON exports are compared and not the database files; the export shows each value
        // exactly.
        QCOMPARE(after.out, before.out);
        // As many items as the description holds, whatever their keys.
        const QJsonArray given = QJsonDocument::fromJson(json)["groups"].toArray();
        const QJsonArray back = QJsonDocument::fromJson(after.out)["groups"].toArray();
        QCOMPARE(back.size(), given.size());
        // The two exports would also agree if the first import had already merged the items that
        // share a key. So the items are counted against the description itself.
        for (qsizetype i = 0; i < given.size(); ++i)
            QCOMPARE(back[i]["items"].toArray().size(), given[i]["items"].toArray().size());
    }

    // Databases of any valid content (texts of any bytes, keys shared or
    // not UTF-8, dates of any value) come back from CSV as they were.
    void csvRoundTripsRandomDatabases()
    {
        // The seed is fixed, so the 30 databases are the same in each run and a failure can be
        // repeated.
        QRandomGenerator random(1080);
        // A text of 0 to `longest` bytes, as bounded() leaves out its upper end. One byte in four
        // may have any value and the others are a, b or c, so the texts are often no UTF-8 and,
        // being short, often alike.
        auto text = [&](int longest) {
            QByteArray bytes(int(random.bounded(longest + 1)), Qt::Uninitialized);
            for (char& c : bytes)
                c = char(random.bounded(4) == 0 ? random.bounded(256) : 'a' + random.bounded(3));
            // Given as base64 in each case, since JSON cannot carry arbitrary bytes in a string.
            return QJsonObject{{"bytes", QString::fromLatin1(bytes.toBase64())}};
        };
        // One in five is "NaN" and one in five is 0, the empty date; the others lie between 0 and
        // 60,000 days with a fraction that needs many digits.
        auto date = [&]() -> QJsonValue {
            switch (random.bounded(5)) {
            case 0: return "NaN";
            case 1: return 0;
            default: return random.generateDouble() * 60000;
            }
        };
        for (int round = 0; round < 30; ++round) {
            QJsonArray groups;
            // 0 to 3 groups, so a database without any occurs too.
            const int groupCount = int(random.bounded(4));
            for (int g = 0; g < groupCount; ++g) {
                QJsonArray fields;
                QList<int> types;
                // 0 to 3 fields of random types; the types are kept, because the values made below
                // have to fit them.
                for (int f = int(random.bounded(4)); f > 0; --f) {
                    types << int(random.bounded(3));
                    fields.append(QJsonObject{{"name", text(5)}, {"type", types.last()}});
                }
                QJsonArray items;
                for (int i = int(random.bounded(5)); i > 0; --i) {
                    QJsonArray values;
                    // An item gets between none and all of its group's values. The type is looked
                    // up at values.size(), the position of the value about to be added: with one
                    // value there already, types[1] decides whether a date or a text comes next.
                    for (qsizetype v = random.bounded(int(types.size()) + 1); v > 0; --v)
                        values.append(types[values.size()] == 2 ? date() : QJsonValue(text(8)));
                    // Keys of at most two bytes make shared and empty keys likely.
                    items.append(QJsonObject{{"key", text(2)}, {"created", date()},
                                             {"modified", date()},
                                             {"reserved", int(random.bounded(3))},
                                             {"values", values}});
                }
                // Ids count from 1 and differ, as an import refuses two groups with one Id.
                groups.append(QJsonObject{{"id", g + 1}, {"name", text(6)}, {"icon", 0},
                                          {"created", date()}, {"readOnly", false},
                                          {"autoPasteEnabled", true}, {"template", text(4)},
                                          {"fields", fields}, {"items", items}});
            }
            const QJsonObject database{{"title", text(6)}, {"created", date()},
                                       {"protected", false}, {"groups", groups}};
            WriteAll(Path("random.json"), QJsonDocument(database).toJson());
            QCOMPARE(Cli({"import", "--no-password", Path("random.json"), Path("random.svd"), "--force"}).code, 0);
            const TRun csv = Cli({"export", Path("random.svd"), "--format", "csv"});
            // The error output is the message, as the exit code alone would not tell which content
            // the export could not take.
            QVERIFY2(csv.code == 0, csv.err.constData());
            WriteAll(Path("random.csv"), csv.out);
            const TRun read = Cli({"import", "--no-password", Path("random.csv"), Path("random-back.svd"), "--format",
                                   "csv", "--force"});
            QVERIFY2(read.code == 0, read.err.constData());
            // Both exports are made anew here, so the way through CSV is the only difference
            // between the two.
            QCOMPARE(Cli({"export", Path("random-back.svd")}).out,
                     Cli({"export", Path("random.svd")}).out);
        }
    }

    // Rows of the common layout take keys in one pass: each row looks up
    // about one key's place on the disk, not one per row before it.
    void csvImportLooksUpAboutOneKeyARow()
    {
        // Counts the system calls that look at files. Trying the keys from the start for each row
        // would take up to 299 looks for the last of 300 rows, 300 * 299 / 2 = 44,850 in all,
        // while one pass takes about 300.
        constexpr int kRows = 300;
        QByteArray csv = "Group,Title,Username,Password,URL,Notes\r\n";
        for (int i = 0; i < kRows; ++i)
            csv += "Web,site" + QByteArray::number(i) + ",me,pw,,\r\n";
        WriteAll(Path("rows.csv"), csv);
        const QString trace = Path("rows.trace");
        // The leak check cannot run under a tracer; it runs everywhere else.
        const QByteArray options = qgetenv("ASAN_OPTIONS");
        // Added to the options that are there instead of replacing them; a colon parts the
        // entries.
        qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "detect_leaks=0");
        // strace writes one line for each call that takes a file's name or asks for its state, -f
        // following child processes too. The trace goes to a file of its own and leaves the tool's
        // error output as it is.
        const TRun run = Cli({"import", "--no-password", Path("rows.csv"), Path("rows.svd"), "--format", "csv", "--force"},
                             {}, {"strace", "-f", "-qq", "-e", "trace=%file,%fstat", "-o", trace});
        // Put back before the checks, so that a failed one does not leave the leak check off for
        // the tests after it.
        qputenv("ASAN_OPTIONS", options);
        QVERIFY2(run.code == 0, run.err.constData());
        // All rows must have arrived; an import that dropped some would also make few calls.
        QCOMPARE(Cli({"ls", Path("rows.svd"), "Web"}).out.count('\n'), kRows);
        const int lookups = int(ReadAll(trace).count('\n'));
        // 20 * 300 = 6,000 leaves room for what the program does at its start and for several
        // calls per key, and is still far below what a search from the start for each row would
        // need.
        QVERIFY2(lookups < 20 * kRows, qPrintable(QString::number(lookups)));
    }

    // Records name their group by its Id: a database with two groups of one
    // Id (the format allows it, no import takes it) is refused, not merged.
    void csvRefusesGroupsThatShareAnId()
    {
        const QString source = Path("shared-id.json");
        WriteAll(source, kSample);
        const QString db = Path("shared-id.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);
        // Unprotected, so the body is plain: the second group (Id 9, "Empty")
        // takes the first one's Id 4.
        QByteArray content = ReadAll(db);
        // The group as it lies in the file: four bytes of Id, four of the name's length, lowest
        // first, and the five letters, 13 in all. The length is given because of the zero bytes.
        const QByteArray second("\x09\0\0\0\x05\0\0\0Empty", 13);
        // Makes sure that just the group is hit; a second match elsewhere would spoil the file in
        // another way.
        QCOMPARE(content.count(second), 1);
        content.replace(second, QByteArray("\x04\0\0\0\x05\0\0\0Empty", 13));
        WriteAll(db, content);
        // The JSON export lists groups one after the other and so still shows both with the Id 4;
        // only CSV has to tell them apart by it.
        QVERIFY(Cli({"export", db}).out.contains("\"id\": 4,\n      \"name\": \"Empty\""));
        const TRun csv = Cli({"export", db, "--format", "csv"});
        QCOMPARE(csv.code, 3);
        QVERIFY2(csv.err.contains("two groups have the Id 4"), csv.err.constData());
        // The refusal comes before the heading is printed, so no part of a table is left to be
        // taken for the whole.
        QVERIFY(csv.out.isEmpty());
    }

    void csvCarriesLineBreaksQuotesAndBytes()
    {
        // Checks the exact text of some records, where the round-trip tests would also accept two
        // errors that cancel out.
        const QString source = Path("csv-logins.json");
        WriteAll(source, kLogins);
        const QString db = Path("csv-logins.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);
        const TRun csv = Cli({"export", db, "--format", "csv"});
        QCOMPARE(csv.code, 0);
        // RFC 4180: every field quoted, a line break kept inside its field.
        QVERIFY(csv.out.contains("\"value\",\"1\",\"260101090000.1\",\"Notes\",\"\","
                                 "\"first line\nsecond\tline\"\r\n"));
        // A date goes out as its day count and not as a calendar date, so it comes back exactly;
        // the empty text after the field's name, by contrast, is the type of plain text.
        QVERIFY(csv.out.contains("\"value\",\"1\",\"260101090000.1\",\"Since\",\"date\",\"46100.0\"\r\n"));
        const QString odd = Path("csv-odd.json");
        WriteAll(odd, kOdd);
        const QString oddDb = Path("csv-odd.svd");
        QCOMPARE(Cli({"import", "--no-password", odd, oddDb, "--force"}).code, 0);
        const TRun oddCsv = Cli({"export", oddDb, "--format", "csv"});
        // Bytes that are no UTF-8 go out as base64 with the type "bytes", which tells them from a
        // text that only looks like base64.
        QVERIFY(oddCsv.out.contains("\"group\",\"3\",\"\",\"name\",\"bytes\",\"R3L832UgYXVzIEv2bG4=\""));
        QVERIFY(oddCsv.out.contains("\"item\",\"3\",\"k\",\"created\",\"date\",\"Infinity\""));
        // The sign of a negative zero is kept, as in the JSON export.
        QVERIFY(oddCsv.out.contains("\"value\",\"3\",\"l\",\"When\",\"date\",\"-0.0\""));
    }

    // The layout other managers export: any order and case, "Root/" dropped,
    // extra columns kept as fields.
    void csvImportReadsTheCommonLayout()
    {
        const QString source = Path("common.csv");
        // Begins with a byte order mark, and the heading is in another order and case than the
        // tool's own names. The first record has a quoted field with a line break and doubled
        // quotes, and a comma inside the password.
        WriteAll(source, "\xEF\xBB\xBF\"notes\",\"GROUP\",\"title\",\"Password\",\"UserName\",\"url\","
                         "\"TOTP\"\r\n"
                         "\"line one\nline \"\"two\"\"\",\"Root/Email\",\"Mail\",\"pw,1\",\"anna\","
                         "\"https://mail.example.org\",\"otpauth://x\"\r\n"
                         "\"\",\"Root\",\"Router\",\"admin\",\"root\",\"\",\"\"\r\n"
                         "\"\",\"root/email\",\"Old mail\",\"pw2\",\"\",\"\",\"\"\r\n");
        const QString db = Path("common.svd");
        QFile::remove(db);
        const TRun run = Cli({"import", "--no-password", source, db, "--format", "csv"});
        QVERIFY2(run.code == 0, run.err.constData());
        // "Root/Email" and "root/email" end in one group, spelt as it came first. "Root" alone has
        // nothing behind the slash and stays a group of its own. The groups are in the order in
        // which they first appear.
        QCOMPARE(Cli({"ls", db}).out, QByteArray("Email\nRoot\n"));
        QCOMPARE(Cli({"ls", db, "Email"}).out, QByteArray("Mail\nOld mail\n"));
        const TRun shown = Cli({"show", db, "Mail", "--show-secrets"});
        // The fields are in the order of the common layout and not of the file, with the extra
        // column behind them. The doubled quotes are single again, and the second line of the
        // notes is indented.
        QCOMPARE(shown.out, QByteArray("Title: Mail\nUsername: anna\nPassword: pw,1\n"
                                       "URL: https://mail.example.org\nNotes: line one\n"
                                       "  line \"two\"\nTOTP: otpauth://x\n"));
        // Lines ended by a lone CR, as older systems wrote them.
        const QString old = Path("common-cr.csv");
        // The CR inside the quotes belongs to the value, while the others end their lines. There
        // is no Group column, so the items go into a group called "Imported".
        WriteAll(old, "Title,Password\rRouter,admin\rPrinter,\"a\rb\"\r");
        const QString oldDb = Path("common-cr.svd");
        QFile::remove(oldDb);
        QCOMPARE(Cli({"import", "--no-password", old, oldDb, "--format", "csv"}).code, 0);
        QCOMPARE(Cli({"ls", oldDb, "Imported"}).out, QByteArray("Router\nPrinter\n"));
        // Every item has a key of its own.
        const TRun keys = Cli({"ls", db, "Email", "--keys"});
        // With --keys a line is the key, a tab and the name, so the part before the first tab is
        // compared.
        const QList<QByteArray> lines = keys.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].split('\t').value(0) != lines[1].split('\t').value(0));
    }

    void badCsvIsRefusedWithItsLine_data()
    {
        // The number in each message is the line of the file, counted by line breaks, also by
        // those inside quoted fields.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("message");
        const QByteArray common = "Title,Password\n";
        QTest::newRow("unclosed quote")
            << common + "a,b\n\"c,d\n" << QByteArray("line 3: a quoted field is never closed");
        QTest::newRow("wider than the header")
            << common + "a,b\nc,d,e\n" << QByteArray("line 3: the record has more fields than the header");
        QTest::newRow("quote inside a field")
            << common + "a\"b,c\n" << QByteArray("line 2: a quote inside a field that is not quoted");
        QTest::newRow("text after a closing quote")
            << common + "\"a\nb\"x,c\n" << QByteArray("line 3: text after a closing quote");
        // A plain value can be named by its column here, because the heading is the user's own and
        // no secret.
        QTest::newRow("value past the limit")
            << common + "a," + QByteArray(10241, 'x') + "\n"
            << QByteArray("line 2: the value of 'Password' is longer than 10240 bytes");
        QTest::newRow("not UTF-8") << common + "a,b\n\xff,c\n" << QByteArray("line 3: the text is not UTF-8");
        QTest::newRow("unknown header") << QByteArray("Name,Secret\na,b\n")
                                        << QByteArray("line 1: the header is neither");
        // The heading of the tool's own layout, here without quotes, which CSV does not require.
        const QByteArray ours = "Record,Group,Key,Field,Type,Value\n";
        QTest::newRow("unknown record")
            << ours + "thing,1,,,,\n" << QByteArray("line 2: the Record column names no known record");
        // Records build on the ones before them: a group has to be there before its fields, and
        // the fields before the values.
        QTest::newRow("field before its group")
            << ours + "field,4,,,text,Name\n" << QByteArray("line 2: group 4 has no group record before it");
        // A cell in the wrong column may be a password: no message quotes one.
        QTest::newRow("date that is no number")
            << ours + "group,4,,name,,G\ngroup,4,,created,date,hunter2\n"
            << QByteArray("line 3: the value is not a day count");
        QTest::newRow("value in another field's place")
            << ours + "group,4,,name,,G\nfield,4,,,text,Name\nfield,4,,,text,Password\n"
                      "value,4,k,Password,,hunter2\n"
            << QByteArray("line 5: the value is not in its field's place");
        QTest::newRow("more values than fields")
            << ours + "group,4,,name,,G\nfield,4,,,text,Name\nvalue,4,k,Name,,a\nvalue,4,k,,,b\n"
            << QByteArray("line 5: the item has more values than its group has fields");
        // The heading has 1,021 columns, which alone would fit into 1,024 fields. The refusal
        // shows that the fields of the common layout count even without a column: five of them and
        // 1,020 extra ones make 1,025.
        QByteArray wide = "Password";
        for (int column = 0; column < 1020; ++column)
            wide += ",c" + QByteArray::number(column);
        QTest::newRow("more fields than a group holds")
            << wide + "\nx\n" << QByteArray("line 1: a group holds at most 1024 fields");
        QTest::newRow("value past the limit, ours")
            << ours + "group,4,,name,,G\nfield,4,,,text,N\nvalue,4,k,N,," + QByteArray(10241, 'x') + "\n"
            << QByteArray("line 4: the value is longer than 10240 bytes");
    }
    void badCsvIsRefusedWithItsLine()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, message);
        const QString source = Path("bad.csv");
        WriteAll(source, csv);
        const QString db = Path("bad-csv.svd");
        // The rows share the name, so a database of an earlier run must not be found below.
        QFile::remove(db);
        const TRun run = Cli({"import", "--no-password", source, db, "--format", "csv"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(message), run.err.constData());
        // Stands as a value in several rows; the message names the line and not what is on it.
        QVERIFY(!run.err.contains("hunter2"));
        QVERIFY(!QFile::exists(db));
        // The database does not exist, which alone would give 4. A code of 1 shows that the format
        // is checked before the file is looked for.
        QCOMPARE(Cli({"export", db, "--format", "xml"}).code, 1);
    }

    // ---- clip

    // What the X server's clipboard (or primary selection) holds now.
    static QByteArray Selection(const char* which, const char* target = nullptr)
    {
        // Reads one selection through xclip, a process apart, so that what is seen is what another
        // program would get. `target` asks for a certain form, where TARGETS lists the forms on
        // offer. When nobody owns the selection xclip fails and the result is empty, so a cleared
        // selection and an empty one look the same.
        QProcess xclip;
        QStringList arguments{"-o", "-selection", which};
        if (target)
            arguments << "-t" << target;
        xclip.start("xclip", arguments);
        xclip.waitForFinished(5000);
        return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
    }

    // The window has the database open, as when a user reaches for the
    // command line: looks (clip too) read it, many at once, none failing;
    // a change is refused with the reason; the window's file is untouched.
    void looksBesideTheWindowThatHoldsTheDatabase()
    {
        // Kept because the private server changes where programs look for a display; both are put
        // back at the end of the test.
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        TOwnXServer server;
        QString error;
        QVERIFY2(server.Start(error), qPrintable(error));
        const QString db = ImportLogins(Path("beside.svd"));
        const QByteArray before = ReadAll(db);
        // The window gets a home and settings of its own, apart from those of the person running
        // the tests. It still inherits XDG_DATA_HOME and so shares the attached files with the
        // tool.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        QProcess window;
        window.setProcessEnvironment(environment);
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(QStringLiteral(STROVA_WINDOW), {db});
        // Open once its companion copy is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path("beside.~$~")), 30000);
        // The copy alone could have been left by a window that has ended since, so the process has
        // to be running too.
        QCOMPARE(window.state(), QProcess::Running);

        const TRun ls = Cli({"ls", db, "Web sites"});
        QCOMPARE(ls.code, 0);
        QCOMPARE(ls.out, QByteArray("Mail\nBank\nBank\n"));
        const TRun show = Cli({"show", db, "Mail", "--field", "Password", "--show-secrets"});
        QCOMPARE(show.code, 0);
        QCOMPARE(show.out, QByteArray("Tr0ub4dor&3\n"));
        // Started and not waited for, because the value can be read only while the command is
        // running; after its second it clears the clipboard and ends.
        QProcess clip;
        clip.start(STROVA_CLI, {"clip", db, "Mail", "--timeout", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("Tr0ub4dor&3"), 10000);
        QVERIFY(clip.waitForFinished(10000));
        QCOMPARE(clip.exitCode(), 0);

        // The same crowd of readers as without a window, now with a real holder of the database
        // beside them.
        const QStringList failures = LooksAtOnce(db);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        const TRun edit = Cli({"edit", db, "Mail", "--set", "Password=changed"});
        // Refused at once: a change written under the open window would be lost when the window
        // saves, or the other way round.
        QCOMPARE(edit.code, 4);
        QVERIFY2(edit.err.contains("is open in Strova: change it there, or close it first"),
                 edit.err.constData());

        window.terminate(); // ends as the desktop session's end does
        QVERIFY(window.waitForFinished(30000));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        // Neither the looks nor the refused change nor the end of the window wrote to the file.
        QCOMPARE(ReadAll(db), before);
        QVERIFY(!QFile::exists(Path("beside.~$~")));
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", platform);
    }

    // --totp: the code of the moment alone, never the seed; what makes no
    // code says why.
    void showTotpPrintsTheCurrentCode()
    {
        const QString source = Path("codes.json");
        WriteAll(source, kCodes);
        const QString db = Path("codes.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);

        // The clock is read before and after the run. The tool computed its code somewhere in
        // between, so the code has to be among those oathtool gives for these seconds, even if a
        // new one began meanwhile.
        qint64 before = QDateTime::currentSecsSinceEpoch();
        TRun run = Cli({"show", db, "Mail", "--totp"});
        qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(run.code, 0);
        QVERIFY2(Oathtool("MZXW6YTBOI", before, after).contains(run.out), run.out.constData());
        // Nothing on the error output, so a script gets the code alone.
        QVERIFY(run.err.isEmpty());

        before = QDateTime::currentSecsSinceEpoch();
        // Names the second code field, in another case than it has in the database.
        run = Cli({"show", db, "Mail", "--totp", "--field", "backup 2fa"});
        after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(run.code, 0);
        // Its key URI asks for SHA-256 and eight digits, so oathtool is told the same; with the
        // usual six digits no code would match.
        QVERIFY2(Oathtool("GEZDGNBVGY3TQOJQ", before, after, {"--totp=sha256", "--digits=8"})
                     .contains(run.out),
                 run.out.constData());

        // Without it, the seeds are secret.
        run = Cli({"show", db, "Mail"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains("TOTP: PROTECTED\nBackup 2FA: PROTECTED\n"), run.out.constData());
        QVERIFY(!run.out.contains("MZXW6YTBOI"));

        // The field is there but its seed is no base32; the message names the field and the
        // reason, and standard output stays empty.
        run = Cli({"show", db, "Broken", "--totp"});
        QCOMPARE(run.code, 3);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("the field 'TOTP' makes no one-time codes: The seed is not "
                                  "valid base32"),
                 run.err.constData());
        // Both code fields of this item are empty, which is told apart from a seed that cannot be
        // read.
        run = Cli({"show", db, "None", "--totp"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains("the item has no one-time code"), run.err.constData());
        // A single code has no JSON form, so the two options together are a usage error.
        run = Cli({"show", db, "Mail", "--totp", "--format", "json"});
        QCOMPARE(run.code, 1);
    }

    void clipTotpCopiesTheCodeNotTheSeed()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        TOwnXServer server;
        QString error;
        QVERIFY2(server.Start(error), qPrintable(error));
        const QString source = Path("clipcodes.json");
        WriteAll(source, kCodes);
        const QString db = Path("clipcodes.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QProcess clip;
        clip.start(STROVA_CLI, {"clip", db, "Mail", "--totp", "--timeout", "1"});
        // The code is not known beforehand, so the test waits for anything at all in the
        // clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(!Selection("clipboard").isEmpty(), 10000);
        const QByteArray copied = Selection("clipboard");
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        // The clipboard gets the code without a line break, while oathtool ends its output with
        // one; hence the '\n' added for the comparison.
        QVERIFY2(Oathtool("MZXW6YTBOI", before, after).contains(copied + '\n'), copied.constData());
        QVERIFY(clip.waitForFinished(10000));
        QCOMPARE(clip.exitCode(), 0);
        const QByteArray said = clip.readAllStandardError();
        QVERIFY2(said.contains("Copied TOTP's code"), said.constData());
        // Neither stream of the tool may show the seed, also not a part of it.
        QVERIFY(!said.contains("MZXW6YTBOI") && !clip.readAllStandardOutput().contains("MZXW"));
        // The time of one second is up by now, and the code has been cleared like any other value.
        QCOMPARE(Selection("clipboard"), QByteArray());

        const TRun broken = Cli({"clip", db, "Broken", "--totp"});
        QCOMPARE(broken.code, 3);
        QVERIFY2(broken.err.contains("not valid base32"), broken.err.constData());
        // A field that makes no code leaves the clipboard empty; the seed is not copied in its
        // place.
        QCOMPARE(Selection("clipboard"), QByteArray());
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", platform);
    }

    // The value goes to both selections, marked secret, and is cleared when
    // the time is up or at once on Ctrl+C; it never shows in argv or output.
    // Without a session bus, clip starts none (libdbus would have
    // dbus-launch start one that stays after it).
    void clipStartsNoBusThatOutlivesIt()
    {
        // Without dbus-launch no bus could be started and the test would pass without having tried
        // anything, so its absence is a failure.
        QVERIFY2(!QStandardPaths::findExecutable("dbus-launch").isEmpty(),
                 "scripts/setup installs dbus-launch (dbus-x11)");
        TOwnXServer server;
        QString error;
        QVERIFY2(server.Start(error), qPrintable(error));
        // Built as the entry stands in a process's environment, to be compared as a whole below.
        const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
        WriteAll(Path("bus.json"), kLogins);
        QCOMPARE(Cli({"import", "--no-password", Path("bus.json"), Path("bus.svd")}).code, 0);
        QTemporaryDir runtime; // no bus there
        QProcess clip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Neither the variable nor the runtime folder leads to a bus, which is the case in which a
        // library might start one.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        clip.setProcessEnvironment(environment);
        clip.start(STROVA_CLI, {"clip", Path("bus.svd"), "Mail", "--timeout", "1"});
        QVERIFY(clip.waitForFinished(20000));
        QCOMPARE(clip.exitCode(), 0);
        // A bus started for it would know this test's display.
        QStringList started;
        // Looks at the folders in /proc. Those that are no processes have no cmdline, read as
        // empty and drop out.
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            if (!ReadAll("/proc/" + pid + "/cmdline").startsWith("/usr/bin/dbus-daemon"))
                continue;
            // The entries of environ are parted by zero bytes. Whole entries are compared, so the
            // display ":1" is not found in ":10".
            if (ReadAll("/proc/" + pid + "/environ").split('\0').contains(display)) {
                // Noted first and then ended, so a bus that was started makes the test fail but
                // does not stay behind it.
                started << pid;
                ::kill(pid.toInt(), SIGTERM);
            }
        }
        QCOMPARE(started, QStringList());
    }

    void clipHoldsTheValueThenClearsIt()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        TOwnXServer server;
        QString error;
        QVERIFY2(server.Start(error), qPrintable(error));
        const QString source = Path("clip.json");
        WriteAll(source, kLogins);
        const QString db = Path("clip.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);

        // The first secret field by default; the time is up after 2 s.
        QProcess clip;
        // No field is named, so the first secret one is taken, which is Password.
        clip.start(STROVA_CLI, {"clip", db, "Mail", "--timeout", "2"});
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("Tr0ub4dor&3"), 10000);
        // The primary selection, pasted with the middle button, holds the value too and is checked
        // while the command still runs.
        QCOMPARE(Selection("primary"), QByteArray("Tr0ub4dor&3"));
        // The hint is one of the forms on offer; clipboard managers that know it keep the value
        // out of their history.
        QVERIFY(Selection("clipboard", "TARGETS").contains("x-kde-passwordManagerHint"));
        QVERIFY(clip.waitForFinished(10000));
        QCOMPARE(clip.exitCode(), 0);
        QVERIFY(!clip.readAllStandardOutput().contains("Tr0ub4dor"));
        QVERIFY(!clip.readAllStandardError().contains("Tr0ub4dor"));
        // The command has ended, and both selections are empty again.
        QCOMPARE(Selection("clipboard"), QByteArray());
        QCOMPARE(Selection("primary"), QByteArray());

        // A field named, and Ctrl+C (SIGINT to the group) clears at once.
        QProcess named;
        // A process group of its own, so the signal sent to the group below does not reach the
        // test program.
        named.setChildProcessModifier([] { ::setpgid(0, 0); });
        named.start(STROVA_CLI, {"clip", db, "Mail", "Notes", "--timeout", "600"});
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("first line\nsecond\tline"), 10000);
        // Has to be checked before the kill: with 0 as the process number, kill(-0) would signal
        // the test's own group.
        QVERIFY(named.processId() > 0);
        ::kill(-pid_t(named.processId()), SIGINT);
        QVERIFY(named.waitForFinished(10000));
        // Interrupting the wait is the ordinary way to end it early, so the exit code is 0 and the
        // clipboard is cleared like at the end of the time.
        QCOMPARE(named.exitCode(), 0);
        QCOMPARE(Selection("clipboard"), QByteArray());

        // No time: kept until something else is copied, or Ctrl+C.
        QProcess kept;
        kept.setChildProcessModifier([] { ::setpgid(0, 0); });
        kept.start(STROVA_CLI, {"clip", db, "Mail", "--timeout", "0"});
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("Tr0ub4dor&3"), 10000);
        // Each look takes what has arrived since the last one, so the pieces are added up; a
        // message split in two would be missed otherwise.
        QByteArray said; // said once the desktop holds it
        QTRY_VERIFY_WITH_TIMEOUT((said += kept.readAllStandardError()).contains("Copied"), 10000);
        QVERIFY2(said.contains("it stays until something else is copied"), said.constData());
        QVERIFY(kept.processId() > 0);
        ::kill(-pid_t(kept.processId()), SIGINT);
        QVERIFY(kept.waitForFinished(10000));
        QCOMPARE(kept.exitCode(), 0);
        QCOMPARE(Selection("clipboard"), QByteArray());

        // Something else copied meanwhile: it stays.
        QProcess third;
        // Named by its key, as two items are called "Bank".
        third.start(STROVA_CLI, {"clip", db, "260101090001.1", "--timeout", "600"});
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("hunter2"), 10000);
        QVERIFY(third.processId() > 0);
        QProcess other;
        // xclip takes over the clipboard from a process it leaves in the background, so the value
        // stays available after the command itself has returned.
        other.start("xclip", {"-selection", "clipboard", "-i"});
        other.write("mine");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(Selection("clipboard"), QByteArray("mine"), 5000);
        ::kill(pid_t(third.processId()), SIGTERM);
        QVERIFY(third.waitForFinished(10000));
        // The clipboard no longer belongs to the command when the signal ends it, so clearing
        // would wipe out somebody else's text.
        QCOMPARE(Selection("clipboard"), QByteArray("mine"));

        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", platform);
    }

    void clipRefusesWhatItCannotCopy_data()
    {
        // The words follow the command and the database; `withDisplay` tells whether DISPLAY is
        // set at all.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withDisplay");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no desktop session") << QStringList{"Mail"} << false << 4
                                            << QByteArray("no desktop session here");
        // These rows fail over the item or its field although the display in use does not answer,
        // so the value is looked up before the display is tried.
        QTest::newRow("unknown field") << QStringList{"Mail", "Colour"} << true << 3
                                       << QByteArray("has no field 'Colour'");
        QTest::newRow("no secret field") << QStringList{"4111 1111 1111 1111"} << true << 3
                                         << QByteArray("the item has no secret field");
        QTest::newRow("empty field") << QStringList{"260101090001.1", "Notes"} << true << 3
                                     << QByteArray("the field 'Notes' is empty");
        QTest::newRow("bad time") << QStringList{"Mail", "--timeout", "-1"} << true << 1
                                  << QByteArray("--timeout is a number of seconds from 0");
        // A display no server answers: nothing is said to be copied.
        QTest::newRow("display unreachable")
            << QStringList{"Mail"} << true << 4
            << QByteArray("no display to put the value on: the X display ':7353' does not answer");
    }
    void clipRefusesWhatItCannotCopy()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withDisplay);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        const QString source = Path("clip-refused.json");
        // The logins, and a group of cards with no secret field.
        QByteArray both = kLogins;
        // Puts a third group before the end of the list, by replacing the closing brackets of
        // kLogins, which stand in this form only at its end.
        both.replace("  ]\n}", ",\n    {\"id\": 4, \"name\": \"Cards\", \"icon\": 0, \"created\": 45000, "
                               "\"readOnly\": false, \"autoPasteEnabled\": true, \"template\": \"\", "
                               "\"fields\": [{\"name\": \"Number\", \"type\": 0}], "
                               "\"items\": [{\"key\": \"250101120000.4\", \"created\": 45000, "
                               "\"modified\": 45000, \"reserved\": 0, "
                               "\"values\": [\"4111 1111 1111 1111\"]}]}\n  ]\n}");
        WriteAll(source, both);
        const QString db = Path("clip-refused.svd");
        QCOMPARE(Cli({"import", "--no-password", source, db, "--force"}).code, 0);
        const QByteArray display = qgetenv("DISPLAY");
        // Wayland is taken out of the picture for the run, so that DISPLAY alone decides whether
        // there is a desktop.
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        if (withDisplay)
            qputenv("DISPLAY", ":7353");
        else
            qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        const TRun run = Cli(QStringList{"clip", db} + arguments);
        // The environment is put back before the first check, so a failure does not carry over
        // into other tests.
        qputenv("DISPLAY", display);
        if (!wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", wayland);
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY2(!run.err.contains("Reinstalling") && !run.err.contains("Copied"),
                 run.err.constData());
    }

    // ---- completion and manual

    // What Bash offers after the words typed, from the help text itself.
    // Bash, zsh and fish offer what strova-cli says fits: commands, the
    // command's options and their values, group and item names of a
    // database without a password, and files.
    void shellsCompleteCommandsOptionsNamesAndFiles_data()
    {
        // The words are what has been typed after the command's name; the last one is being
        // completed and may be empty.
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QStringList>("words"); // DB stands for a database
        QTest::addColumn<QStringList>("offered");
        // The same rows for each of the three shells, with the shell in the row's name.
        for (const QString shell : {"bash", "zsh", "fish"}) {
            // A row can be written to but not copied, so the lambda returns a pointer to it and
            // each use begins with a '*'.
            auto row = [&](const char* name) -> QTestData* {
                return &(QTest::newRow(qPrintable(shell + ": " + name)) << shell);
            };
            *row("a command") << QStringList{"ex"} << QStringList{"export"};
            *row("commands beginning alike")
                << QStringList{"a"}
                << QStringList{"add", "analyze", "attach", "attachment-rm", "attachments"};
            *row("an option of import") << QStringList{"import", "x.csv", "x.svd", "--f"}
                                        << QStringList{"--force", "--format", "--from"};
            *row("options of rm") << QStringList{"rm", "--"}
                                  << QStringList{"--help", "--password-file", "--yes"};
            *row("options of generate")
                << QStringList{"generate", "--s"} << QStringList{"--separator", "--symbols"};
            *row("the generator's options for add")
                << QStringList{"add", "DB", "PINs", "--generate", "PIN", "--le"}
                << QStringList{"--length"};
            *row("the values of --format") << QStringList{"export", "DB", "--format", ""}
                                           << QStringList{"csv", "csv-flat", "json", "keepass-xml"};
            *row("a group's name") << QStringList{"ls", "DB", "P"} << QStringList{"PINs"};
            // Never a secret: the PIN group's items are named by their PIN.
            *row("items' names") << QStringList{"show", "DB", ""} << QStringList{"Bank", "Mail"};
            *row("a field's name") << QStringList{"clip", "DB", "Mail", "N"}
                                   << QStringList{"Name", "Notes"};
            *row("a file") << QStringList{"info", "compl"} << QStringList{"completion-here.svd"};
        }
    }
    void shellsCompleteCommandsOptionsNamesAndFiles()
    {
        QFETCH(QString, shell);
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        // Only its name matters, not its content. The row that completes "compl" expects this file
        // alone, so no other file in the shared folder may begin that way.
        WriteAll(Path("completion-here.svd"), "x");
        if (words.contains("DB"))
            words.replaceInStrings(QRegularExpression("^DB$"), ImportLogins(Path("names.svd")));
        // Single quotes keep spaces and empty words as they are; none of the words has such a
        // quote in it.
        auto quoted = [](QStringList list) {
            for (QString& word : list)
                word = "'" + word + "'";
            return list.join(' ');
        };
        const QString source = QFileInfo(QStringLiteral(STROVA_COMPLETION)).absolutePath();
        QString script;
        // Bash is not asked to complete: the script sets the variables it would set and calls the
        // function itself. The command's name is word 0, so the last of n words has the number n.
        if (shell == "bash")
            script = QStringLiteral("source '%1/strova-cli.bash'\nCOMP_WORDS=(strova-cli %2)\n"
                                    "COMP_CWORD=%3\n_strova_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
                         .arg(source, quoted(words))
                         .arg(words.size());
        else if (shell == "zsh")
            script = QStringLiteral("compadd() { [[ $1 == -- ]] && shift; print -l -- \"$@\" }\n"
                                    "_files() { print -l -- %1*(N) }\n"
                                    "words=(strova-cli %2)\nCURRENT=%3\n"
                                    "source '%4/strova-cli.zsh'\n")
                         .arg(words.last().isEmpty() ? QString() : quoted({words.last()}),
                              quoted(words))
                         .arg(words.size() + 1)
                         .arg(source);
        else
            // As typed: fish completes the word with its quotes.
            script = QStringLiteral("source '%1/strova-cli.fish'\ncomplete -C \"strova-cli %2\"\n")
                         .arg(source, words.join(' '));
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        // The completion scripts run strova-cli by its name, so the folder of the tool under test
        // goes to the front of PATH. The leak check is off because these are runs inside a shell's
        // completion.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        environment.insert("PATH", QFileInfo(QStringLiteral(STROVA_CLI)).absolutePath() + ':' +
                                       environment.value("PATH"));
        process.setProcessEnvironment(environment);
        // Each shell is started without the user's own settings, which might define other
        // completions.
        const QStringList start = shell == "bash"  ? QStringList{"bash", "--norc", "-c"}
                                  : shell == "zsh" ? QStringList{"zsh", "-f", "-c"}
                                                   : QStringList{"fish", "--no-config", "-c"};
        process.start(start[0], start.mid(1) + QStringList{script});
        QVERIFY(process.waitForFinished(20000));
        // Empty lines are dropped: a shell that offers nothing may still print one.
        QStringList got = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // fish adds a description after a tab.
        for (QString& line : got)
            line = line.section('\t', 0, 0);
        // The shells order their offers differently, so both sides are compared sorted.
        got.sort();
        QCOMPARE(got, offered);
    }

    // Every command has a help of its own: its usage, what each of its
    // options does, and an example of it; exit 0.
    void everyCommandHasItsOwnHelp_data()
    {
        QTest::addColumn<QString>("command");
        // The rows come from the tool's own help, so a command added there is tested without being
        // listed here.
        const QByteArray help = Cli({"--help"}).out;
        // 10 is the length of "Commands:\n"; the list begins right behind it and ends at the first
        // empty line.
        const QByteArray commands = help.mid(help.indexOf("Commands:\n") + 10);
        int found = 0;
        for (const QByteArray& line : commands.left(commands.indexOf("\n\n")).split('\n')) {
            // Commands are indented by two spaces. A deeper line continues the description above
            // it and names no command.
            if (line.startsWith("  ") && !line.startsWith("   ")) {
                const QString command = QString::fromUtf8(line.mid(2).split(' ').first());
                QTest::newRow(qPrintable(command)) << command;
                ++found;
            }
        }
        // Guards the parsing above: if the help changed its form, no rows would be made and the
        // test would pass empty. The number has to be raised with each new command.
        QCOMPARE(found, 27);
    }
    void everyCommandHasItsOwnHelp()
    {
        QFETCH(QString, command);
        // The three ways to ask for it have to give a help of the same form.
        for (const QStringList& asked : {QStringList{command, "--help"}, QStringList{command, "-h"},
                                         QStringList{"help", command}}) {
            const TRun run = Cli(asked);
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.startsWith("Usage: strova-cli " + command.toUtf8()),
                     run.out.constData());
            const QList<QByteArray> lines = run.out.split('\n');
            const qsizetype options = lines.indexOf("Options:");
            // indexOf gives -1 for a missing heading, so this also checks that it is there; usage
            // and description stand before it.
            QVERIFY(options > 1);
            // An option, perhaps its value, then what it does.
            static const QRegularExpression described("^  -[-a-z, ]+( [A-Z|a-z=\\[\\]:-]+)?  +\\S");
            // The list of options ends at the first empty line; each line in it has to match, so
            // an option without an explanation fails here.
            for (qsizetype i = options + 1; i < lines.size() && !lines[i].isEmpty(); ++i)
                QVERIFY2(described.match(QString::fromUtf8(lines[i])).hasMatch(),
                         lines[i].constData());
            // Searched in the whole text, but it has to come after the options.
            const qsizetype example = lines.indexOf("Example:");
            QVERIFY(example > options);
            // value() gives an empty line when the heading is the last one, where operator[] would
            // be out of range.
            QVERIFY2(lines.value(example + 1).startsWith("  strova-cli " + command.toUtf8() + ' '),
                     lines.value(example + 1).constData());
        }
    }

    // A usage error says what is wrong in one line and where to read more;
    // options take --name=value, and -- ends them.
    void usageErrorsAndOptionForms_data()
    {
        // Output and errors are compared whole, so a row with exit code 0 also states that nothing
        // is said on the error output.
        QTest::addColumn<QStringList>("args"); // DB stands for a database
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // The second line of an error leads to the help of the command in question, or to the
        // general help when the command itself is unknown.
        QTest::newRow("too few arguments")
            << QStringList{"ls"} << 1 << QByteArray()
            << QByteArray("strova-cli: wrong number of arguments\nTry 'strova-cli ls --help'.\n");
        QTest::newRow("unknown option")
            << QStringList{"show", "DB", "Mail", "--colour"} << 1 << QByteArray()
            << QByteArray("strova-cli: unknown option --colour\nTry 'strova-cli show --help'.\n");
        QTest::newRow("unknown command")
            << QStringList{"list", "DB"} << 1 << QByteArray()
            << QByteArray("strova-cli: unknown command list\nTry 'strova-cli --help'.\n");
        QTest::newRow("a flag given a value")
            << QStringList{"ls", "DB", "--keys=yes"} << 1 << QByteArray()
            << QByteArray("strova-cli: --keys takes no value\nTry 'strova-cli ls --help'.\n");
        // The value is joined to the option by '='; a flag that takes no value refuses the same
        // form in the row above.
        QTest::newRow("--name=value")
            << QStringList{"show", "DB", "Mail", "--field=Password", "--show-secrets"} << 0
            << QByteArray("Tr0ub4dor&3\n") << QByteArray();
        // Behind "--" a word that begins with a dash is a name. The next row shows the same word
        // taken as an option without it.
        QTest::newRow("-- ends the options")
            << QStringList{"show", "DB", "--field", "Name", "--", "-dash"} << 0
            << QByteArray("-dash\n") << QByteArray();
        QTest::newRow("a dash name without --")
            << QStringList{"show", "DB", "-dash"} << 1 << QByteArray()
            << QByteArray("strova-cli: unknown option -dash\nTry 'strova-cli show --help'.\n");
        QTest::newRow("-V") << QStringList{"-V"} << 0
                            << QByteArray("strova-cli " STROVA_VERSION_TEXT "\n") << QByteArray();
    }
    void usageErrorsAndOptionForms()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const QString db = ImportLogins(Path("forms.svd"));
        // Adds the item two of the rows ask for, to the three that the new database has in this
        // group. Here the dash is no trouble, as the name is part of the value of --set.
        if (Cli({"ls", db, "Web sites"}).out.count('\n') == 3)
            QCOMPARE(Cli({"add", db, "Web sites", "--set", "Name=-dash"}).code, 0);
        args.replaceInStrings(QRegularExpression("^DB$"), db);
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
    }

    void manualPageIsTheHelpText()
    {
        const QByteArray manual = ReadAll(STROVA_MANUAL);
        // The first line says that the page is generated, so a change to it belongs into the help
        // text it is made from.
        QVERIFY(manual.startsWith(".\\\" DO NOT MODIFY THIS FILE!"));
        QVERIFY(manual.contains(".TH STROVA-CLI \"1\""));
        // Every command the help names is in the manual, and the exit codes.
        const TRun help = Cli({"help"});
        QCOMPARE(help.code, 0);
        int commands = 0;
        // The list of commands is taken from the help in the same way as for the rows of
        // everyCommandHasItsOwnHelp, and has to have the same 27 entries.
        const QByteArray section = help.out.mid(help.out.indexOf("Commands:\n"));
        for (const QByteArray& line : section.left(section.indexOf("\n\n")).split('\n')) {
            if (line.startsWith("  ") && !line.startsWith("   ")) {
                const QByteArray command = line.mid(2).split(' ').first();
                // roff writes a dash as \-.
                QVERIFY2(manual.contains(QByteArray(command).replace("-", "\\-")),
                         command.constData());
                ++commands;
            }
        }
        QCOMPARE(commands, 27);
        QVERIFY(manual.contains("wrong password"));
        // What each option does, what it reads from the environment, and
        // a page of the window program's that it points to.
        QVERIFY(manual.contains("N words of the EFF large word list"));
        QVERIFY(manual.contains("replaces what is there already"));
        QVERIFY(manual.contains(".SH ENVIRONMENT") && manual.contains("XDG_DATA_HOME"));
        QVERIFY(manual.contains(".BR strova (1)"));
        const QByteArray window = ReadAll(STROVA_WINDOW_MANUAL);
        QVERIFY(window.contains(".TH STROVA \"1\""));
        QVERIFY(window.contains("\\-\\-autopaste") && window.contains(".BR strova-cli (1)"));
        // The version is compared with the one the build gives, line break included.
        QCOMPARE(Cli({"--version"}).out, QByteArray("strova-cli " STROVA_VERSION_TEXT "\n"));
    }

    void passwordFilesKeepALeadingByteOrderMark()
    {
        // The mark is part of the password. The file without it is a wrong password, which it
        // would not be if either side dropped the mark.
        const QString db = Path("marked-password.svd");
        const QString marked = PasswordFile("\xEF\xBB\xBF"
                                            "secret");
        QCOMPARE(Cli({"create", db, "--title", "T", "--password-file", marked}).code, 0);
        QCOMPARE(Cli({"export", db, "--password-file", PasswordFile("secret")}).code, 2);
        QCOMPARE(Cli({"export", db, "--password-file", marked}).code, 0);
        // The same file as old and new password goes through both places where a password file is
        // read.
        QCOMPARE(Cli({"passwd", db, "--password-file", marked, "--new-password-file", marked}).code,
                 0);
        QCOMPARE(Cli({"export", db, "--password-file", marked}).code, 0);
    }

    void generateMakesPasswordsOnTheirLines()
    {
        // Without capitals and with all ten digits excluded only a to z are left, which makes the
        // check of each character simple.
        TRun run = Cli({"generate", "--count", "5", "--length", "12", "--no-upper", "--exclude",
                        "0123456789"});
        QCOMPARE(run.code, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        // trimmed() takes off the last line break, so five passwords give five pieces.
        QCOMPARE(lines.size(), 5);
        for (const QByteArray& line : lines) {
            QCOMPARE(line.size(), 12);
            for (char c : line)
                QVERIFY2(c >= 'a' && c <= 'z', line.constData());
        }
        run = Cli({"generate", "--template", "AAA09-AAA09-AAA09"});
        QCOMPARE(run.code, 0);
        // The template's three blocks of five and two dashes make 17 characters; the count says
        // that no position was dropped or doubled.
        QCOMPARE(run.out.trimmed().size(), 17);
        run = Cli({"generate", "--words", "--count", "3"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed().split('\n').size(), 3);
    }

    void generateRefusesImpossibleRequestsAtOnce_data()
    {
        // `setting` is the option the message has to name, so that the user knows what to change.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("setting");
        // The template has a dash at a fixed place, and the same dash is excluded, so no password
        // can fit both.
        QTest::newRow("template position excluded")
            << QStringList{"--template", "AB-C", "--exclude", "-"} << QByteArray("--template");
        // Without letters the digits are left, and all of them but the 9 are excluded: a password
        // of one repeated character is refused.
        QTest::newRow("one character left")
            << QStringList{"--no-upper", "--no-lower", "--exclude", "012345678"}
            << QByteArray("--length");
        // The template "9" is one digit, so there are ten different passwords and the eleventh
        // cannot exist.
        QTest::newRow("too many") << QStringList{"--template", "9", "--count", "11"}
                                  << QByteArray("--count");
        QTest::newRow("length out of range")
            << QStringList{"--length", "3"} << QByteArray("--length");
    }
    void generateRefusesImpossibleRequestsAtOnce()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, setting);
        // The limits have to be worked out beforehand. A generator that just kept trying for an
        // eleventh password would not end, and Cli would give it up only after 30 seconds.
        QElapsedTimer clock;
        clock.start();
        const TRun run = Cli(QStringList{"generate"} + args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(setting), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QVERIFY(clock.elapsed() < 20000);
    }

    // The symbols class and passphrases: what each option makes, line by line.
    void generateSymbolsAndPassphrases_data()
    {
        // A row checks either the characters or the words: empty `characters` and a `words` of 0
        // each turn their check off.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("characters"); // each line's only characters, when given
        QTest::addColumn<int>("words");          // a passphrase's words, when one
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("capitals");
        // The 32 punctuation marks of ASCII.
        const QString punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        QTest::newRow("symbols only")
            << QStringList{"--symbols", "--no-upper", "--no-lower", "--no-digits",
                           "--length",  "24",         "--count",    "40"}
            << 40 << punctuation << 0 << "" << false;
        // The first 15 marks are excluded, which leaves the 17 from the colon on.
        QTest::newRow("symbols less the excluded")
            << QStringList{"--symbols", "--no-upper",       "--no-lower", "--no-digits",
                           "--exclude", "!\"#$%&'()*+,-./", "--count",    "40"}
            << 40 << ":;<=>?@[\\]^_`{|}~" << 0 << "" << false;
        QTest::newRow("six words")
            << QStringList{"--passphrase", "6", "--count", "20"} << 20 << "" << 6 << " " << false;
        QTest::newRow("four words, plus, capitals")
            << QStringList{"--passphrase", "4", "--separator", "+", "--capitals"} << 1 << "" << 4
            << "+" << true;
    }
    void generateSymbolsAndPassphrases()
    {
        QFETCH(QStringList, args);
        QFETCH(int, lines);
        QFETCH(QString, characters);
        QFETCH(int, words);
        QFETCH(QString, separator);
        QFETCH(bool, capitals);
        // The words are checked against the list itself and not just for their number.
        const QStringList listed = WordsOfTheList(QStringLiteral(STROVA_WORD_LIST));
        const QSet<QString> known(listed.begin(), listed.end());
        // A set drops repeated entries, so the size also says that the 7,776 words, one for each
        // throw of five dice, all differ.
        QCOMPARE(known.size(), 7776);
        const TRun run = Cli(QStringList{"generate"} + args);
        QCOMPARE(run.code, 0);
        const QStringList made = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
        // The number of lines asked for with --count, or one without it.
        QCOMPARE(made.size(), lines);
        for (const QString& line : made) {
            for (QChar c : line)
                QVERIFY2(characters.isEmpty() || characters.contains(c), qPrintable(line));
            if (words == 0)
                continue;
            // The line has to split into exactly the number of words asked for, with no separator
            // at either end.
            const QStringList parts = line.split(separator);
            QCOMPARE(parts.size(), words);
            for (const QString& part : parts) {
                // Compared in small letters, as --capitals changes only how a word is written; the
                // line below tells whether its first letter is a capital.
                QVERIFY2(known.contains(part.toLower()), qPrintable(part));
                QCOMPARE(part[0].isUpper(), capitals);
            }
        }
    }

    void generatePassphraseRefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        // 0 and 65 lie just outside the range of words that is accepted.
        QTest::newRow("no words") << QStringList{"--passphrase", "0"} << QByteArray("--passphrase");
        QTest::newRow("too many words")
            << QStringList{"--passphrase", "65"} << QByteArray("--passphrase");
        QTest::newRow("with a length")
            << QStringList{"--passphrase", "5", "--length", "12"} << QByteArray("--passphrase");
        QTest::newRow("with symbols")
            << QStringList{"--passphrase", "5", "--symbols"} << QByteArray("--passphrase");
        // A separator without a passphrase would have no effect, so it is refused rather than
        // ignored.
        QTest::newRow("a separator alone")
            << QStringList{"--separator", "-"} << QByteArray("--separator");
        // The letters and digits are switched off and all symbols are excluded, so no character is
        // left for a password of any length.
        QTest::newRow("symbols all excluded")
            << QStringList{"--symbols",   "--no-upper", "--no-lower",
                           "--no-digits", "--exclude",  "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"}
            << QByteArray("--length");
    }
    void generatePassphraseRefusesWhatDoesNotFit()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const TRun run = Cli(QStringList{"generate"} + args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    // Passwords made of dictionary words are all different too (letter case
    // aside, as the others), and a count the words cannot reach is refused.
    void generateWordsAreAllDifferent()
    {
        const TRun run = Cli({"generate", "--words", "--count", "1000"});
        QCOMPARE(run.code, 0);
        // In small letters, because two passwords that differ only in case count as the same.
        const QList<QByteArray> lines = run.out.toLower().split('\n');
        QCOMPARE(lines.size(), 1001); // and the last line break
        // The set leaves out the empty piece behind the last line break and has to keep all of the
        // 1,000.
        QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end() - 1).size(), 1000);

        // A tool beside a dictionary of the one word "ab": a becomes i, e,
        // a, u or y, so five passwords differ.
        QDir().mkpath(Path("one-word"));
        // The tool is copied because it takes the dictionary that lies beside it. The copy keeps
        // the permissions and can be run.
        const QString tool = Path("one-word/strova-cli");
        // QFile::copy does not replace a file, so one from an earlier run has to go first.
        QFile::remove(tool);
        QVERIFY(QFile::copy(STROVA_CLI, tool));
        const QByteArray list = "ab\r\n";
        // The dictionary ends with the size of its unpacked text as eight bytes, lowest first,
        // whatever the order on this machine.
        const qint64 length = qToLittleEndian<qint64>(list.size());
        const QByteArray size(reinterpret_cast<const char*>(&length), 8);
        // Builds a dictionary file by hand: a name, a gap of 114 zero bytes, the packed text and
        // its size. qCompress puts a length of four bytes before the packed data, which the format
        // does not have and mid(4) cuts off.
        WriteAll(Path("one-word/strova.dic"),
                 "svdic" + QByteArray(114, '\0') + qCompress(list, 9).mid(4) + size);
        QProcess five;
        five.start(tool, {"generate", "--words", "--count", "5"});
        QVERIFY(five.waitForFinished(30000));
        QCOMPARE(five.exitCode(), 0);
        // The order is random, so the five are sorted before the comparison; asking for all that
        // exist makes the result certain.
        QList<QByteArray> made = five.readAllStandardOutput().toLower().split('\n');
        made.removeAll(QByteArray());
        std::sort(made.begin(), made.end());
        QCOMPARE(made, (QList<QByteArray>{"ab", "eb", "ib", "ub", "yb"}));
        // One more than the words can give: the tool has to count five beforehand and say so,
        // without printing the five.
        QProcess six;
        six.start(tool, {"generate", "--words", "--count", "6"});
        QVERIFY(six.waitForFinished(30000));
        QCOMPARE(six.exitCode(), 1);
        QVERIFY(six.readAllStandardOutput().isEmpty());
        QVERIFY(six.readAllStandardError().contains("--count: these settings make only 5 different"));
    }

    void attachListAndRestoreKeepEveryByte()
    {
        const QString db = SampleWithFiles("files.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString key = "250101120000.4";
        // Three MiB and five bytes, so the last piece is a short one whatever size the file is cut
        // into. The formula gives the same bytes in each run and no simple repetition.
        QByteArray binary;
        for (int i = 0; i < 3 * 1024 * 1024 + 5; ++i)
            binary += char((quint32(i) * 7919u) >> 3);
        QDir().mkpath(Path("src"));
        WriteAll(Path("src/scan.bin"), binary);
        WriteAll(Path("src/empty"), {});

        // Two files in one command, one of them empty: having no content must not mean being left
        // out.
        TRun run = Cli(
            {"attach", db, key, Path("src/scan.bin"), Path("src/empty"), "--password-file", pw});
        QCOMPARE(run.code, 0);
        // In Qt's digits 0x0077 covers the group and the others: neither has any right to the
        // stored file.
        QCOMPARE(QFileInfo(ItemFolder(key) + "scan.bin").permissions() & 0x0077, 0);
        // The first 64 bytes of the source cannot be found in the stored file, which is packed and
        // encrypted.
        QVERIFY(!ReadAll(ItemFolder(key) + "scan.bin").contains(binary.left(64)));
        // The folder a file came from is noted in files.ini in the data folder.
        QVERIFY(
            ReadAll(m_dir.filePath("data/Strova Files/files.ini")).contains(Path("src/").toUtf8()));

        run = Cli({"attachments", db, key, "--password-file", pw});
        QCOMPARE(run.code, 0);
        // Sorted by name, not in the order in which they were attached.
        QCOMPARE(run.out, QByteArray("empty\nscan.bin\n"));
        // The other item has no files; that is an empty list and no error.
        QCOMPARE(Cli({"attachments", db, "250101120001.4", "--password-file", pw}).out,
                 QByteArray());

        QCOMPARE(Cli({"restore", db, key, "scan.bin", Path("out.bin"), "--password-file", pw}).code,
                 0);
        QCOMPARE(ReadAll(Path("out.bin")), binary);
        QCOMPARE(Cli({"restore", db, key, "empty", Path("out.empty"), "--password-file", pw}).code,
                 0);
        // The file has to exist with a size of 0. ReadAll alone would give the same for a file
        // that was never made.
        QVERIFY(QFileInfo(Path("out.empty")).isFile());
        QCOMPARE(QFileInfo(Path("out.empty")).size(), 0);

        // An existing target is replaced only when asked.
        WriteAll(Path("mine.txt"), "keep me");
        run = Cli({"restore", db, key, "scan.bin", Path("mine.txt"), "--password-file", pw});
        QCOMPARE(run.code, 4);
        // The refused restore has not even shortened the file that is there.
        QCOMPARE(ReadAll(Path("mine.txt")), QByteArray("keep me"));
        QCOMPARE(Cli({"restore", db, key, "scan.bin", Path("mine.txt"), "--password-file", pw,
                      "--force"})
                     .code,
                 0);
        QCOMPARE(ReadAll(Path("mine.txt")), binary);

        // A link planted there, leading nowhere, is no way to write elsewhere.
        QVERIFY(QFile::link(Path("elsewhere.txt"), Path("planted.txt")));
        run = Cli({"restore", db, key, "scan.bin", Path("planted.txt"), "--password-file", pw});
        QCOMPARE(run.code, 4);
        QCOMPARE(Cli({"restore", db, key, "scan.bin", Path("planted.txt"), "--password-file", pw,
                      "--force"})
                     .code,
                 0);
        // With --force the restored file takes the place of the link; nothing appears where the
        // link led.
        QVERIFY(!QFileInfo(Path("planted.txt")).isSymLink());
        QVERIFY(!QFileInfo::exists(Path("elsewhere.txt")));
        QCOMPARE(ReadAll(Path("planted.txt")), binary);

        // A new database password carries the files with it.
        QCOMPARE(Cli({"passwd", db, "--password-file", pw, "--new-password-file",
                      PasswordFile("new pw")})
                     .code,
                 0);
        // The stored file was encrypted again by passwd, so the new password alone opens it.
        run = Cli({"restore", db, key, "scan.bin", Path("after.bin"), "--password-file",
                   PasswordFile("new pw")});
        QCOMPARE(run.code, 0);
        QCOMPARE(ReadAll(Path("after.bin")), binary);
    }

    // attach, attachments and restore take an item as every other command
    // does, by its key or its name; show names its files.
    void filesAreReachedByTheItemsName()
    {
        // A data folder of its own: other tests attach to the same keys.
        QTemporaryDir data;
        // The variable is changed for this test only. The guard puts it back at the end of the
        // scope, also when a failed check leaves the function early.
        const QByteArray shared = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", shared); });
        const QString db = SampleWithFiles("named-files.svd", "pw");
        const QString pw = PasswordFile("pw");
        // An item is called by the value of its first field, which for this group is the card
        // number.
        const QString name = "4111 1111 1111 1111";
        WriteAll(Path("receipt.txt"), "paid");
        QCOMPARE(Cli({"attach", db, name, Path("receipt.txt"), "--password-file", pw}).code, 0);
        // Whatever the item is called on the command line, its files lie in the folder named by
        // its key.
        QCOMPARE(FilesIn(data.filePath("Strova Files/250101120000.4")), QStringList{"receipt.txt"});
        TRun run = Cli({"attachments", db, name, "--password-file", pw});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QByteArray("receipt.txt\n"));
        // A '-' as the target writes the file to standard output, without a line break added to
        // its content.
        QCOMPARE(Cli({"restore", db, name, "receipt.txt", "-", "--password-file", pw}).out,
                 QByteArray("paid"));
        run = Cli({"show", db, name, "--password-file", pw});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.endsWith("Attached files:\n  receipt.txt\n"), run.out.constData());
        run = Cli({"show", db, "5500 0000 0000 0004", "--password-file", pw});
        // An item without files has no heading for them either.
        QVERIFY2(!run.out.contains("Attached"), run.out.constData());
        run = Cli({"attachments", db, "no such card", "--password-file", pw});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains("no item 'no such card'"), run.err.constData());
    }

    // show (and clip) hide the fields the window's Options call secret,
    // in every form the settings file holds them; a FIFO there is skipped.
    void secretWordsAreTheWindows_data()
    {
        // `setting` is a line for the settings file, or the word FIFO for a named pipe in the
        // file's place.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArray>("shown");
        // The list of words replaces the usual one and does not add to it: with Notes alone in it,
        // the password is shown.
        const QByteArray hiddenNotes("Name: Mail\nPassword: Tr0ub4dor&3\nNotes: PROTECTED\n"
                                     "Since: 2026-03-19\n");
        QTest::newRow("one word") << QByteArray("SecretFields=Notes\n") << hiddenNotes;
        QTest::newRow("quoted list")
            << QByteArray("SecretFields=\"Notes, Colour\"\n") << hiddenNotes;
        // As a user writes it by hand: QSettings reads it as a list.
        QTest::newRow("list without quotes")
            << QByteArray("SecretFields=Password, Notes\n")
            << QByteArray("Name: Mail\nPassword: PROTECTED\nNotes: PROTECTED\n"
                          "Since: 2026-03-19\n");
        QTest::newRow("a FIFO, not a file")
            << QByteArray("FIFO")
            << QByteArray("Name: Mail\nPassword: PROTECTED\nNotes: first line\n"
                          "  second\\x09line\nSince: 2026-03-19\n");
    }
    void secretWordsAreTheWindows()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, shown);
        QTemporaryDir data; // a data folder of its own: other tests keep settings there
        const QByteArray shared = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", shared); });
        const QString db = ImportLogins(Path("words.svd"));
        const QString ini = data.filePath("Strova Files/strova.ini");
        // The folder is new and empty, so it is made before the settings go into it.
        QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
        // Nobody writes to the pipe, so a tool that opened it for reading in the ordinary way
        // would wait until Cli gives it up. Skipped, it leaves the usual secret words, which hide
        // Password and not Notes.
        if (setting == "FIFO")
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
        else
            WriteAll(ini, "[SecSettings]\n" + setting);
        const TRun run = Cli({"show", db, "Mail"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, shown);
    }

    // restore writes no file Strova keeps or uses: the database (held by
    // the window or not), nor what is kept in the data folder.
    void restoreNeverWritesOverWhatStrovaKeeps()
    {
        // Own data folder, as the files attached here are to be the only ones.
        QTemporaryDir data;
        const QByteArray shared = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", shared); });
        const QString db = ImportLogins(Path("kept-by-strova.svd"));
        WriteAll(Path("scan.txt"), "scanned");
        QCOMPARE(Cli({"attach", db, "Mail", Path("scan.txt")}).code, 0);
        const QString stored = data.filePath("Strova Files/260101090000.1/scan.txt");
        const QByteArray before = ReadAll(db), packed = ReadAll(stored);
        // The database itself, the stored attachment and a new name in the data folder reached by
        // way of "..". The last one shows that the place is judged by where the path leads and not
        // by how it is spelt.
        for (const QString& out : {db, stored, data.filePath("Strova Files/260101090000.1/../x")}) {
            // The third target is made first, so that all three are existing files which --force
            // would otherwise replace.
            if (!QFile::exists(out))
                WriteAll(out, "mine");
            const TRun run = Cli({"restore", db, "Mail", "scan.txt", out, "--force"});
            QCOMPARE(run.code, 4);
            QVERIFY2(run.err.contains("is a file Strova keeps or uses"), run.err.constData());
        }
        QProcess holder;
        // The same once more while another process has the database open, where the tool cannot
        // count on opening it for itself.
        holder.start(QStringLiteral(STROVA_HELPER), {"hold", db});
        QVERIFY(holder.waitForReadyRead(20000));
        const TRun held = Cli({"restore", db, "Mail", "scan.txt", db, "--force"});
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(held.code, 4);
        QCOMPARE(ReadAll(db), before);
        // The stored file is compared too: after a partial write the attachment could not be
        // restored again.
        QCOMPARE(ReadAll(stored), packed);
        // Anywhere else it is written.
        QCOMPARE(Cli({"restore", db, "Mail", "scan.txt", Path("scan-back.txt")}).code, 0);
        QCOMPARE(ReadAll(Path("scan-back.txt")), QByteArray("scanned"));
    }

    void attachRefusesBeforeTouchingAnything_data()
    {
        // The sources are names below the folder "in"; held.txt is attached before the command is
        // tried.
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown key") << QStringList{"new.txt"} << "999" << false << 3;
        // The first source is fine and the second is missing. The command has to look at all of
        // them before it stores the first.
        QTest::newRow("missing source")
            << QStringList{"new.txt", "none.txt"} << "250101120000.4" << false << 4;
        QTest::newRow("name attached already")
            << QStringList{"new.txt", "held.txt"} << "250101120000.4" << false << 4;
        // Two files of one name from different folders: an item's folder is flat, so the second
        // would replace the first.
        QTest::newRow("same name twice")
            << QStringList{"new.txt", "other/new.txt"} << "250101120000.4" << false << 4;
        // --force allows replacing files that are attached already, but it does not make a source
        // that is not there.
        QTest::newRow("missing source, forced")
            << QStringList{"new.txt", "none.txt"} << "250101120000.4" << true << 4;
    }
    void attachRefusesBeforeTouchingAnything()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, key);
        QFETCH(bool, force);
        QFETCH(int, code);
        const QString db = SampleWithFiles("refuse.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString folder = ItemFolder("250101120000.4");
        // The folder goes by the item's key, so files of other tests may be in it; the comparison
        // below needs it to hold one file only.
        QDir(folder).removeRecursively();
        QDir().mkpath(Path("in/other"));
        WriteAll(Path("in/held.txt"), "first");
        WriteAll(Path("in/new.txt"), "new");
        WriteAll(Path("in/other/new.txt"), "other");
        QCOMPARE(
            Cli({"attach", db, "250101120000.4", Path("in/held.txt"), "--password-file", pw}).code,
            0);
        const QByteArray held = ReadAll(folder + "held.txt");

        QStringList args{"attach", db, key};
        for (const QString& source : sources)
            args << Path("in/" + source);
        args << "--password-file" << pw;
        if (force)
            args << "--force";
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        QVERIFY(!run.err.isEmpty());
        // new.txt comes first in each row and is still not there, so nothing was stored before the
        // refusal.
        QCOMPARE(FilesIn(folder), QStringList{"held.txt"});
        QCOMPARE(ReadAll(folder + "held.txt"), held);
    }

    void keysAndNamesNeverLeaveTheItemsFolder()
    {
        // A crafted database whose key would name the data folder's parent.
        QByteArray json = kSample;
        // With ".." as the key the item's folder would be the one above, so that its files would
        // land in "data".
        json.replace("250101120001.4", "..");
        WriteAll(Path("crafted.json"), json);
        const QString db = Path("crafted.svd");
        QCOMPARE(Cli({"import", "--no-password", Path("crafted.json"), db}).code, 0);
        WriteAll(Path("loot.txt"), "x");
        TRun run = Cli({"attach", db, "..", Path("loot.txt")});
        QCOMPARE(run.code, 3);
        // Where the file would have gone if the key had been used as a folder's name unchecked.
        QVERIFY(!QFile::exists(m_dir.filePath("data/loot.txt")));
        QCOMPARE(Cli({"attachments", db, ".."}).code, 3);

        const QString plain = SampleWithFiles("names.svd", QByteArray());
        // The name of a stored file has to be a plain one. A path is a usage error, whether or not
        // there is a file at its end.
        run = Cli({"restore", plain, "250101120000.4", "../files.ini", Path("ini.out")});
        QCOMPARE(run.code, 1);
        QVERIFY(!QFile::exists(Path("ini.out")));
        // A plain name that does not exist gets 4 instead, and no empty target is made in either
        // case.
        run = Cli({"restore", plain, "250101120000.4", "nothing.txt", Path("nothing.out")});
        QCOMPARE(run.code, 4);
        QVERIFY(!QFile::exists(Path("nothing.out")));
    }

    void restoreAsksForAFilesOwnPassword_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<int>("code");
        QTest::newRow("the file's password") << QByteArray("one") << 0;
        QTest::newRow("a wrong one") << QByteArray("three") << 2;
        QTest::newRow("none, and no terminal") << QByteArray("<none>") << 1;
    }
    void restoreAsksForAFilesOwnPassword()
    {
        QFETCH(QByteArray, given);
        QFETCH(int, code);
        // Attached under "one"; the database is then replaced by one under "two"
        // holding the same item, as a restored backup would.
        const QString db = SampleWithFiles("other.svd", "one");
        const QString key = "250101120001.4";
        // Other tests attach files to this key as well, so the folder is cleared first.
        QDir(ItemFolder(key)).removeRecursively();
        WriteAll(Path("letter.txt"), "Dear bank,");
        QCOMPARE(
            Cli({"attach", db, key, Path("letter.txt"), "--password-file", PasswordFile("one")})
                .code,
            0);
        // --force puts a new database under the same name. The stored file is not touched by it
        // and keeps the password "one".
        SampleWithFiles("other.svd", "two");

        QStringList args{"restore",
                         db,
                         key,
                         "letter.txt",
                         Path("letter.out"),
                         "--force",
                         "--password-file",
                         PasswordFile("two")};
        // The file's own password comes from an option of its own, as --password-file already
        // gives the one of the database.
        if (given != "<none>")
            args << "--file-password-file" << PasswordFile(given);
        // With content in the target before the run, a failed restore has something to destroy.
        WriteAll(Path("letter.out"), "before");
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        // The letter is there only with its own password; otherwise the target is as it was, in
        // spite of --force.
        QCOMPARE(ReadAll(Path("letter.out")),
                 code == 0 ? QByteArray("Dear bank,") : QByteArray("before"));
        QVERIFY(!run.err.contains(given));
    }

    // restore writes regular files only: a device, a FIFO or a folder at
    // OUT (also at the end of the user's own link) stays what it is, even
    // for root with --force; '-' writes to standard output.
    void restoreWritesOnlyRegularFiles_data()
    {
        // FIFO, FOLDER and LINK stand for paths in the shared folder, which the test makes and
        // puts in.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("a device") << "/dev/full" << QByteArray("is a device");
        QTest::newRow("a FIFO") << "FIFO" << QByteArray("is a FIFO");
        QTest::newRow("a folder") << "FOLDER" << QByteArray("is a folder");
        QTest::newRow("the user's link to a device") << "LINK" << QByteArray("is a device");
        QTest::newRow("standard output") << "-" << QByteArray();
    }
    void restoreWritesOnlyRegularFiles()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, said);
        const QString db = SampleWithFiles("targets.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString key = "250101120000.4";
        // Cleared because an attached letter.txt of an earlier row would stop the attach below.
        QDir(ItemFolder(key)).removeRecursively();
        WriteAll(Path("letter.txt"), "the letter");
        QCOMPARE(Cli({"attach", db, key, Path("letter.txt"), "--password-file", pw}).code, 0);
        const QString fifo = Path("restore.fifo");
        const QString folder = Path("restore.folder");
        const QString link = Path("restore.link");
        // The rows share these names, and neither the pipe nor the link can be made over an old
        // one.
        QFile::remove(fifo);
        QFile::remove(link);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QDir().mkpath(folder);
        // The link leads to a device that swallows what is written, so that a tool which followed
        // it would seem to succeed.
        QVERIFY(QFile::link("/dev/null", link));
        target.replace("FIFO", fifo).replace("FOLDER", folder).replace("LINK", link);
        struct stat before
        {};
        // Remembers what is at the target. For the link this is the device behind it, as that is
        // what must not change; for '-' there must be no file of that name, or the check for one
        // afterwards would mean nothing.
        QCOMPARE(::lstat(QFile::encodeName(target == link ? "/dev/null" : target).constData(), &before),
                 target == "-" ? -1 : 0);

        const TRun run = Cli({"restore", db, key, "letter.txt", target, "--force", "--password-file", pw});
        // Writing to standard output is no failure, so this row has checks of its own and ends
        // here. No file called "-" may appear.
        if (target == "-") {
            QCOMPARE(run.code, 0);
            QCOMPARE(run.out, QByteArray("the letter"));
            QVERIFY(!QFileInfo::exists("-"));
            return;
        }
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(said), run.err.constData());
        struct stat after
        {};
        QCOMPARE(::lstat(QFile::encodeName(target == link ? "/dev/null" : target).constData(), &after), 0);
        // The same kind of file and the same inode: it was neither written as a plain file nor
        // removed and made anew. Run as root, the permissions alone would not have prevented that.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    void damagedFileLeavesTheTargetAlone()
    {
        const QString db = SampleWithFiles("damaged.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString key = "250101120000.4";
        // Some 200,000 characters of text, so that half of the stored file is still enough to
        // begin unpacking before the end is missed.
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        WriteAll(Path("long.txt"), text);
        QCOMPARE(Cli({"attach", db, key, Path("long.txt"), "--password-file", pw, "--force"}).code,
                 0);
        QFile attached(ItemFolder(key) + "long.txt");
        QVERIFY(attached.open(QIODevice::ReadWrite));
        // Cuts the stored file in half, as a disk failure or a sync that was broken off might.
        QVERIFY(attached.resize(attached.size() / 2));
        attached.close();

        WriteAll(Path("long.out"), "mine");
        const TRun run = Cli(
            {"restore", db, key, "long.txt", Path("long.out"), "--password-file", pw, "--force"});
        QCOMPARE(run.code, 3);
        QVERIFY(run.err.contains("damaged"));
        // The damage is noticed only on the way, when part of the content has been unpacked
        // already. It must not have gone into the target, nor may a file beginning with its name
        // lie beside it.
        QCOMPARE(ReadAll(Path("long.out")), QByteArray("mine"));
        QCOMPARE(QDir(m_dir.path()).entryList({"long.out*"}, QDir::Files | QDir::Hidden),
                 QStringList{"long.out"});
    }

    // A name that is no UTF-8 would read as a look-alike with U+FFFD in it:
    // refused before any file is touched.
    void argumentsThatAreNoUtf8AreRefused_data()
    {
        // The four commands bring the odd byte in at different places: as a source, as a target,
        // as the database and as the value of an option.
        QTest::addColumn<QString>("command");
        QTest::newRow("attach a file") << "attach";
        QTest::newRow("restore into a file") << "restore";
        QTest::newRow("open a database") << "info";
        QTest::newRow("title") << "create";
    }
    void argumentsThatAreNoUtf8AreRefused()
    {
        QFETCH(QString, command);
        const QString db = SampleWithFiles("utf8.svd", QByteArray());
        const QString key = "250101120000.4";
        QDir(ItemFolder(key)).removeRecursively();
        WriteAll(Path("kept.txt"), "kept");
        QCOMPARE(Cli({"attach", db, key, Path("kept.txt")}).code, 0);
        // The look-alikes a mended name would reach.
        WriteAll(Path("look\uFFFD.txt"), "look-alike");
        // A database and a text file lie ready under the names that a replaced byte would give. A
        // tool that mended its arguments would find them and go on with the wrong file.
        QFile::remove(Path("look\uFFFD.svd"));
        QVERIFY(QFile::copy(db, Path("look\uFFFD.svd")));
        // A QString cannot carry a byte that is no UTF-8. The escape goes through as text, and the
        // shell of kOctalEscapes turns \0377 into the byte 0xFF just before it starts the tool.
        const QString odd = "\\0377";
        QStringList args;
        if (command == "attach")
            args = {"attach", db, key, Path("look" + odd + ".txt")};
        else if (command == "restore")
            args = {"restore", db, key, "kept.txt", Path("out" + odd + ".txt")};
        else if (command == "info")
            args = {"info", Path("look" + odd + ".svd")};
        else
            args = {"create", "--no-password", Path("new.svd"), "--title", "caf\\0351"};
        // The listing is taken after the setup, so that any difference afterwards is the refused
        // command's doing.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        const TRun run = Cli(args, {}, kOctalEscapes);
        QCOMPARE(run.code, 1);
        // The message shows the odd byte as an escape beginning with \x instead of printing it.
        QVERIFY2(run.err.contains("is not UTF-8") && run.err.contains("\\x"), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(FilesIn(ItemFolder(key)), QStringList{"kept.txt"});
        // The same command with a name that is UTF-8 goes through the escapes.
        QCOMPARE(Cli({"attach", db, key, Path("look\uFFFD.txt")}, {}, kOctalEscapes).code, 0);
    }

    // A full disk or a file size limit cuts a write short: the system's
    // reason is given, and what was there stays.
    void cutShortWritesSayWhy_data()
    {
        // `reason` is the error number; its text in the message shows that the tool passes on what
        // the system said instead of a guess.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("smallDisk");
        QTest::addColumn<int>("reason");
        QTest::newRow("attach, file size limit") << "attach" << false << EFBIG;
        QTest::newRow("attach, full disk") << "attach" << true << ENOSPC;
        QTest::newRow("restore, file size limit") << "restore" << false << EFBIG;
        QTest::newRow("restore, full disk") << "restore" << true << ENOSPC;
        // passwd writes each attached file anew under the new password, and that is the write that
        // is cut short here.
        QTest::newRow("passwd re-keying, file size limit") << "passwd" << false << EFBIG;
    }
    void cutShortWritesSayWhy()
    {
        QFETCH(QString, command);
        QFETCH(bool, smallDisk);
        QFETCH(int, reason);
        const QString db = SampleWithFiles("limit.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString key = "250101120000.4";
        QDir(ItemFolder(key)).removeRecursively();
        // The folder has to be there to mount the small disk on it.
        QVERIFY(QDir().mkpath(ItemFolder(key)));
        // One MiB that cannot be packed, so the stored file is larger than 64 KiB in any case.
        // Text might shrink below the limit and the write would succeed.
        const QByteArray noise = Noise(1 << 20);
        WriteAll(Path("noise.bin"), noise);
        // For restore and passwd the file is stored beforehand, without a limit. For attach the
        // folder stays empty, so `attached` is empty as well.
        if (command != "attach")
            QCOMPARE(Cli({"attach", db, key, Path("noise.bin"), "--password-file", pw}).code, 0);
        const QByteArray attached = ReadAll(ItemFolder(key) + "noise.bin");
        QDir().mkpath(Path("small"));
        // On the small disk the target is inside the mounted folder; with the size limit it is a
        // file that has content already.
        const QString out = smallDisk ? Path("small/noise.out") : Path("noise.out");
        WriteAll(Path("noise.out"), "before");

        QStringList args;
        if (command == "attach")
            args = {"attach", db, key, Path("noise.bin"), "--password-file", pw};
        else if (command == "restore")
            args = {"restore", db, key, "noise.bin", out, "--force", "--password-file", pw};
        else
            args = QStringList{"passwd", db, "--password-file", pw} +
                   QStringList{"--new-password-file", PasswordFile("new")};
        // The disk is mounted where the command writes: on the item's folder for attach, on the
        // target's folder for restore.
        const QString small = command == "attach" ? ItemFolder(key) : Path("small");
        // Both ways leave room for 64 KiB; they differ in whose limit it is and so in the error
        // the system gives.
        const TRun run =
            smallDisk ? Cli(args, {}, OnASmallDisk(small)) : Cli(args, {}, {}, 64 << 10);
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(std::strerror(reason)), run.err.constData());
        // For attach both sides are empty, which says that no part of the file was stored; for the
        // others the stored file is unchanged.
        QCOMPARE(ReadAll(ItemFolder(key) + "noise.bin"), attached);
        QCOMPARE(ReadAll(Path("noise.out")), QByteArray("before"));
        // The temporary files that writes go through first are removed after the failure, beside
        // the target as well as in the item's folder.
        QCOMPARE(QDir(m_dir.path()).entryList({".~strova~*"}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(FilesIn(ItemFolder(key), {".~strova~*"}), QStringList());
        if (command == "passwd") {
            // A file that cannot be re-keyed stops the change before the
            // database takes the new password: everything keeps the old one.
            QVERIFY2(run.err.contains("the password was not changed"), run.err.constData());
            QCOMPARE(Cli({"restore", db, key, "noise.bin", Path("noise.out"), "--force",
                          "--password-file", pw})
                         .code,
                     0);
            // Restoring with the old password gives the content back, so file and database still
            // agree.
            QCOMPARE(ReadAll(Path("noise.out")), noise);
        }
    }

    // A password prompt switches echo off; whatever signal comes (Ctrl+C,
    // Ctrl+\\, Ctrl+Z and fg) the terminal is as it was while the tool is
    // not asking, and without echo again while it asks, under a shell that
    // leaves the terminal as it finds it (dash) and one that sets its own
    // (bash, whose line editor echoes by itself: there only what is shown
    // tells).
    void aSignalAtThePasswordPromptGivesTheTerminalBack_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<QByteArray>("keys");
        const QStringList dash{"dash", "-i"};
        // Without the user's startup files, which could set another prompt than the one waited
        // for.
        const QStringList bash{"bash", "--norc", "--noprofile", "-i"};
        QTest::newRow("dash, Ctrl+C") << dash << QByteArray("\x03");
        QTest::newRow("dash, Ctrl+\\") << dash << QByteArray("\x1c");
        QTest::newRow("bash, Ctrl+C") << bash << QByteArray("\x03");
        QTest::newRow("dash, Ctrl+Z and fg") << dash << QByteArray("\x1a");
        QTest::newRow("bash, Ctrl+Z and fg") << bash << QByteArray("\x1a");
    }
    void aSignalAtThePasswordPromptGivesTheTerminalBack()
    {
        QFETCH(QStringList, shell);
        QFETCH(QByteArray, keys);
        const QString db = Path("prompted.svd");
        QCOMPARE(Cli({"create", db, "--title", "T", "--force", "--password-file", PasswordFile("right")})
                     .code,
                 0);
        // The terminal's shell is the parent of the tool here, not Cli, so the tool has a terminal
        // to ask on.
        TShellOnATerminal terminal(shell);
        QVERIFY(!terminal.Until("READY> ").isEmpty());
        // The path is in single quotes for the shell. No password is given, so the tool has to
        // ask.
        terminal.Type(QByteArray(STROVA_CLI) + " ls '" + QFile::encodeName(db) + "'\n");
        QVERIFY(!terminal.Until("Password for").isEmpty());
        // Tried again for a while, since the prompt's text and the change of the settings are two
        // steps that the test may look between.
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type(keys);
        const bool dash = shell.first() == "dash";
        // The shell prompts again when the tool has ended or been stopped, so from here on the
        // settings are those it leaves behind.
        QVERIFY(!terminal.Until("READY> ").isEmpty());
        if (dash)
            QVERIFY(terminal.Echoes());
        // The tests for the signals that end the tool are done; only the stopped one can be
        // brought back.
        if (keys != "\x1a")
            return;
        // Back in the foreground it asks again, without echo.
        terminal.Type("fg\n");
        QVERIFY(!terminal.Until("Password for").isEmpty());
        // Continued, the tool has to switch the echo off a second time, as it gave it back when it
        // was stopped.
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type("typed-secret\n");
        const QByteArray shown = terminal.Until("READY> ");
        // "wrong password" is the proof that the typed line reached the tool and was not taken by
        // the shell.
        QVERIFY2(shown.contains("wrong password"), shown.constData());
        QVERIFY2(!shown.contains("typed-secret"), shown.constData());
        if (dash)
            QVERIFY(terminal.Echoes());
    }

    // A new password is typed twice without echo, on a terminal, and must
    // match; `--password-file -` on a terminal is typed the same way.
    void newPasswordsAreAskedTwiceWithoutEcho_data()
    {
        // `again` is what is typed at the second question; `written` tells whether the command is
        // to go through.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<bool>("written");
        QTest::newRow("create") << "create DB --title T" << QByteArray("s3cret-Typed") << true;
        QTest::newRow("create, --password-file -")
            << "create DB --title T --password-file -" << QByteArray("s3cret-Typed") << true;
        // Two letters are swapped the second time, so the passwords differ and nothing may be
        // written.
        QTest::newRow("create, a slip") << "create DB --title T" << QByteArray("s3cret-Tpyed")
                                        << false;
        QTest::newRow("import") << "import JSON DB" << QByteArray("s3cret-Typed") << true;
        QTest::newRow("passwd") << "passwd DB --password-file OLD" << QByteArray("s3cret-Typed")
                                << true;
        QTest::newRow("passwd, a slip")
            << "passwd DB --password-file OLD" << QByteArray("s3cret-Tpyed") << false;
    }
    void newPasswordsAreAskedTwiceWithoutEcho()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, again);
        QFETCH(bool, written);
        const QByteArray typed = "s3cret-Typed";
        const QString db = Path("typed.svd");
        QFile::remove(db);
        // passwd needs a database to change; for create and import there must be none.
        if (command.startsWith("passwd"))
            QCOMPARE(Cli({"create", db, "--title", "T", "--password-file", PasswordFile("old")})
                         .code,
                     0);
        WriteAll(Path("typed.json"), kSample);
        command.replace("JSON", Path("typed.json"))
            .replace("DB", db)
            .replace("OLD", PasswordFile("old"));
        // Empty for create and import, where the file does not exist, so the comparison after a
        // slip says that there is still none.
        const QByteArray before = ReadAll(db);

        TShellOnATerminal terminal({"dash", "-i"});
        QVERIFY(!terminal.Until("READY> ").isEmpty());
        terminal.Type(QByteArray(STROVA_CLI) + ' ' + command.toUtf8() + '\n');
        // Waits for the question for a new password in particular; with passwd the old one comes
        // from its file and is not asked for.
        QVERIFY(!terminal.Until("New password for").isEmpty());
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type(typed + '\n');
        // The second question comes only after the first line has been read, so waiting for it
        // keeps the two answers apart.
        QVERIFY(!terminal.Until("Repeat the password: ").isEmpty());
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type(again + '\n');
        const QByteArray shown = terminal.Until("READY> ");
        // All that the terminal has shown since the second question: neither what was typed now
        // nor the password before it.
        QVERIFY2(!shown.contains(typed) && !shown.contains(again), shown.constData());
        if (!written) {
            QVERIFY2(shown.contains("the two passwords differ; nothing was written"),
                     shown.constData());
            QCOMPARE(ReadAll(db), before);
            return;
        }
        // The typed password opens the database, so what was stored is the line without its line
        // break; a wrong one is still refused.
        QCOMPARE(Cli({"ls", db, "--password-file", PasswordFile(typed)}).code, 0);
        QCOMPARE(Cli({"ls", db, "--password-file", PasswordFile("old")}).code, 2);
    }

    // Output that cannot be written (a full disk, /dev/full, a file size
    // limit) ends the command with exit code 4 and the system's reason.
    void outputThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("reason");
        // Six commands with outputs from a few bytes to many lines. Short ones matter because they
        // fail only when the buffer is written out at the end, after the command has done its
        // work.
        const QList<QStringList> commands{{"export", "DB"},
                                          {"export", "DB", "--format", "csv"},
                                          {"show", "DB", "Mail", "--field", "Notes"},
                                          {"ls", "DB"},
                                          {"generate", "--count", "1000"},
                                          {"help"}};
        // Each command meets three targets, which makes 18 rows.
        for (const QStringList& command : commands) {
            const QString name = command.join(' ');
            QTest::addRow("%s > /dev/full", qPrintable(name)) << command << "/dev/full" << ENOSPC;
            QTest::addRow("%s, a full disk", qPrintable(name)) << command << "full disk" << ENOSPC;
            QTest::addRow("%s, a file size limit", qPrintable(name)) << command << "limit" << EFBIG;
        }
    }
    void outputThatCannotBeWrittenFails()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, target);
        QFETCH(int, reason);
        command.replaceInStrings(QRegularExpression("^DB$"), Logins());
        TRun run;
        if (target == "full disk") {
            QDir().mkpath(Path("full"));
            run = Cli(command, {}, IntoAFullDisk(Path("full")));
        } else if (target == "limit") {
            // A limit of 8 bytes, on a file in place of the pipe; each of the six commands has
            // more to say than that.
            run = Cli(command, {}, {}, 8, Path("limited.out"));
            QVERIFY(ReadAll(Path("limited.out")).size() <= 8);
        } else {
            // /dev/full takes any open and answers each write with "no space left".
            run = Cli(command, {}, {}, RLIM_INFINITY, target);
        }
        QCOMPARE(run.code, 4);
        // The error goes to the other stream, which is not limited, so the reason can still be
        // read.
        QVERIFY2(run.err.contains("cannot write the output: " + QByteArray(std::strerror(reason))),
                 run.err.constData());
    }

    // A password change killed at any moment leaves nothing stranded: the
    // next command settles it, and every file restores with the password
    // the database has.
    void killedPasswordChangeIsSettledByTheNextCommand()
    {
        const QString db = SampleWithFiles("killed.svd", "one");
        const QString key = "250101120000.4";
        QDir(ItemFolder(key)).removeRecursively();
        // The other item's folder may hold what an earlier test's database put there.
        QDir(ItemFolder("250101120001.4")).removeRecursively();
        QList<QByteArray> contents;
        for (int i = 0; i < 3; ++i) {
            // Three files of about 3 MiB from the same noise, each beginning one byte later than
            // the one before, so they differ and a mix-up would show. Their size gives the kill
            // something to hit.
            contents << Noise(3 << 20).mid(i);
            WriteAll(Path(QStringLiteral("big%1.bin").arg(i)), contents.last());
            QCOMPARE(Cli({"attach", db, key, Path(QStringLiteral("big%1.bin").arg(i)),
                          "--password-file", PasswordFile("one")})
                         .code,
                     0);
        }
        // Measures one whole change without a kill; it also leaves the database with the password
        // "two".
        QElapsedTimer clock;
        clock.start();
        const TRun first = Cli({"passwd", db, "--password-file", PasswordFile("one"),
                                "--new-password-file", PasswordFile("two")});
        QVERIFY2(first.code == 0, first.err.constData());
        // At least 50 ms, so that on a fast machine the kills are still spread out.
        const qint64 whole = std::max<qint64>(clock.elapsed(), 50);
        QByteArray current = "two";
        int changed = 0;
        constexpr int kRuns = 16;
        for (int run = 0; run < kRuns; ++run) {
            const QByteArray next = current == "one" ? "two" : "one";
            QProcess passwd;
            // Started directly and not through Cli, which would wait for its end.
            passwd.start(STROVA_CLI, {"passwd", db, "--password-file", PasswordFile(current),
                                      "--new-password-file", PasswordFile(next)});
            QVERIFY(passwd.waitForStarted());
            // The moments are spread evenly over the time measured: if a change takes 800 ms, the
            // 16 kills come after 0, 50, 100 and so on up to 750 ms.
            QTest::qSleep(int(whole * run / kRuns));
            ::kill(pid_t(passwd.processId()), SIGKILL);
            passwd.waitForFinished();
            // Whichever password the database has now, the files follow it.
            const TRun probe = Cli({"export", db, "--password-file", PasswordFile(next)});
            // 0 means that the new password is in place and 2 that the old one still is. Any other
            // code would be a database that cannot be read.
            QVERIFY2(probe.code == 0 || probe.code == 2, probe.err.constData());
            // The next round starts from the password the database really has.
            if (probe.code == 0) {
                current = next;
                ++changed;
            }
            // The first command on the attached files after the kill, which has to finish or undo
            // what was cut off.
            const TRun listed =
                Cli({"attachments", db, key, "--password-file", PasswordFile(current)});
            QVERIFY2(listed.code == 0, listed.err.constData());
            QCOMPARE(listed.out, QByteArray("big0.bin\nbig1.bin\nbig2.bin\n"));
            // Exactly the three files: nothing half-written is left among them.
            QCOMPARE(FilesIn(ItemFolder(key)).size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QString out = Path("restored.bin");
                // Restored with the current password of the database, which works only if each
                // file has followed it.
                const TRun restored =
                    Cli({"restore", db, key, QStringLiteral("big%1.bin").arg(i), out, "--force",
                         "--password-file", PasswordFile(current)});
                QVERIFY2(restored.code == 0, restored.err.constData());
                QVERIFY(ReadAll(out) == contents[i]);
            }
        }
        // Once settled, the note of the change under way is gone from the data folder as well.
        QVERIFY2(QDir(m_dir.filePath("data/Strova Files")).entryList({".~strova~*"}, QDir::Files | QDir::Hidden).isEmpty(),
                 "a journal was left");
        // Tells how many kills came after the database had changed. If it is none or all of them,
        // the moments missed one side of the exchange.
        qInfo("%d of %d killed changes had reached the database", changed, kRuns);
    }

    // A file stored under yet another password is named, and keeps it.
    void passwdNamesFilesUnderAnotherPassword()
    {
        const QString db = SampleWithFiles("stranded.svd", "pw");
        const QString key = "250101120000.4";
        QDir(ItemFolder(key)).removeRecursively();
        WriteAll(Path("odd.txt"), "odd");
        // Attached by another database with the same keys and its own password.
        const QString other = SampleWithFiles("other.svd", "else");
        QCOMPARE(Cli({"attach", other, key, Path("odd.txt"), "--password-file", PasswordFile("else")})
                     .code,
                 0);
        const QByteArray before = ReadAll(ItemFolder(key) + "odd.txt");
        const TRun run = Cli({"passwd", db, "--password-file", PasswordFile("pw"),
                              "--new-password-file", PasswordFile("new")});
        // The code is 4 because a file could not be carried over, although the password of the
        // database has changed, as the last line of the test shows.
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(key.toUtf8() + "/odd.txt"), run.err.constData());
        QCOMPARE(ReadAll(ItemFolder(key) + "odd.txt"), before);
        QCOMPARE(Cli({"export", db, "--password-file", PasswordFile("new")}).code, 0);
    }

    // A password change cut off for a database that is gone since waits in
    // the data folder: the commands on attached files say so, and what to do.
    void aCutOffChangeOfAMissingDatabaseIsTold()
    {
        const QString db = SampleWithFiles("telling.svd", "pw");
        const QString gone = Path("gone-away.svd");
        QVERIFY(QDir().mkpath(m_dir.filePath("data/Strova Files")));
        const QString journal = m_dir.filePath("data/Strova Files/.~strova~gone~journal");
        // The note a cut-off change leaves, written by hand: a heading, the database with its path
        // in percent encoding, and a line for the file concerned.
        WriteAll(journal, "strova re-key 1\ndatabase 0 0 " +
                              QFile::encodeName(gone).toPercentEncoding() +
                              "\n250101120000.4 notes.txt\n");
        const TRun run =
            Cli({"attachments", db, "250101120000.4", "--password-file", PasswordFile("pw")});
        // The note concerns another database, so the command itself succeeds and only adds the
        // message.
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("password change of '" + gone.toUtf8() + "' was cut off") &&
                     run.err.contains("Open it where it is now"),
                 run.err.constData());
        QVERIFY(QFile::exists(journal));
        // Any file at that place ends the message; its content is no database, so it is only the
        // existence that counts here.
        WriteAll(gone, "back");
        QVERIFY(!Cli({"attachments", db, "250101120000.4", "--password-file", PasswordFile("pw")})
                     .err.contains("cut off"));
        // Removed so that the tests after this one do not find it; that it could be removed also
        // shows that the command had left it.
        QVERIFY(QFile::remove(journal));
    }

    // Keys that name folders another database's items use are pointed out.
    void importWarnsOfSharedFolders()
    {
        SampleWithFiles("first.svd", "pw");
        // The folder has to exist for the warning, and no test before this one is sure to have
        // left it.
        QVERIFY(QDir().mkpath(ItemFolder("250101120000.4")));
        WriteAll(Path("again.json"), kSample);
        const TRun run = Cli({"import", Path("again.json"), Path("again.svd"), "--force",
                              "--password-file", PasswordFile("pw")});
        // Only a warning: the import itself goes through, since two databases with the same keys
        // are allowed.
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("warning") && run.err.contains("250101120000.4"),
                 run.err.constData());
    }

    // ---- looking at the items ----

    QString Logins()
    {
        // A helper among the test slots: Qt Test does not run it by itself, as it returns a value.
        // Unlike a test it can only warn when the import fails.
        const QString db = Path("logins.svd");
        WriteAll(Path("logins.json"), kLogins);
        const TRun run = Cli({"import", "--no-password", Path("logins.json"), db, "--force"});
        if (run.code != 0)
            qWarning() << run.err;
        return db;
    }

    void lookingAtItems_data()
    {
        // `out` is the whole standard output. The test puts the database in behind the first word
        // of `args`.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        // Groups are listed in the order of the database, not by name.
        QTest::newRow("ls: the groups") << QStringList{"ls"} << 0 << QByteArray("Web sites\nPINs\n");
        QTest::newRow("ls: a group by name, any case")
            << QStringList{"ls", "web SITES"} << 0 << QByteArray("Mail\nBank\nBank\n");
        // The items of this group are called by their PIN, which is a secret field, so the name is
        // hidden here as the value would be.
        QTest::newRow("ls: a group by Id, with keys")
            << QStringList{"ls", "7", "--keys"} << 0 << QByteArray("260101090003.7\tPROTECTED\n");
        QTest::newRow("ls: no such group") << QStringList{"ls", "Nothing"} << 3 << QByteArray();
        QTest::newRow("ls: the groups with their Ids")
            << QStringList{"ls", "--keys"} << 0 << QByteArray("1\tWeb sites\n7\tPINs\n");
        QTest::newRow("ls: every item of every group")
            << QStringList{"ls", "--all"} << 0
            << QByteArray("Web sites\t260101090000.1\tMail\nWeb sites\t260101090001.1\tBank\n"
                          "Web sites\t260101090002.1\tBank\nPINs\t260101090003.7\tPROTECTED\n");
        QTest::newRow("ls: --all and a group") << QStringList{"ls", "PINs", "--all"} << 1
                                               << QByteArray();
        QTest::newRow("show: secrets hidden")
            << QStringList{"show", "Mail"} << 0
            << QByteArray("Name: Mail\nPassword: PROTECTED\n"
                          "Notes: first line\n  second\\x09line\nSince: 2026-03-19\n");
        QTest::newRow("show: secrets shown when asked")
            << QStringList{"show", "260101090001.1", "--show-secrets"} << 0
            << QByteArray("Name: Bank\nPassword: hunter2\nNotes: \nSince: \n");
        // A single field is printed as it is stored, a secret one too, as naming it is asking for
        // it.
        QTest::newRow("show: one field alone, exactly")
            << QStringList{"show", "Mail", "--field", "password"} << 0
            << QByteArray("Tr0ub4dor&3\n");
        QTest::newRow("show: two fields alone, in the order asked")
            << QStringList{"show", "Mail", "--field", "Since", "--field", "Name"} << 0
            << QByteArray("2026-03-19\nMail\n");
        QTest::newRow("show: an item's name in any case")
            << QStringList{"show", "mAIL", "--field", "Name"} << 0 << QByteArray("Mail\n");
        QTest::newRow("show: a date field alone")
            << QStringList{"show", "Mail", "--field", "Since"} << 0 << QByteArray("2026-03-19\n");
        // Two items are called "Bank", and the tool does not choose between them.
        QTest::newRow("show: an ambiguous name") << QStringList{"show", "Bank"} << 3 << QByteArray();
        QTest::newRow("show: no such item") << QStringList{"show", "Nobody"} << 3 << QByteArray();
        QTest::newRow("show: no such field")
            << QStringList{"show", "Mail", "--field", "Colour"} << 3 << QByteArray();
        QTest::newRow("search: any case, every value")
            << QStringList{"search", "ACCOUNT"} << 0
            << QByteArray("260101090002.1\tWeb sites\tBank\n");
        // The second hit is found by the value of its Card field, "Mail card"; its name is a
        // secret and stays hidden.
        QTest::newRow("search: across groups")
            << QStringList{"search", "mail"} << 0
            << QByteArray("260101090000.1\tWeb sites\tMail\n260101090003.7\tPINs\tPROTECTED\n");
        // As grep: exit 1, and nothing said.
        QTest::newRow("search: nothing found") << QStringList{"search", "zebra"} << 1 << QByteArray();
        QTest::newRow("search: secret values only when asked")
            << QStringList{"search", "hunter2"} << 1 << QByteArray();
        QTest::newRow("search: secret values asked for")
            << QStringList{"search", "hunter2", "--secrets"} << 0
            << QByteArray("260101090001.1\tWeb sites\tBank\n");
        QTest::newRow("search: in one field")
            << QStringList{"search", "line", "--field", "notes"} << 0
            << QByteArray("260101090000.1\tWeb sites\tMail\n");
        QTest::newRow("search: not in the other fields")
            << QStringList{"search", "line", "--field", "Name"} << 1 << QByteArray();
        // The stored value is the number 46100; it is found by the date that show prints for it.
        QTest::newRow("search: a date as show prints it")
            << QStringList{"search", "2026-03-19"} << 0
            << QByteArray("260101090000.1\tWeb sites\tMail\n");
        QTest::newRow("show: item missing") << QStringList{"show"} << 1 << QByteArray();
    }
    void lookingAtItems()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        args.insert(1, Logins());
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out, out);
        // A search without a hit is the one case that ends with 1 and says nothing.
        if (code != 0 && args.first() != "search")
            QVERIFY(!run.err.isEmpty());
        // What is hidden is nowhere in what was said.
        if (!args.contains("--show-secrets") && !args.contains("--field"))
            QVERIFY(!run.out.contains("Tr0ub4dor") && !run.err.contains("Tr0ub4dor"));
    }

    // What only Unicode's folding finds, or a date as shown, is found; a key
    // or a secret holding the term is no hit. Show finds a name in those
    // ways too.
    void searchFindsWhatTheBytesDoNotShow_data()
    {
        // An empty `out` stands for a search without a hit.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("a Kelvin sign folds to k")
            << QStringList{"search", "k units"}
            << QByteArray("260101090001.1\tNotes\tTemperature\n");
        // The harbour is spelt with a capital in one value and looked for in capitals throughout;
        // the memo beside it does not count.
        QTest::newRow("plain letters in any case")
            << QStringList{"search", "HARBOUR"} << QByteArray("260101090000.1\tNotes\tHarbour\n");
        QTest::newRow("in no item") << QStringList{"search", "zebra"} << QByteArray();
        // All keys of this database begin with these digits, so a search in the keys would find
        // each item.
        QTest::newRow("only in a key") << QStringList{"search", "260101"} << QByteArray();
        QTest::newRow("only in a secret") << QStringList{"search", "s3cret"} << QByteArray();
        // One item has the date in a field of its own and the other as its name. The name is
        // printed in the long form, though both are looked for as 2026-03-19.
        QTest::newRow("a date as show prints it")
            << QStringList{"search", "2026-03-19"}
            << QByteArray("260101090002.2\tDated\tDentist\n260101090004.3\tBy date\t19 Mar 2026\n");
        QTest::newRow("a date in one field looked in")
            << QStringList{"search", "2026-03-19", "--field", "On"}
            << QByteArray("260101090002.2\tDated\tDentist\n");
        QTest::newRow("not in the field looked in")
            << QStringList{"search", "harbour", "--field", "Text"} << QByteArray();
        QTest::newRow("show: a name whose Kelvin sign folds to k")
            << QStringList{"show", "KILN", "--field", "Text"} << QByteArray("fired clay\n");
        QTest::newRow("show: by its key")
            << QStringList{"show", "260101090001.1", "--field", "Name"}
            << QByteArray("Temperature\n");
        QTest::newRow("show: a date for a name")
            << QStringList{"show", "19 MAR 2026", "--field", "Note"} << QByteArray("by date\n");
    }
    void searchFindsWhatTheBytesDoNotShow()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, out);
        const QString db = Path("glanced.svd");
        // Made by the first row that runs and used by the others, as none of the commands changes
        // it.
        if (!QFile::exists(db)) {
            WriteAll(Path("glanced.json"), R"({"title": "G", "created": 45000, "protected": false,
              "groups": [
                {"id": 1, "name": "Notes", "icon": 0, "created": 45000, "readOnly": false,
                 "autoPasteEnabled": true, "template": "",
                 "fields": [{"name": "Name", "type": 0}, {"name": "Text", "type": 1},
                            {"name": "Password", "type": 0}],
                 "items": [{"key": "260101090000.1", "created": 45000, "modified": 45000,
                            "reserved": 0, "values": ["Harbour", "by the sea", "s3cret"]},
                           {"key": "260101090001.1", "created": 45000, "modified": 45000,
                            "reserved": 0, "values": ["Temperature", "\u212a units", ""]},
                           {"key": "260101090003.1", "created": 45000, "modified": 45000,
                            "reserved": 0, "values": ["\u212ailn", "fired clay", ""]}]},
                {"id": 2, "name": "Dated", "icon": 0, "created": 45000, "readOnly": false,
                 "autoPasteEnabled": true, "template": "",
                 "fields": [{"name": "Name", "type": 0}, {"name": "On", "type": 2}],
                 "items": [{"key": "260101090002.2", "created": 45000, "modified": 45000,
                            "reserved": 0, "values": ["Dentist", 46100]}]},
                {"id": 3, "name": "By date", "icon": 0, "created": 45000, "readOnly": false,
                 "autoPasteEnabled": true, "template": "",
                 "fields": [{"name": "When", "type": 2}, {"name": "Note", "type": 0}],
                 "items": [{"key": "260101090004.3", "created": 45000, "modified": 45000,
                            "reserved": 0, "values": [46100, "by date"]}]}]})");
            QCOMPARE(Cli({"import", "--no-password", Path("glanced.json"), db}).code, 0);
        }
        const TRun run = Cli(QStringList{args[0], db} + args.mid(1));
        // No output goes with the exit code 1, as for grep.
        QCOMPARE(run.code, out.isEmpty() ? 1 : 0);
        QCOMPARE(run.out, out);
    }

    // Printed text shows a tab as \x09 and a backslash as \\, so that a
    // value holding the text "\x09" never reads as one holding a tab.
    void aBackslashIsToldFromAnEscape()
    {
        const QString db = Path("backslashes.svd");
        // The string is raw, so the backslashes are those of JSON: "G\\x09" is a backslash and
        // three characters, while "tab\there" has a real tab.
        WriteAll(Path("backslashes.json"), R"({"title": "T", "created": 45000, "protected": false,
            "groups": [{"id": 1, "name": "G\\x09", "icon": 0, "created": 45000,
              "readOnly": false, "autoPasteEnabled": true, "template": "",
              "fields": [{"name": "Name", "type": 0}, {"name": "Path", "type": 0}],
              "items": [{"key": "260101090000.1", "created": 45000, "modified": 45000,
                         "reserved": 0, "values": ["tab\there", "C:\\x09"]}]}]})");
        QCOMPARE(Cli({"import", "--no-password", Path("backslashes.json"), db}).code, 0);
        // The tab is printed as \x09 and the backslash doubled, so both values can be told apart
        // on the screen. In this C++ literal each printed backslash takes two.
        QCOMPARE(Cli({"show", db, "260101090000.1"}).out,
                 QByteArray("Name: tab\\x09here\nPath: C:\\\\x09\n"));
        QCOMPARE(Cli({"ls", db}).out, QByteArray("G\\\\x09\n"));
        // Alone, for scripts, a value is exactly as stored.
        QCOMPARE(Cli({"show", db, "260101090000.1", "--field", "Path"}).out,
                 QByteArray("C:\\x09\n"));
    }

    // --format json of the looking commands follows the published schema,
    // checked by a JSON Schema validator, and says what the text says.
    void jsonOutputFollowsTheSchema_data()
    {
        // `pointer` leads to one value in the output, such as /groups/0/fields/3 for the fourth
        // field of the first group, and `expected` is that value written as JSON.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pointer"); // a value in the output, as a JSON pointer
        QTest::addColumn<QString>("expected"); // that value, as JSON
        QTest::newRow("info") << QStringList{"info"} << "/title" << R"("Logins")";
        QTest::newRow("info: created") << QStringList{"info"} << "/created" << R"("2023-03-15")";
        QTest::newRow("ls: groups, fields and types")
            << QStringList{"ls"} << "/groups/0/fields/3" << R"({"name": "Since", "type": "date"})";
        // A name that is a secret is null here, where the text output prints PROTECTED.
        QTest::newRow("ls: a group's items")
            << QStringList{"ls", "7"} << "/items/0"
            << R"({"key": "260101090003.7", "name": null, "group": {"id": 7, "name": "PINs"}})";
        QTest::newRow("ls --all") << QStringList{"ls", "--all"} << "/items/3/group/name"
                                  << R"("PINs")";
        QTest::newRow("show: a secret is null")
            << QStringList{"show", "Mail"} << "/item/fields/1"
            << R"({"name": "Password", "type": "text", "secret": true, "value": null})";
        QTest::newRow("show: --show-secrets")
            << QStringList{"show", "Mail", "--show-secrets"} << "/item/fields/1/value"
            << R"("Tr0ub4dor&3")";
        QTest::newRow("show: lines and tabs as they are")
            << QStringList{"show", "Mail"} << "/item/fields/2/value"
            << R"("first line\nsecond\tline")";
        QTest::newRow("show: a date") << QStringList{"show", "Mail"} << "/item/fields/3/value"
                                      << R"("2026-03-19")";
        QTest::newRow("show: an empty date") << QStringList{"show", "260101090001.1"}
                                             << "/item/fields/3/value" << "null";
        QTest::newRow("show: the moment it changed")
            << QStringList{"show", "Mail"} << "/item/modified" << R"("2023-03-15T00:00:00")";
        QTest::newRow("search") << QStringList{"search", "account"} << "/items/0/key"
                                << R"("260101090002.1")";
        QTest::newRow("search: nothing") << QStringList{"search", "zebra"} << "/items" << "[]";
        // The count of reused secrets in kLogins is 0: its passwords all differ.
        QTest::newRow("analyze: a reused secret never shown")
            << QStringList{"analyze"} << "/reused" << "0";
        QTest::newRow("analyze: the weak one")
            << QStringList{"analyze"} << "/findings/0/item/key" << R"("260101090001.1")";
    }
    void jsonOutputFollowsTheSchema()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, pointer);
        QFETCH(QString, expected);
        args.insert(1, Logins());
        const TRun run = Cli(args + QStringList{"--format", "json"});
        // The search for "zebra" is the row without a hit; it still prints valid JSON, with an
        // empty list.
        QCOMPARE(run.code, args.contains("zebra") ? 1 : 0);
        const QString output = Path("output.json");
        WriteAll(output, run.out);
        QProcess validator;
        // Called by its full path, so that no other validator found in PATH is used. A minute is
        // allowed, as it may be slow to start.
        validator.start("/usr/bin/jsonschema",
                        {"-i", output, QStringLiteral(STROVA_SOURCE_DIR "/docs/strova-cli-output.schema.json")});
        QVERIFY2(validator.waitForFinished(60000), "the validator did not end");
        QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0,
                 (validator.readAllStandardError() + validator.readAllStandardOutput()).constData());
        // The value at the pointer, walked by hand.
        QJsonValue at = QJsonDocument::fromJson(run.out).object();
        // A step is an index where the current value is a list and a name where it is an object. A
        // step that leads nowhere gives an undefined value, which equals no expected one.
        for (const QString& step : pointer.split('/', Qt::SkipEmptyParts))
            at = at.isArray() ? at.toArray().at(step.toInt()) : at.toObject().value(step);
        // A JSON document has to be a list or an object, so the expected value is put into a list
        // of one and taken out again.
        const QJsonDocument want = QJsonDocument::fromJson("[" + expected.toUtf8() + "]");
        QCOMPARE(QJsonValue(at), want.array().at(0));
        // The two passwords in kLogins that are easiest to find must not appear, also not outside
        // the value the row looks at.
        if (!args.contains("--show-secrets"))
            QVERIFY(!run.out.contains("Tr0ub4dor") && !run.out.contains("hunter2"));
    }

    void anAmbiguousNameListsTheKeys()
    {
        // The keys are what the user needs to repeat the command for one of the two.
        const TRun run = Cli({"show", Logins(), "Bank"});
        QCOMPARE(run.code, 3);
        QVERIFY(run.err.contains("260101090001.1") && run.err.contains("260101090002.1"));
    }

    void lookingAtAProtectedDatabaseNeedsItsPassword()
    {
        // The same command with a wrong and the right password; with the right one the items are
        // listed by their first field.
        const QString db = SampleWithFiles("looked.svd", "s3cret");
        const TRun wrong = Cli({"ls", db, "--password-file", PasswordFile("wrong")});
        QCOMPARE(wrong.code, 2);
        const TRun right = Cli({"ls", db, "Cards", "--password-file", PasswordFile("s3cret")});
        QCOMPARE(right.code, 0);
        QCOMPARE(right.out, QByteArray("4111 1111 1111 1111\n5500 0000 0000 0004\n"));
    }

    // ---- changing the items ----

    void addMakesAnItemFromWhatIsGiven()
    {
        const QString db = Logins();
        // The secret comes on standard input, never on the command line.
        const TRun added = Cli({"add", db, "web sites", "--set", "Name=Shop", "--prompt",
                                "Password", "--set", "Since=2027-03-15"},
                               "S3cret value\n");
        QCOMPARE(added.code, 0);
        // The key of the new item is all that add prints, so a script can use it at once.
        const QByteArray key = added.out.trimmed();
        // The part behind the point is the group's Id, as in the keys of kLogins.
        QVERIFY(key.endsWith(".1"));
        const TRun shown = Cli({"show", db, QString::fromUtf8(key), "--show-secrets"});
        QCOMPARE(shown.out, QByteArray("Name: Shop\nPassword: S3cret value\nNotes: \n"
                                       "Since: 2027-03-15\n"));
        // The group is named by its Id here, and the new item stands last.
        QCOMPARE(Cli({"ls", db, "1"}).out, QByteArray("Mail\nBank\nBank\nShop\n"));
    }

    void addGeneratesAPassword()
    {
        const QString db = Logins();
        // The options of generate can be given to add for the password it makes; that password is
        // not printed but has to be read from the item.
        const TRun added = Cli({"add", db, "Web sites", "--set", "Name=New", "--generate",
                                "Password", "--length", "24", "--no-digits"});
        QCOMPARE(added.code, 0);
        const QByteArray password =
            Cli({"show", db, "New", "--field", "Password"}).out.trimmed();
        QCOMPARE(password.size(), 24);
        QVERIFY(!password.contains('1') && !password.contains('7'));
    }

    void editChangesTheNamedFieldsOnly()
    {
        const QString db = Logins();
        // Only Notes is given, so the other three values have to come back as they were.
        QCOMPARE(Cli({"edit", db, "Mail", "--set", "Notes=new notes"}).code, 0);
        QCOMPARE(Cli({"show", db, "Mail", "--show-secrets"}).out,
                 QByteArray("Name: Mail\nPassword: Tr0ub4dor&3\nNotes: new notes\n"
                            "Since: 2026-03-19\n"));
        // Changed now, as the window marks it; the others as they were.
        const QJsonArray items = QJsonDocument::fromJson(Cli({"export", db}).out)
                                     .object()["groups"].toArray()[0].toObject()["items"].toArray();
        // Dates are stored as days since 30 December 1899, where 45000 is 15 March 2023. The time
        // of day is the fraction, so an item changed today has at least today's whole number.
        const double today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
        QVERIFY(items[0].toObject()["modified"].toDouble() >= today);
        // The other item of the group keeps its own date of change.
        QCOMPARE(items[1].toObject()["modified"].toDouble(), 45000.0);
    }

    // Two items of one name are made only when asked for; a name kept by
    // the item that has it is no duplicate.
    void duplicateNamesOnlyWhenAsked()
    {
        const QString db = Logins();
        // The name is given but is the one the item has, so it clashes with itself only and is
        // allowed.
        QCOMPARE(Cli({"edit", db, "260101090000.1", "--set", "Name=Mail", "--set", "Notes=x"}).code,
                 0);
        QCOMPARE(Cli({"add", db, "Web sites", "--set", "Name=MAIL", "--allow-duplicate"}).code, 0);
        // Names that differ in case alone count as the same, which is why --allow-duplicate was
        // needed; each keeps its own spelling.
        QCOMPARE(Cli({"ls", db, "1"}).out, QByteArray("Mail\nBank\nBank\nMAIL\n"));
        // The name as written finds its item among those differing in case.
        QCOMPARE(Cli({"show", db, "Mail", "--field", "Notes"}).out, QByteArray("x\n"));
        // Both names match in any case, so the exact spelling decides. The new item has no notes
        // and gives an empty line.
        QCOMPARE(Cli({"show", db, "MAIL", "--field", "Notes"}).out, QByteArray("\n"));
    }

    // mv carries every value into the field of its name in the other group
    // (in any case, a text into a memo field), keeps the key and with it
    // the attached files.
    void mvMovesAnItemWithItsFiles()
    {
        const QString db = Logins();
        // The same fields in another order and partly another case, with Notes as a memo and one
        // field more, so the values cannot just be copied by position.
        QCOMPARE(Cli({"mkgroup", db, "Old", "--field", "name", "--field", "Notes:memo", "--field",
                      "PASSWORD", "--field", "Since:date", "--field", "Extra"})
                     .code,
                 0);
        WriteAll(Path("kept.txt"), "kept bytes");
        QCOMPARE(Cli({"attach", db, "Mail", Path("kept.txt")}).code, 0);
        const TRun moved = Cli({"mv", db, "Mail", "old"});
        QCOMPARE(moved.code, 0);
        QCOMPARE(Cli({"ls", db, "Web sites"}).out, QByteArray("Bank\nBank\n"));
        // Each value stands under the new group's spelling of the field, the extra field is empty,
        // and the files are listed since the key is the same.
        QCOMPARE(Cli({"show", db, "260101090000.1", "--show-secrets"}).out,
                 QByteArray("name: Mail\nNotes: first line\n  second\\x09line\n"
                            "PASSWORD: Tr0ub4dor&3\nSince: 2026-03-19\nExtra: \n"
                            "Attached files:\n  kept.txt\n"));
        QCOMPARE(Cli({"restore", db, "Mail", "kept.txt", "-"}).out, QByteArray("kept bytes"));
        // A name the other group has already stays where it is.
        QCOMPARE(Cli({"add", db, "Old", "--set", "name=Bank"}).code, 0);
        // The new group has a "Bank" of its own by now; the move is refused with 3 until
        // duplicates are allowed.
        QCOMPARE(Cli({"mv", db, "260101090001.1", "Old"}).code, 3);
        QCOMPARE(Cli({"mv", db, "260101090001.1", "Old", "--allow-duplicate"}).code, 0);
    }

    void attachmentRmMovesTheFileToTheTrash()
    {
        const QString db = Logins();
        WriteAll(Path("gone.txt"), "gone soon");
        WriteAll(Path("stays.txt"), "stays");
        // Two items have this name, so nothing is attached to either; the next command names one
        // by its key.
        QCOMPARE(Cli({"attach", db, "Bank", Path("gone.txt"), Path("stays.txt")}).code, 3);
        QCOMPARE(Cli({"attach", db, "260101090001.1", Path("gone.txt"), Path("stays.txt")}).code,
                 0);
        // Not on a terminal, and no --yes: nothing removed.
        QCOMPARE(Cli({"attachment-rm", db, "260101090001.1", "gone.txt"}).code, 1);
        // With --yes the file goes without a question, and only the one that was named.
        QCOMPARE(Cli({"attachment-rm", db, "260101090001.1", "gone.txt", "--yes"}).code, 0);
        QCOMPARE(Cli({"attachments", db, "260101090001.1"}).out, QByteArray("stays.txt\n"));
        // The trash of the data folder holds it, still packed and encrypted.
        const QStringList trashed = QDir(m_dir.filePath("data/Trash/files")).entryList(QDir::Files);
        // The folder for files under Trash in the data home, as the desktop's rules have it. Only
        // this one file is in it.
        QCOMPARE(trashed, QStringList{"gone.txt"});
        QVERIFY(!ReadAll(m_dir.filePath("data/Trash/files/gone.txt")).contains("gone soon"));
    }

    // --prompt shows what is typed unless the field is secret; --multiline
    // takes lines up to a single '.'.
    void promptsShowTypingForPlainFieldsOnly_data()
    {
        // `typed` is what the user types, ends of lines included, and `stored` what the field has
        // to hold afterwards.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("a secret field") << QStringList{"--prompt", "Password"} << false
                                        << QByteArray("hidden one\n") << QByteArray("hidden one");
        QTest::newRow("a plain field") << QStringList{"--prompt", "Notes"} << true
                                       << QByteArray("seen\n") << QByteArray("seen");
        // The '.' on a line of its own ends the value and is no part of it, and neither is the
        // last line break.
        QTest::newRow("lines of a plain field")
            << QStringList{"--prompt", "Notes", "--multiline"} << true
            << QByteArray("one\ntwo\n.\n") << QByteArray("one\ntwo");
        QTest::newRow("lines of a secret field")
            << QStringList{"--prompt", "Password", "--multiline"} << false
            << QByteArray("s1\ns2\n.\n") << QByteArray("s1\ns2");
        // Character 4 is Ctrl+D, which at the beginning of a line means the end of the input.
        QTest::newRow("lines up to Ctrl+D")
            << QStringList{"--prompt", "Notes", "--multiline"} << true
            << QByteArray("one\ntwo\n\x04") << QByteArray("one\ntwo");
    }
    void promptsShowTypingForPlainFieldsOnly()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, echoes);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, stored);
        const QString db = Logins();
        const QString field = args[1];
        TShellOnATerminal terminal({"dash", "-i"});
        QVERIFY(!terminal.Until("READY> ").isEmpty());
        QStringList command{"edit", db, "Mail"};
        // The words are joined with quotes between them, so each reaches the shell as one word,
        // also a path with spaces.
        command += args;
        terminal.Type(QByteArray(STROVA_CLI) + " '" + command.join("' '").toUtf8() + "'\n");
        QVERIFY(!terminal.Until(field.toUtf8()).isEmpty());
        QTRY_COMPARE(terminal.Echoes(), echoes);
        terminal.Type(typed);
        const QByteArray shown = terminal.Until("READY> ");
        // The first two characters of the value are enough to tell whether the typing was shown.
        QCOMPARE(shown.contains(stored.left(2)), echoes);
        QCOMPARE(Cli({"show", db, "Mail", "--field", field}).out, stored + '\n');
    }

    void multilineValuesFromStandardInput()
    {
        const QString db = Logins();
        // Two values from one input: the notes run up to the '.', an empty line included, and the
        // next line is the new name.
        QCOMPARE(Cli({"edit", db, "Mail", "--prompt", "Notes", "--multiline", "--prompt", "Name"},
                     "line one\n\nline three\n.\nRenamed\n")
                     .code,
                 0);
        // The item is found by its new name, so the second prompt got its own line and not part of
        // the notes.
        QCOMPARE(Cli({"show", db, "Renamed", "--field", "Notes"}).out,
                 QByteArray("line one\n\nline three\n"));
        // Up to the end of the input, where no '.' comes.
        QCOMPARE(Cli({"edit", db, "Renamed", "--prompt", "Notes", "--multiline"}, "last\nlines").code,
                 0);
        // show adds one line break to the value, which itself has none at its end.
        QCOMPARE(Cli({"show", db, "Renamed", "--field", "Notes"}).out, QByteArray("last\nlines\n"));
    }

    void refusedChangesLeaveTheFileAsItWas_data()
    {
        // `input` is what the command finds on standard input, which is no terminal.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::newRow("add: unknown field")
            << QStringList{"add", "Web sites", "--set", "Colour=red"} << QByteArray() << 3;
        QTest::newRow("add: no such group")
            << QStringList{"add", "Nothing", "--set", "Name=x"} << QByteArray() << 3;
        // Only the form 2027-03-15 is a date here; day and month in the other order could be
        // misread.
        QTest::newRow("add: no date")
            << QStringList{"add", "Web sites", "--set", "Since=15/03/2027"} << QByteArray() << 3;
        // 10,241 characters, one over the limit that holds for values.
        QTest::newRow("add: longer than the editors allow")
            << QStringList{"add", "Web sites", "--set", "Notes=" + QString(10241, 'x')}
            << QByteArray() << 3;
        // The input is empty, so there is no line for the password. That is not the same as an
        // empty password.
        QTest::newRow("add: no line to prompt from")
            << QStringList{"add", "Web sites", "--prompt", "Password"} << QByteArray() << 1;
        QTest::newRow("add: --set without a value")
            << QStringList{"add", "Web sites", "--set", "Name"} << QByteArray() << 1;
        QTest::newRow("edit: an ambiguous name")
            << QStringList{"edit", "Bank", "--set", "Notes=x"} << QByteArray() << 3;
        QTest::newRow("edit: unknown field")
            << QStringList{"edit", "Mail", "--set", "Colour=red"} << QByteArray() << 3;
        // The "y" on the input must not count as consent: without a terminal only --yes does.
        QTest::newRow("rm: not on a terminal, no --yes")
            << QStringList{"rm", "Mail"} << QByteArray("y\n") << 1;
        QTest::newRow("rm: no such item") << QStringList{"rm", "Nobody", "--yes"} << QByteArray()
                                          << 3;
        QTest::newRow("add: a name the group has, in any case")
            << QStringList{"add", "Web sites", "--set", "Name=mail"} << QByteArray() << 3;
        QTest::newRow("edit: a name another item has")
            << QStringList{"edit", "260101090001.1", "--set", "Name=Mail"} << QByteArray() << 3;
        // The group PINs has no field for the notes and the date of this item, and a move must not
        // drop values.
        QTest::newRow("mv: a value with no field there")
            << QStringList{"mv", "Mail", "PINs"} << QByteArray() << 3;
        QTest::newRow("mv: into its own group")
            << QStringList{"mv", "Mail", "Web sites"} << QByteArray() << 3;
        QTest::newRow("mv: no such group") << QStringList{"mv", "Mail", "Nothing"} << QByteArray()
                                           << 3;
        QTest::newRow("attachment-rm: no such file")
            << QStringList{"attachment-rm", "Mail", "scan.pdf", "--yes"} << QByteArray() << 4;
        // Names a file outside the item's folder, so it is refused for its form before anything is
        // looked for.
        QTest::newRow("attachment-rm: no plain name")
            << QStringList{"attachment-rm", "Mail", "../logins.svd", "--yes"} << QByteArray() << 1;
    }
    void refusedChangesLeaveTheFileAsItWas()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        const QString db = Logins();
        // The file is compared as a whole afterwards, so even a save that changed nothing but a
        // date would show.
        const QByteArray before = ReadAll(db);
        args.insert(1, db);
        const TRun run = Cli(args, input);
        QCOMPARE(run.code, code);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(ReadAll(db) == before);
    }

    void changingAProtectedDatabaseNeedsItsPassword()
    {
        const QString db = SampleWithFiles("changed.svd", "s3cret");
        const QByteArray before = ReadAll(db);
        // The password is checked before the item or the new value is looked at.
        QCOMPARE(Cli({"edit", db, "250101120001.4", "--set", "Notes=x", "--password-file",
                      PasswordFile("wrong")})
                     .code,
                 2);
        QVERIFY(ReadAll(db) == before);
        // The password and then the value, both on standard input.
        QCOMPARE(Cli({"edit", db, "250101120001.4", "--prompt", "Notes", "--password-file", "-"},
                     "s3cret\nfrom the second line\n")
                     .code,
                 0);
        // The first line of the input went to the password and the second to the field; neither
        // took the other's.
        QCOMPARE(Cli({"show", db, "250101120001.4", "--field", "Notes", "--password-file",
                      PasswordFile("s3cret")})
                     .out,
                 QByteArray("from the second line\n"));
    }

    void rmRemovesTheItemAndThenItsFiles()
    {
        // The order in the name is the rule: first the database is saved without the item, then
        // the files go. A failure in between leaves files without an item and not an item without
        // its files.
        const QString db = Logins();
        const QString file = Path("scan.txt");
        WriteAll(file, "a scanned page");
        QCOMPARE(Cli({"attach", db, "260101090000.1", file}).code, 0);
        // Makes sure that there is a folder to remove, or the check after rm would prove nothing.
        QVERIFY(QFileInfo(ItemFolder("260101090000.1")).isDir());
        QCOMPARE(Cli({"rm", db, "Mail", "--yes"}).code, 0);
        QCOMPARE(Cli({"ls", db, "Web sites"}).out, QByteArray("Bank\nBank\n"));
        QVERIFY(!QFileInfo::exists(ItemFolder("260101090000.1")));
        // Only the files Strova put there go: a link leaves what it leads to.
        const QString outside = Path("outside.txt");
        WriteAll(outside, "not ours");
        QCOMPARE(Cli({"attach", db, "260101090001.1", file}).code, 0);
        // A link among the stored files, which the tool did not put there.
        QVERIFY(QFile::link(outside, ItemFolder("260101090001.1") + "link.txt"));
        const TRun removed = Cli({"rm", db, "260101090001.1", "--yes"});
        QCOMPARE(removed.code, 4); // removed from the database; its folder stays, with the link
        QVERIFY(removed.err.contains("260101090001.1"));
        QCOMPARE(ReadAll(outside), QByteArray("not ours"));
        // The tool's own file is gone although the folder had to stay.
        QVERIFY(!QFileInfo::exists(ItemFolder("260101090001.1") + "scan.txt"));
    }

    void mkgroupMakesAGroupToAddTo()
    {
        const QString db = Logins();
        // The type stands behind a colon, in any case, and text is meant without one.
        const TRun made = Cli({"mkgroup", db, "Servers", "--field", "Host", "--field",
                               "Root password:text", "--field", "Notes:memo", "--field",
                               "Renewed:DATE"});
        QCOMPARE(made.code, 0);
        QCOMPARE(made.out, QByteArray("8\n")); // the next Id after 7
        // The new group stands at the end of the list.
        QCOMPARE(Cli({"ls", db}).out, QByteArray("Web sites\nPINs\nServers\n"));
        QCOMPARE(Cli({"add", db, "servers", "--set", "Host=db1", "--set", "Renewed=2027-01-31"},
                     QByteArray())
                     .code,
                 0);
        // "Root password" is hidden although nobody marked it: a field counts as secret by the
        // words in its name.
        QCOMPARE(Cli({"show", db, "db1"}).out,
                 QByteArray("Host: db1\nRoot password: PROTECTED\nNotes: \nRenewed: 2027-01-31\n"));
    }

    // A link planted in the place of an item's folder leads elsewhere:
    // nothing it leads to is deleted.
    void rmNeverDeletesThroughALinkedFolder()
    {
        const QString db = Logins();
        const QString elsewhere = Path("elsewhere");
        QDir().mkpath(elsewhere);
        WriteAll(elsewhere + "/precious.txt", "keep me");
        QDir().mkpath(m_dir.filePath("data/Strova Files"));
        // The link has the name of the item's folder, so a path built from the key leads through
        // it.
        QVERIFY(QFile::link(elsewhere, m_dir.filePath("data/Strova Files/260101090000.1")));
        // The exit code is left open here; what counts is that the file behind the link is still
        // there.
        Cli({"rm", db, "Mail", "--yes"});
        QCOMPARE(ReadAll(elsewhere + "/precious.txt"), QByteArray("keep me"));
        // QFile::remove takes away the link and not the folder. Later tests use the same key and
        // need a real folder.
        QFile::remove(m_dir.filePath("data/Strova Files/260101090000.1"));
    }

    void namesThatCouldMeanTwoAreRefused()
    {
        // Group 1 is "Web"; the group with the Id 2 is named "1". Two items
        // share a key, as an imported file may have them.
        const QByteArray json = R"({"title": "T", "created": 45000, "protected": false,
          "groups": [
            {"id": 1, "name": "Web", "icon": 0, "created": 45000, "readOnly": false,
             "autoPasteEnabled": true, "template": "", "fields": [{"name": "Name", "type": 0}],
             "items": [{"key": "dup.1", "created": 45000, "modified": 45000, "reserved": 0, "values": ["A"]},
                       {"key": "dup.1", "created": 45000, "modified": 45000, "reserved": 0, "values": ["B"]}]},
            {"id": 2, "name": "1", "icon": 0, "created": 45000, "readOnly": false,
             "autoPasteEnabled": true, "template": "", "fields": [], "items": []}]})";
        WriteAll(Path("two.json"), json);
        const QString db = Path("two.svd");
        QCOMPARE(Cli({"import", "--no-password", Path("two.json"), db, "--force"}).code, 0);
        const QByteArray before = ReadAll(db);
        // "1" is the Id of the first group and the name of the second, and removing the wrong one
        // could not be undone.
        QCOMPARE(Cli({"rmgroup", db, "1", "--yes"}).code, 3);
        // Two items have this key, so not even the key tells which one to show.
        QCOMPARE(Cli({"show", db, "dup.1"}).code, 3);
        QVERIFY(ReadAll(db) == before);
        // Removing one of them leaves the folder the other still names.
        const QString file = Path("shared.txt");
        WriteAll(file, "both items' file");
        // Attaching works with the shared key all the same, since both items have one folder and
        // there is nothing to choose.
        QCOMPARE(Cli({"attach", db, "dup.1", file}).code, 0);
        // The names differ, so one of the two can be removed by its name.
        QCOMPARE(Cli({"rm", db, "B", "--yes"}).code, 0);
        QCOMPARE(ReadAll(ItemFolder("dup.1") + "shared.txt").isEmpty(), false);
        // The key belongs to one item now, and its list still shows the file.
        QCOMPARE(Cli({"attachments", db, "dup.1"}).out, QByteArray("shared.txt\n"));
    }

    void aPromptedValueIsNotRepeated()
    {
        const QString db = Logins();
        const TRun run =
            Cli({"edit", db, "Mail", "--prompt", "Since"}, QByteArray("not-a-date-SECRET\n"));
        QCOMPARE(run.code, 3);
        QVERIFY(!run.err.contains("SECRET"));
        QCOMPARE(Cli({"edit", db, "Mail"}).code, 1); // nothing to change is no change
    }

    void mkgroupAndRmgroupRefuse_data()
    {
        // 3 where the database or the format does not allow the request, 1 where the command
        // itself is not complete or not understood.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("a name taken, in another case")
            << QStringList{"mkgroup", "WEB SITES", "--field", "Name"} << 3;
        QTest::newRow("no fields") << QStringList{"mkgroup", "New"} << 1;
        QTest::newRow("a kind of field there is not")
            << QStringList{"mkgroup", "New", "--field", "Name:number"} << 1;
        // The names differ only in case and type, so later no one could say which of the two is
        // meant.
        QTest::newRow("a field twice")
            << QStringList{"mkgroup", "New", "--field", "Name", "--field", "name:memo"} << 3;
        QTest::newRow("rmgroup: not on a terminal, no --yes") << QStringList{"rmgroup", "PINs"}
                                                              << 1;
        QTest::newRow("rmgroup: no such group") << QStringList{"rmgroup", "None", "--yes"} << 3;
        // One field more than the 1,024 a group may have.
        QStringList wide{"mkgroup", "Wide"};
        for (int i = 0; i < 1025; ++i)
            wide << "--field" << QStringLiteral("F%1").arg(i);
        QTest::newRow("1,025 fields") << wide << 3;
    }
    void mkgroupAndRmgroupRefuse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const QString db = Logins();
        // Compared afterwards to show that a refused change does not save the file.
        const QByteArray before = ReadAll(db);
        args.insert(1, db);
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(ReadAll(db) == before);
    }

    // The file format holds 255 groups: the next one is refused before
    // anything is written, and the database still opens.
    void mkgroupStopsAtTheFormatsGroupLimit()
    {
        QJsonArray groups;
        // Ids and names differ from group to group, so the import has no other reason to refuse.
        for (int id = 1; id <= 255; ++id)
            groups.append(QJsonObject{{"id", id}, {"name", QStringLiteral("G%1").arg(id)},
                                      {"icon", 0}, {"created", 45000}, {"readOnly", false},
                                      {"autoPasteEnabled", true}, {"template", ""},
                                      {"fields", QJsonArray()}, {"items", QJsonArray()}});
        WriteAll(Path("full.json"), QJsonDocument(QJsonObject{{"title", "Full"},
                                                              {"created", 45000},
                                                              {"groups", groups}})
                                        .toJson());
        const QString db = Path("full.svd");
        QCOMPARE(Cli({"import", "--no-password", Path("full.json"), db, "--force"}).code, 0);
        const QByteArray before = ReadAll(db);
        const TRun run = Cli({"mkgroup", db, "One more", "--field", "Name"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains("at most 255 groups"), run.err.constData());
        QVERIFY(ReadAll(db) == before);
        // Opening the file again and counting 255 lines shows that it is still whole.
        const TRun listed = Cli({"ls", db});
        QCOMPARE(listed.code, 0);
        QCOMPARE(listed.out.count('\n'), 255);
    }

    void rmgroupRemovesTheGroupThenItsItemsFiles()
    {
        const QString db = Logins();
        const QString file = Path("pin-letter.txt");
        WriteAll(file, "the bank's letter");
        // The only item of the group gets a file, so there is a folder that has to go with it.
        QCOMPARE(Cli({"attach", db, "260101090003.7", file}).code, 0);
        // The group is named by its Id, as it also could be by its name.
        QCOMPARE(Cli({"rmgroup", db, "7", "--yes"}).code, 0);
        QCOMPARE(Cli({"ls", db}).out, QByteArray("Web sites\n"));
        QVERIFY(!QFileInfo::exists(ItemFolder("260101090003.7")));
    }

    // A plain copy of a database (cp, a sync tool's duplicate) names the
    // same folders of attached files: whatever is done in the copy leaves
    // the original's files as they are, and says so.
    void aCopyLeavesTheOriginalsFilesAlone_data()
    {
        // COPY, NEW and SOURCE stand for paths that the test puts in.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("said");
        // Removing succeeds in the copy, as the item is its own; only the files are left, and the
        // message says where.
        QTest::newRow("rm") << QStringList{"rm", "COPY", "4111 1111 1111 1111", "--yes"} << 0
                            << QByteArray("stay in");
        QTest::newRow("rmgroup") << QStringList{"rmgroup", "COPY", "Cards", "--yes"} << 0
                                 << QByteArray("stay in");
        // The copy gets its new password, but the files still have the old one, so the command
        // ends with 4.
        QTest::newRow("passwd") << QStringList{"passwd", "COPY", "--new-password-file", "NEW"} << 4
                                << QByteArray("keep the password they were stored under");
        QTest::newRow("attach over a file")
            << QStringList{"attach", "COPY", "250101120000.4", "SOURCE", "--force"} << 4
            << QByteArray("only that database replaces it");
    }
    void aCopyLeavesTheOriginalsFilesAlone()
    {
        QFETCH(QStringList, command);
        QFETCH(int, code);
        QFETCH(QByteArray, said);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        // Each row has an original and a copy of its own, named after the row.
        const QString original = SampleWithFiles("original-" + tag + ".svd", "pw");
        const QString key = "250101120000.4";
        // The folder must not belong to the database of an earlier row, so it is removed with its
        // marker; the attach below claims it for the new original.
        QDir(ItemFolder(key)).removeRecursively();
        const QString source = Path("deed.pdf");
        WriteAll(source, "%PDF the deed");
        const QString pw = PasswordFile("pw");
        QCOMPARE(Cli({"attach", original, key, source, "--password-file", pw}).code, 0);
        const QByteArray packed = ReadAll(ItemFolder(key) + "deed.pdf");
        const QString copy = Path("copy-" + tag + ".svd");
        QFile::remove(copy);
        // Byte for byte the same database under another name: the same keys, so the same folders,
        // but another path.
        QVERIFY(QFile::copy(original, copy));

        command.replaceInStrings("COPY", copy);
        command.replaceInStrings("NEW", PasswordFile("new"));
        command.replaceInStrings("SOURCE", source);
        const TRun run = Cli(command + QStringList{"--password-file", pw});
        QVERIFY2(run.code == code, run.err.constData());
        // The message has to name the original, so that the user knows which database the files
        // belong to.
        QVERIFY2(run.err.contains(said) && run.err.contains(original.toUtf8()),
                 run.err.constData());
        // First the stored bytes and then the restored ones: the file is unchanged and the
        // original's password still opens it.
        QCOMPARE(ReadAll(ItemFolder(key) + "deed.pdf"), packed);
        const QString out = Path("deed-" + tag + ".out");
        QCOMPARE(Cli({"restore", original, key, "deed.pdf", out, "--force", "--password-file", pw})
                     .code,
                 0);
        QCOMPARE(ReadAll(out), QByteArray("%PDF the deed"));

        // The database the folder belongs to removes it with its item.
        QCOMPARE(Cli({"rm", original, key, "--yes", "--password-file", pw}).code, 0);
        // What the copy could not do the original can, so the folder was kept for its owner and
        // not just stuck.
        QVERIFY(!QFileInfo::exists(ItemFolder(key)));
    }

    // A folder made before folders were marked belongs to no database yet:
    // removing an item leaves its files, until a database writes a file
    // into it and so takes it as its own.
    void anUnclaimedFolderIsKeptUntilADatabaseClaimsIt()
    {
        const QString db = SampleWithFiles("unclaimed.svd", "pw");
        const QString pw = PasswordFile("pw");
        const QString key = "250101120000.4";
        QDir(ItemFolder(key)).removeRecursively();
        // Made by hand and so without the marker that names its database.
        QVERIFY(QDir().mkpath(ItemFolder(key)));
        WriteAll(Path("old.txt"), "from an older Strova");
        // Put there directly and not by attach, which would claim the folder.
        WriteAll(ItemFolder(key) + "old.txt", "from an older Strova");
        const QString copy = Path("unclaimed-copy.svd");
        QFile::remove(copy);
        QVERIFY(QFile::copy(db, copy));
        const TRun removed = Cli({"rm", copy, key, "--yes", "--password-file", pw});
        QCOMPARE(removed.code, 0);
        // The message gives the reason, and the item is gone from the copy all the same.
        QVERIFY2(removed.err.contains("no database has claimed"), removed.err.constData());
        QCOMPARE(ReadAll(ItemFolder(key) + "old.txt"), QByteArray("from an older Strova"));

        WriteAll(Path("new.txt"), "attached now");
        // Storing a file is what claims the folder; after that the same database may remove it,
        // with the old file in it.
        QCOMPARE(Cli({"attach", db, key, Path("new.txt"), "--password-file", pw}).code, 0);
        QCOMPARE(Cli({"rm", db, key, "--yes", "--password-file", pw}).code, 0);
        QVERIFY(!QFileInfo::exists(ItemFolder(key)));
    }

    // ---- the strength of the secrets ----

    void estimateScoresAPasswordFromStandardInput_data()
    {
        // `score` is how the output has to begin; the guesses and the entropy behind it are
        // checked for their form only.
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("score");
        // The most common password of all, and a keyboard sequence.
        QTest::newRow("password") << QByteArray("password") << QByteArray("score: 0 of 4");
        QTest::newRow("a sequence") << QByteArray("4321") << QByteArray("score: 0 of 4");
        QTest::newRow("twenty random characters")
            << QByteArray("x7#Qm!9vR2@pLw$4kZ8e") << QByteArray("score: 4 of 4");
    }
    void estimateScoresAPasswordFromStandardInput()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, score);
        // The password comes on the input, since arguments can be seen by other users of the
        // machine.
        const TRun run = Cli({"estimate"}, password + "\n");
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(score + "\nguesses: "), run.out.constData());
        QVERIFY(run.out.contains("\nentropy: ") && run.out.endsWith(" bits\n"));
        // The output may be kept or shown, so the password is not repeated in it.
        QVERIFY(!run.out.contains(password));
    }

    void analyzeNamesWeakReusedAndOldSecrets()
    {
        // Two items share a weak password and were last changed in 2023;
        // the third's is strong and changed in 2173.
        const QByteArray json = R"({"title": "T", "created": 45000, "protected": false,
          "groups": [{"id": 1, "name": "Web", "icon": 0, "created": 45000, "readOnly": false,
            "autoPasteEnabled": true, "template": "",
            "fields": [{"name": "Name", "type": 0}, {"name": "Password", "type": 0}],
            "items": [
              {"key": "k1", "created": 45000, "modified": 45000, "reserved": 0, "values": ["A", "hunter2"]},
              {"key": "k2", "created": 45000, "modified": 45000, "reserved": 0, "values": ["B", "hunter2"]},
              {"key": "k3", "created": 45000, "modified": 99999, "reserved": 0,
               "values": ["C", "x7#Qm!9vR2@pLw$4kZ8e"]},
              {"key": "k4", "created": 45000, "modified": 99999, "reserved": 0, "values": ["D", ""]}]}]})";
        WriteAll(Path("analyzed.json"), json);
        const QString db = Path("analyzed.svd");
        QCOMPARE(Cli({"import", "--no-password", Path("analyzed.json"), db, "--force"}).code, 0);
        const TRun run = Cli({"analyze", db});
        QCOMPARE(run.code, 0);
        // Findings have three parts with tabs between them: the kind, the item as group/name, and
        // the reason. The summary has no tabs and is left out here.
        QStringList kinds;
        for (const QByteArray& line : run.out.split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 3)
                kinds << QString::fromUtf8(parts[0] + " " + parts[1]);
        }
        // Sorted by kind, and within a kind in the order of the items. "C" and "D" are missing:
        // one is strong and new, the other has no password at all.
        QCOMPARE(kinds, QStringList({"weak Web/A", "weak Web/B", "reused Web/A", "reused Web/B",
                                     "old Web/A", "old Web/B"}));
        QVERIFY(run.out.contains("reused\tWeb/A\talso in Web/B\n"));
        QVERIFY(run.out.contains("old\tWeb/A\tunchanged since 2023-03-15\n"));
        // Three secrets from four items, as the empty one does not count.
        QVERIFY(run.out.endsWith("3 secrets: 2 weak, 2 reused, 2 old\n"));
        QVERIFY(!run.out.contains("hunter2") && !run.out.contains("x7#Qm"));
    }

    // Another user put a file where a save of a database in a shared folder
    // writes its new content: the save names it and removes nothing.
    void anotherUsersFileWhereTheSaveWritesIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("a second user needs root to set up");
        QTemporaryDir shared;
        // Open to all, but with the sticky bit, as for /tmp: others may make files in it but only
        // remove their own. So another user can take a name there before the tool does.
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString db = ImportLogins(shared.filePath("shared.svd"));
        const QByteArray before = ReadAll(db);
        // The name under which a save writes the new content, before it takes the place of the
        // database.
        const QString planted = shared.filePath(".~strova~shared.svd~new");
        // kAsNobody begins with the program's own name, which execute() takes separately, hence
        // mid(1).
        QCOMPARE(QProcess::execute("setpriv", kAsNobody.mid(1) + QStringList{"touch", planted}), 0);
        const TRun run = Cli({"add", db, "Web sites", "--set", "Name=a"});
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(planted.toUtf8()) && run.err.contains("another user"),
                 run.err.constData());
        // The file still belongs to the other user, so it was neither removed nor replaced, even
        // though root could have done so.
        QCOMPARE(QFileInfo(planted).ownerId(), 65534u);
        QCOMPARE(ReadAll(db), before);
    }

    // A sync tool writes a newer version over the database in place while an
    // older companion copy, left by a run that was ended, lies beside it: a
    // change waits for the writer and goes into its version; the old copy is
    // kept, never put in the database's place.
    void aChangeWaitsForADatabaseWrittenInPlace()
    {
        const QString db = ImportLogins(Path("in-place.svd"));
        const QString json = Path("logins.json");
        // Version 1 is kept for the companion copy. The add below makes version 2, so the copy is
        // older than the database.
        const QByteArray v1 = ReadAll(db);
        QCOMPARE(Cli({"add", db, "Web sites", "--set", "Name=V2"}).code, 0);
        const QString companion = Path("in-place.~$~");
        WriteAll(companion, v1);
        // Read-only, as a companion copy is when a run leaves it behind.
        QFile::setPermissions(companion, QFile::ReadOwner);
        // Version 3, from elsewhere: 200 values of 1000 bytes, 4 KiB at a time.
        const QString v3 = Path("v3.svd");
        QJsonObject description = QJsonDocument::fromJson(kLogins).object();
        QJsonArray groups = description["groups"].toArray();
        QJsonObject web = groups[0].toObject();
        QJsonArray items;
        // The number is filled up with zeros to five digits, so that the 200 keys are all
        // different and have the same length.
        for (int i = 0; i < 200; ++i)
            items.append(
                QJsonObject{{"key", QStringLiteral("2601010%1.1").arg(i, 5, 10, QLatin1Char('0'))},
                            {"created", 45000},
                            {"modified", 45000},
                            {"reserved", 0},
                            {"values", QJsonArray{QStringLiteral("V3 %1").arg(i),
                                                  QString(1000, QLatin1Char('x')), "", 0}}});
        // Only the items of the first group are replaced; fields and the other group stay as in
        // kLogins.
        web["items"] = items;
        groups[0] = web;
        description["groups"] = groups;
        WriteAll(json, QJsonDocument(description).toJson());
        QFile::remove(v3);
        QCOMPARE(Cli({"import", "--no-password", json, v3}).code, 0);
        QProcess writer;
        // The helper copies version 3 over the database bit by bit and prints something when it
        // has begun, so the change below meets a file that is half old and half new.
        writer.start(QStringLiteral(STROVA_HELPER), {"writeslowly", v3, db});
        QVERIFY(writer.waitForReadyRead(20000));
        const TRun run = Cli({"add", db, "Web sites", "--set", "Name=mine"});
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(run.code, 0);
        // The old companion copy gets a name of its own beside the database, and the message tells
        // the user about it.
        const QString kept = Path("in-place (conflict copy 1).svd");
        QVERIFY2(run.err.contains(kept.toUtf8()), run.err.constData());
        QCOMPARE(ReadAll(kept), v1);
        const TRun listed = Cli({"ls", db, "Web sites"});
        // The 200 items of version 3 and the one added: the change went into the new version and
        // not into the half-written or the old one.
        QCOMPARE(listed.out.count('\n'), 201);
        QVERIFY(listed.out.contains("V3 199\n") && listed.out.contains("mine\n"));
        // Version 2 was replaced by the writer. Had the companion copy or the state before been
        // used, the list would be another one.
        QVERIFY(!listed.out.contains("V2"));
        QVERIFY(!QFile::exists(companion));
    }

    // A run killed the moment its new content took the name, after another
    // program had renamed its own version over the database: that version
    // is left under the passing name, and the next change keeps it.
    void aKillRightAfterTheExchangeLosesNoVersion()
    {
        // Two databases that begin alike; theirs gets an item more and plays the version another
        // program renames into place.
        const QString db = ImportLogins(Path("exchanged.svd"));
        const QString theirs = ImportLogins(Path("exchanged-theirs.svd"));
        QCOMPARE(Cli({"add", theirs, "PINs", "--set", "PIN=theirs"}).code, 0);
        const QByteArray theirContent = ReadAll(theirs);
        QProcess killed;
        // The helper goes through this sequence and is killed at the moment in question; the crash
        // status below shows that it got there and did not end in the ordinary way.
        killed.start(QStringLiteral(STROVA_HELPER), {"exchangekilled", db, theirs});
        QVERIFY(killed.waitForFinished(20000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        // An ordinary change finds what the killed run left and has to deal with it before it
        // saves.
        const TRun run = Cli({"add", db, "Web sites", "--set", "Name=after"});
        QCOMPARE(run.code, 0);
        const QString kept = Path("exchanged (conflict copy 1).svd");
        QVERIFY2(run.err.contains(kept.toUtf8()), run.err.constData());
        // The other program's version is kept whole under the new name, and the passing name is
        // free again.
        QCOMPARE(ReadAll(kept), theirContent);
        QVERIFY(!QFile::exists(Path(".~strova~exchanged.svd~new")));
        const TRun listed = Cli({"ls", db, "Web sites"});
        // The change of the killed run had already taken the database's name and is there too, so
        // of the three versions none is lost.
        QVERIFY(listed.out.contains("killed\n") && listed.out.contains("after\n"));
    }

    // A file made by a build with another header passphrase: the right
    // password is told it is not the password that is wrong.
    void aFileMadeWithAnotherHeaderKeyIsNoWrongPassword()
    {
        const QString db = Path("other-key.svd");
        QFile::remove(db);
        QProcess maker;
        // The helper makes a database with the password "right" but another key for the header.
        maker.start(QStringLiteral(STROVA_HELPER), {"otherkey", db, "right"});
        QVERIFY(maker.waitForFinished(20000));
        QCOMPARE(maker.exitCode(), 0);
        TRun run = Cli({"ls", db, "--password-file", PasswordFile("right")});
        // 3 and not 2: asking for the password again would be of no use.
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains("another header key"), run.err.constData());
        run = Cli({"ls", db, "--password-file", PasswordFile("wrong")});
        // With the wrong password on the same file the ordinary answer has to come, so the two
        // cases are told apart by trying and not just by the file.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("wrong password"), run.err.constData());
    }

    // A copy of a database under a companion copy's name would be its own
    // companion, deleted when the command ends: it is only read.
    void aDatabaseNamedLikeACompanionCopyIsNeverDeleted()
    {
        const QString source = ImportLogins(Path("named.svd"));
        // The ending is the one that companion copies have.
        const QString db = Path("x.~$~");
        QFile::remove(db);
        QVERIFY(QFile::copy(source, db));
        const QByteArray before = ReadAll(db);
        TRun run = Cli({"add", db, "Web sites", "--set", "Name=a"});
        // A change would need a companion copy, whose name is formed by changing the ending and
        // would be the database's own. So it counts as read-only; listing it is allowed.
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(".~$~") && run.err.contains("read-only"), run.err.constData());
        QCOMPARE(ReadAll(db), before);
        QCOMPARE(Cli({"ls", db}).code, 0);
        run = Cli({"create", "--no-password", Path("y.~$~"), "--title", "Y"});
        QCOMPARE(run.code, 4);
        // Nor is a database created under such a name.
        QVERIFY(!QFileInfo::exists(Path("y.~$~")));
    }

    // The database was moved away and another user made a FIFO in its place:
    // every command says what is there at once instead of waiting on it.
    void aFifoInTheDatabasesPlaceIsRefusedAtOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        // One row for each command that opens an existing database, named after it. DB and PW
        // stand for paths.
        for (const QStringList& args :
             {QStringList{"info", "DB"}, QStringList{"ls", "DB"}, QStringList{"show", "DB", "Mail"},
              QStringList{"search", "DB", "mail"}, QStringList{"export", "DB"},
              QStringList{"add", "DB", "Web", "--set", "Name=x"},
              QStringList{"edit", "DB", "Mail", "--set", "Name=y"},
              QStringList{"rm", "DB", "Mail", "--yes"}, QStringList{"analyze", "DB"},
              QStringList{"passwd", "DB", "--new-password-file", "PW"},
              QStringList{"attachments", "DB", "260101090000.1"}})
            QTest::newRow(qPrintable(args[0])) << args;
    }
    void aFifoInTheDatabasesPlaceIsRefusedAtOnce()
    {
        QFETCH(QStringList, args);
        if (::geteuid() != 0)
            QSKIP("a FIFO of another user needs root to set up");
        // Open to all with the sticky bit, so that the other user can make the pipe in it.
        QTemporaryDir shared;
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString db = shared.filePath("moved.svd");
        QCOMPARE(QProcess::execute("setpriv", kAsNobody.mid(1) + QStringList{"mkfifo", db}), 0);
        args.replaceInStrings(QRegularExpression("^DB$"), db);
        args.replaceInStrings(QRegularExpression("^PW$"), PasswordFile("new"));
        // Opening a pipe nobody writes to waits without end. Cli would give such a run up after 30
        // seconds with -1, so a code of 4 says that the tool looked at the kind of file first.
        const TRun run = Cli(args);
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains("named pipe"), run.err.constData());
        // The pipe is still there: a command that saves must not have replaced it with a database.
        QVERIFY(QFileInfo::exists(db) && !QFileInfo(db).isFile());
    }

    void usageAndIoErrors_data()
    {
        // 1 where the command line is not right, 4 where it is but a file or folder cannot be
        // used.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("nothing") << QStringList() << 1;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 1;
        QTest::newRow("unknown option") << QStringList{"info", "x.svd", "--verbose"} << 1;
        QTest::newRow("create without title") << QStringList{"create", "--no-password", "x.svd"} << 1;
        // Leaving out the password has to be said outright. Without a terminal to ask on, the tool
        // makes no unprotected database by itself.
        QTest::newRow("create without a password or --no-password")
            << QStringList{"create", "x.svd", "--title", "T"} << 1;
        // The two options contradict each other, and neither is silently preferred.
        QTest::newRow("--no-password and a password file")
            << QStringList{"create", "x.svd", "--title", "T", "--no-password", "--password-file", "-"}
            << 1;
        QTest::newRow("missing value") << QStringList{"create", "--no-password", "x.svd", "--title"} << 1;
        QTest::newRow("missing database") << QStringList{"info", "/nonexistent/none.svd"} << 4;
        // The password file is missing, which is a failure to read a file and so 4, though the
        // database could have been made.
        QTest::newRow("missing password file")
            << QStringList{"create", "/tmp/never.svd",  "--title",
                           "T",      "--password-file", "/nonexistent/pw"}
            << 4;
        QTest::newRow("unwritable place")
            << QStringList{"create", "--no-password", "/nonexistent/dir/x.svd", "--title", "T"} << 4;
    }
    void usageAndIoErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const TRun run = Cli(args);
        QCOMPARE(run.code, code);
        // Whatever went wrong, something is said about it on the error output.
        QVERIFY(!run.err.isEmpty());
    }
};

// A main function with a core application only, so the tests themselves need no display; those
// about the clipboard and the window start a server of their own. The class has its Q_OBJECT in
// this source and not in a header, so the code moc makes for it is included below.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
