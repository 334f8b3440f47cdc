/*
 * Checks the readers of KDBX files, KeePass XML and KeePassXC's CSV against one known set of
 * entries. SourceXml gives that set as XML, Make has keepassxc-cli turn it into a database, and
 * Rekey can change its key derivation and cipher through pykeepass. The readers then fill a
 * TImportedData, which CheckContent compares with the source, while other cases damage, cut or
 * alter the input and look at the kind of failure and its message. The cases need keepassxc-cli on
 * the path and /usr/bin/python3 with pykeepass, and share one temporary folder in which files are
 * written anew for each row.
 */
#include "kdbxreader.h"
#include "keepassxccsv.h"
#include "keepassxml.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The database every case starts from, written as KeePass 2 XML by hand:
// what each reader must hand over is known from it alone.
QByteArray SourceXml(bool kdbx4Features)
{
    // This one element decides the format that Make gets: with custom data on an entry
    // keepassxc-cli writes KDBX 4, without it KDBX 3.1.
    const QByteArray customData =
        kdbx4Features ? "<CustomData><Item><Key>origin</Key><Value>test</Value></Item></CustomData>"
                      : "";
    // The details here are what CheckContent relies on. The recycle bin is the group whose UUID
    // equals RecycleBinUUID, and its entry "Gone" must not be imported. The password of "Top" is a
    // reference to another entry. The password of "Mail" has escaped and accented characters, its
    // notes span two lines, and its attachments point by Ref to the binaries in Meta. That leaves
    // three entries out of four.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile>
 <Meta>
  <MemoryProtection><ProtectPassword>True</ProtectPassword></MemoryProtection>
  <RecycleBinEnabled>True</RecycleBinEnabled>
  <RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAQ==</RecycleBinUUID>
  <Binaries>
   <Binary ID="0" Compressed="False">b25lAHR3bwo=</Binary>
   <Binary ID="1" Compressed="False">aGVsbG8=</Binary>
  </Binaries>
 </Meta>
 <Root>
  <Group>
   <UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>
   <Name>Passwords</Name>
   <Entry>
    <UUID>AAAAAAAAAAAAAAAAAAAAEA==</UUID>
    <Times><CreationTime>2020-01-01T00:00:00Z</CreationTime><LastModificationTime>2020-01-02T00:00:00Z</LastModificationTime></Times>
    <String><Key>Title</Key><Value>Top</Value></String>
    <String><Key>Password</Key><Value ProtectInMemory="True">{REF:P@I:00000000000000000000000000000011}</Value></String>
   </Entry>
   <Group>
    <UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID>
    <Name>Internet</Name>
    <Entry>
     <UUID>AAAAAAAAAAAAAAAAAAAAEQ==</UUID>
     <Times><CreationTime>2019-04-02T10:11:12Z</CreationTime><LastModificationTime>2021-12-31T23:59:58Z</LastModificationTime></Times>
     <String><Key>Title</Key><Value>Mail</Value></String>
     <String><Key>UserName</Key><Value>ann@example.org</Value></String>
     <String><Key>Password</Key><Value ProtectInMemory="True">s3cr&#233;t &lt;p&#228;ss&gt;</Value></String>
     <String><Key>URL</Key><Value>https://mail.example.org</Value></String>
     <String><Key>Notes</Key><Value>first line
second line</Value></String>
     <String><Key>otp</Key><Value ProtectInMemory="True">otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP</Value></String>
     <String><Key>Recovery code</Key><Value ProtectInMemory="True">1234-5678</Value></String>
     <String><Key>Account id</Key><Value>A-77</Value></String>
     <Binary><Key>keys.txt</Key><Value Ref="0"/></Binary>
     <Binary><Key>hello.txt</Key><Value Ref="1"/></Binary>
     )" + customData +
           R"(
     <History>
      <Entry>
       <UUID>AAAAAAAAAAAAAAAAAAAAEQ==</UUID>
       <Times><CreationTime>2019-04-02T10:11:12Z</CreationTime><LastModificationTime>2020-06-01T08:00:00Z</LastModificationTime></Times>
       <String><Key>Title</Key><Value>Mail</Value></String>
       <String><Key>Password</Key><Value ProtectInMemory="True">older</Value></String>
      </Entry>
     </History>
    </Entry>
    <Group>
     <UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID>
     <Name>Shops</Name>
     <Entry>
      <UUID>AAAAAAAAAAAAAAAAAAAAEg==</UUID>
      <Times><CreationTime>2018-05-06T07:08:09Z</CreationTime><LastModificationTime>2018-05-06T07:08:09Z</LastModificationTime></Times>
      <String><Key>Title</Key><Value>Books</Value></String>
      <String><Key>UserName</Key><Value>ann</Value></String>
      <String><Key>Password</Key><Value ProtectInMemory="True">pw</Value></String>
     </Entry>
    </Group>
   </Group>
   <Group>
    <UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>
    <Name>Recycle Bin</Name>
    <Entry>
     <UUID>AAAAAAAAAAAAAAAAAAAAEw==</UUID>
     <String><Key>Title</Key><Value>Gone</Value></String>
    </Entry>
   </Group>
  </Group>
 </Root>
</KeePassFile>
)";
}

// The texts given here end in Z and are parsed as UTC already, so setting the zone does not move
// them; it only makes the zone explicit.
QDateTime Utc(const char* text)
{
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

// Finds an entry by title, so the checks do not depend on the order in which a reader hands the
// entries over. Null means absent, which is also how the deleted entry is shown to be left out.
// The pointer leads into data.entries and is void once data is read into again.
const TImportedEntry* EntryTitled(const TImportedData& data, const QString& title)
{
    for (const TImportedEntry& entry : data.entries)
        if (entry.title == title)
            return &entry;
    return nullptr;
}

// The first field of that name or null; callers that need its value check the pointer first or
// have seen the field already.
const TImportedField* FieldNamed(const TImportedEntry& entry, const QString& name)
{
    for (const TImportedField& field : entry.fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

// Everything the source XML says, checked against what a reader gave.
void CheckContent(const TImportedData& data, bool withFiles = true)
{
    // Three, not four: "Mail", "Books" and "Top" count, and the entry in the recycle bin does not.
    // With withFiles false the attachments are expected to be reported instead of carried.
    QCOMPARE(data.entries.size(), 3);
    const TImportedEntry* mail = EntryTitled(data, QStringLiteral("Mail"));
    QVERIFY(mail);
    QCOMPARE(mail->groupPath, QStringList{QStringLiteral("Internet")});
    QCOMPARE(mail->userName, QStringLiteral("ann@example.org"));
    // The escapes of the XML must come out as characters, &#233; as é and &lt; as a plain angle
    // bracket. The accents also show that the text passes through encryption and decoding as
    // UTF-8.
    QCOMPARE(mail->password, QStringLiteral("s3cr\u00e9t <p\u00e4ss>"));
    QCOMPARE(mail->urls, QStringList{QStringLiteral("https://mail.example.org")});
    QCOMPARE(mail->notes, QStringLiteral("first line\nsecond line"));
    QCOMPARE(mail->totp, QStringLiteral("otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV"));
    const TImportedField* recovery = FieldNamed(*mail, QStringLiteral("Recovery code"));
    QVERIFY(recovery);
    QCOMPARE(recovery->value, QStringLiteral("1234-5678"));
    QVERIFY(recovery->secret);
    const TImportedField* account = FieldNamed(*mail, QStringLiteral("Account id"));
    QVERIFY(account);
    QCOMPARE(account->value, QStringLiteral("A-77"));
    QVERIFY(!account->secret);
    // Both sides are brought to UTC, so the comparison holds whatever zone the reader gives its
    // times in.
    QCOMPARE(mail->created.toUTC(), Utc("2019-04-02T10:11:12Z"));
    QCOMPARE(mail->modified.toUTC(), Utc("2021-12-31T23:59:58Z"));
    // An attachment whose content the source lacks must not become an empty file; it is named in
    // notCarried so that the user learns of it.
    if (!withFiles) {
        QCOMPARE(mail->files.size(), 0);
        QVERIFY(data.notCarried.join(QLatin1Char('\n'))
                    .contains(QLatin1String("'keys.txt' is not in")));
    }
    QCOMPARE(mail->files.size(), withFiles ? 2 : 0);
    QList<QPair<QString, QByteArray>> files;
    for (const TImportedFile& file : mail->files)
        files << qMakePair(file.name, file.content);
    // The order of attachments is no part of the contract. Sorted by name, hello.txt comes first
    // and keys.txt second.
    std::sort(files.begin(), files.end());
    if (withFiles) {
        QCOMPARE(files[0], qMakePair(QStringLiteral("hello.txt"), QByteArray("hello")));
        // The length 8 is needed because of the zero byte in the middle: three letters, the zero,
        // three letters and the line break. A reader that treated the content as a C string would
        // hand over only "one".
        QCOMPARE(files[1], qMakePair(QStringLiteral("keys.txt"), QByteArray("one\0two\n", 8)));
    }
    // The former version sits inside the <History> of the entry. It has to end up in the history
    // and not as a second entry titled "Mail", which the count at the top would reveal.
    QCOMPARE(mail->history.size(), 1);
    QCOMPARE(mail->history[0].password, QStringLiteral("older"));
    QCOMPARE(mail->history[0].modified.toUTC(), Utc("2020-06-01T08:00:00Z"));

    const TImportedEntry* books = EntryTitled(data, QStringLiteral("Books"));
    QVERIFY(books);
    QCOMPARE(books->groupPath, (QStringList{QStringLiteral("Internet"), QStringLiteral("Shops")}));
    QCOMPARE(books->password, QStringLiteral("pw"));
    QCOMPARE(books->created.toUTC(), Utc("2018-05-06T07:08:09Z"));

    const TImportedEntry* top = EntryTitled(data, QStringLiteral("Top"));
    QVERIFY(top);
    // The root group "Passwords" is not part of a path. An entry directly in it has an empty path,
    // and one in "Internet" below it has just that one name.
    QCOMPARE(top->groupPath, QStringList());
    QVERIFY(!EntryTitled(data, QStringLiteral("Gone")));
    const QString notCarried = data.notCarried.join(QLatin1Char('\n'));
    // What is left behind has to be said: the deleted entries, and the reference that stands where
    // a password should be.
    QVERIFY2(notCarried.contains(QLatin1String("recycle bin")), qPrintable(notCarried));
    QVERIFY2(notCarried.contains(QLatin1String("{REF:")), qPrintable(notCarried));
}

} // namespace

// Holds the cases together with the helpers that make and change databases. The folder is created
// with the object and removed with it, so files with passwords in them do not outlive the run.
class TestKdbxReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // A file that cannot be opened gives the same empty result as an empty one. Callers therefore
    // first check the step that should have written it.
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Truncation matters because names are reused: a short key file written over a longer one must
    // not keep the old tail. A partial write counts as failure.
    static bool WriteAll(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

    // Runs a program with `input` on its standard input; its output, or a
    // failed check with what it said.
    static bool Run(const QString& program, const QStringList& arguments, const QByteArray& input,
                    QByteArray* output = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets a Qt program start on a machine without a display, such as a build server.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // False here means that the program could not be started at all, for example because it is
        // not installed. The arguments -1 mean that neither this wait nor the one for the end has
        // a time limit.
        if (!process.waitForStarted(-1))
            return false;
        process.write(input);
        // Closing the channel gives the program an end of input once the bytes are written.
        // Without it a program that reads on would wait for ever, and so would the test.
        process.closeWriteChannel();
        process.waitForFinished(-1);
        const QByteArray out = process.readAllStandardOutput();
        // The output is handed over before the exit code is judged, so the caller has it after a
        // failure as well.
        if (output)
            *output = out;
        // The exit code has a meaning only after a normal exit, so a crash is tested for first.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qWarning("%s failed: %s", qPrintable(program),
                     process.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // A KDBX file made by keepassxc-cli from the source XML: KDBX 4 when
    // the XML has what only KDBX 4 keeps, else 3.1; with a key file when one
    // is named (keepassxc-cli makes it when it does not exist).
    bool Make(const QString& kdbx, bool kdbx4, const QString& keyFile = QString(),
              const QByteArray& password = "pw")
    {
        const QString xml = Path(QStringLiteral("source.xml"));
        // The rows of a test share one file name. Removing the old database first means that the
        // import does not meet it and that no later step can read the file of a former row by
        // mistake.
        QFile::remove(kdbx);
        if (!WriteAll(xml, SourceXml(kdbx4)))
            return false;
        // The -t option asks for a key derivation of about 100 ms, which keeps the many databases
        // made here quick to write and to open.
        QStringList arguments{QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-t"),
                              QStringLiteral("100")};
        QByteArray input;
        // With -p the program asks for the password and then for its repetition, so "pw" is sent
        // as two lines. An empty password leaves the option out, and the database is then locked
        // by the key file alone.
        if (!password.isEmpty()) {
            arguments << QStringLiteral("-p");
            input = password + '\n' + password + '\n';
        }
        if (!keyFile.isEmpty())
            arguments << QStringLiteral("--set-key-file") << keyFile;
        arguments << xml << kdbx;
        return Run(QStringLiteral("keepassxc-cli"), arguments, input);
    }

    // Changes the key derivation and the cipher of a KDBX file with
    // pykeepass, which writes it anew; keepassxc-cli then says what it is.
    bool Rekey(const QString& kdbx, const QString& kdf, const QString& cipher, QByteArray& info,
               const QString& keyFile = QString())
    {
        // The script opens the file with the password "pw", so it works only on databases made
        // with that one. For Argon2 it drops the AES-KDF items and puts in the parallelism,
        // memory, passes and version. A KDBX 3.1 file has no such dictionary and keeps AES-KDF
        // with 1000 rounds, whatever kdf says. The IV is 12 bytes for ChaCha20 and 16 for AES.
        // Deleting header['data'] makes the library build the header from the changed values
        // instead of writing the old bytes again.
        const QString script = QStringLiteral(R"(
import os, sys
from pykeepass import PyKeePass
path, kdf, cipher, keyfile = sys.argv[1:5]
kp = PyKeePass(path, password='pw', keyfile=keyfile or None)
header = kp.kdbx.header.value
dynamic = header.dynamic_header
if header.major_version == 4:
    params = dynamic.kdf_parameters.data.dict
    if kdf == 'aeskdf':
        params['R'].value = 1000
    else:
        for key in list(params.keys()):
            if key not in ('$UUID', 'S'):
                del params[key]
        ids = {'argon2d': 'ef636ddf8c29444b91f7a9a403e30a0c', 'argon2id': '9e298b1956db4773b23dfc3ec6f0a1e6'}
        params['$UUID'].value = bytes.fromhex(ids[kdf])
        from construct import Container
        def entry(type_, key, value):
            return Container(type=type_, key=key, value=value, next_byte=0)
        params['P'] = entry(4, 'P', 2)
        params['M'] = entry(5, 'M', 8 * 1024 * 1024)
        params['I'] = entry(5, 'I', 3)
        params['V'] = entry(4, 'V', 19)
        params['S'].value = os.urandom(32)
    # Each item says whether another follows it.
    keys = list(params.keys())
    for key in keys:
        params[key].next_byte = 0 if key == keys[-1] else 1
else:
    dynamic.transform_rounds.data = 1000
    # The content's check of the header would no longer hold.
    meta = kp.tree.find('Meta')
    for check in meta.findall('HeaderHash'):
        meta.remove(check)
dynamic.cipher_id.data = cipher
dynamic.encryption_iv.data = os.urandom(12 if cipher == 'chacha20' else 16)
del kp.kdbx.header['data']
kp.save()
)");
        // With -c the script's own arguments begin at argv[1]. An empty keyFile is still passed,
        // since the script unpacks exactly four values and turns the empty one into None.
        QStringList arguments{QStringLiteral("-c"), script, kdbx, kdf, cipher, keyFile};
        if (!Run(QStringLiteral("/usr/bin/python3"), arguments, QByteArray()))
            return false;
        QStringList infoArguments{QStringLiteral("db-info"), QStringLiteral("-q")};
        if (!keyFile.isEmpty())
            infoArguments << QStringLiteral("-k") << keyFile;
        // A second program has to open the rewritten file before our reader sees it. If the
        // rewriting went wrong, the case fails here and the reader is not blamed for it.
        return Run(QStringLiteral("keepassxc-cli"), infoArguments << kdbx, "pw\n", &info);
    }

private slots:
    // QTest runs this before the other cases and skips them all when it fails, so none of them has
    // to check the folder again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // An empty kdf leaves the file as keepassxc-cli wrote it; otherwise Rekey changes it, and info
    // is the line that db-info must then show. The version bytes are the minor and then the major
    // number, each in two bytes with the low one first, so 01 00 03 00 is 3.1. Their length is
    // given because they contain zeros.
    void readsWhatKeePassXcWrote_data()
    {
        QTest::addColumn<bool>("kdbx4");
        QTest::addColumn<QString>("kdf");
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("info");
        // As keepassxc-cli writes them itself.
        QTest::newRow("4, AES-KDF, AES")
            << true << QString() << QString() << QByteArray("\x00\x00\x04\x00", 4)
            << QByteArray("KDF: AES");
        QTest::newRow("3.1, AES-KDF, AES")
            << false << QString() << QString() << QByteArray("\x01\x00\x03\x00", 4)
            << QByteArray("KDF: AES");
        // Changed by pykeepass, and read back by keepassxc-cli.
        QTest::newRow("4, Argon2d, AES")
            << true << "argon2d"
            << "aes256" << QByteArray("\x00\x00\x04\x00", 4) << QByteArray("KDF: Argon2d");
        QTest::newRow("4, Argon2id, ChaCha20")
            << true << "argon2id"
            << "chacha20" << QByteArray("\x00\x00\x04\x00", 4) << QByteArray("KDF: Argon2id");
        QTest::newRow("4, AES-KDF, ChaCha20")
            << true << "aeskdf"
            << "chacha20" << QByteArray("\x00\x00\x04\x00", 4) << QByteArray("Cipher: ChaCha20");
        QTest::newRow("3.1, AES-KDF, ChaCha20")
            << false << "aeskdf"
            << "chacha20" << QByteArray("\x01\x00\x03\x00", 4) << QByteArray("Cipher: ChaCha20");
    }

    void readsWhatKeePassXcWrote()
    {
        QFETCH(bool, kdbx4);
        QFETCH(QString, kdf);
        QFETCH(QString, cipher);
        const QString kdbx = Path(QStringLiteral("made.kdbx"));
        QVERIFY(Make(kdbx, kdbx4));
        QFETCH(QByteArray, info);
        if (!kdf.isEmpty()) {
            QByteArray said;
            QVERIFY(Rekey(kdbx, kdf, cipher, said));
            QVERIFY2(said.contains(info), said.constData());
        }
        const QByteArray file = ReadAll(kdbx);
        // The version follows the two signatures of four bytes each. Checking it proves that the
        // row tests the format it is named after, should a newer keepassxc-cli choose another one.
        QTEST(file.mid(8, 4), "version");
        TImportedData data;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY2(ReadKdbx(file, {QByteArray("pw"), std::nullopt}, data, error, &failure),
                 qPrintable(error));
        CheckContent(data);
        // A failed QCOMPARE in CheckContent leaves only that function, not this one. Without this
        // question the case would go on and bury the first failure under later ones.
        if (QTest::currentTestFailed())
            return;

        // The wrong password is said as such; KDBX 3.1 cannot tell it from damage.
        QVERIFY(!ReadKdbx(file, {QByteArray("wrong"), std::nullopt}, data, error, &failure));
        // The kind of failure matters beyond the message: a caller can ask for the password again
        // after WrongKey, which would be pointless for a damaged file.
        QCOMPARE(failure, TKdbxFailure::WrongKey);
        QVERIFY(error.contains(QLatin1String("wrong")));
        // A changed byte in the middle of the content.
        QByteArray damaged = file;
        // The exclusive or flips one bit, so the byte is sure to differ. In a file of 2000 bytes
        // it is byte 1040, well past the header, so the key is still accepted and only the content
        // is broken.
        damaged[damaged.size() / 2 + 40] = char(damaged[damaged.size() / 2 + 40] ^ 0x20);
        QVERIFY(!ReadKdbx(damaged, {QByteArray("pw"), std::nullopt}, data, error, &failure));
        // Once the key is known good (the header's check in KDBX 4, the start
        // bytes in 3.1), damage is said as damage.
        QCOMPARE(failure, TKdbxFailure::Damaged);
    }

    // The rows go through the forms a KeePass key file can take: XML of version 2.0 and 1.0, the
    // raw 32 bytes of a key, the same in 64 hex digits, and any other file, of which a hash is
    // used. The reader has to tell them apart and come to the same key as keepassxc-cli.
    void opensWithAKeyFile_data()
    {
        QTest::addColumn<QByteArray>("keyFile");
        QTest::addColumn<bool>("withPassword");
        // Empty: keepassxc-cli makes one (XML, version 2.0).
        QTest::newRow("made by keepassxc-cli") << QByteArray() << true;
        QTest::newRow("made by keepassxc-cli, no password") << QByteArray() << false;
        QTest::newRow("XML 1.0") << QByteArray(
                                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                        "<KeyFile><Meta><Version>1.00</Version></Meta>"
                                        "<Key><Data>AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="
                                        "</Data></Key></KeyFile>\n")
                                 << true;
        // All of these characters are hex digits too, but there are only 32 of them, so they are
        // the key itself and not its hex form.
        QTest::newRow("32 bytes") << QByteArray("0123456789abcdef0123456789ABCDEF") << true;
        // Small and capital digits are mixed, as both have to be accepted.
        QTest::newRow("64 hex digits")
            << QByteArray("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF")
            << true;
        // The zero byte makes the length necessary. A key file of this kind is binary and must be
        // used whole, not as text up to the first zero.
        QTest::newRow("any other file") << QByteArray("a photo, say\n\x00\xff", 16) << true;
    }

    void opensWithAKeyFile()
    {
        QFETCH(QByteArray, keyFile);
        QFETCH(bool, withPassword);
        const QString keyPath = Path(QStringLiteral("key.keyx"));
        // The key file of the row before has to go, because keepassxc-cli makes a new one only
        // where none exists.
        QFile::remove(keyPath);
        if (!keyFile.isEmpty())
            QVERIFY(WriteAll(keyPath, keyFile));
        const QString kdbx = Path(QStringLiteral("keyed.kdbx"));
        QVERIFY(Make(kdbx, true, keyPath, withPassword ? QByteArray("pw") : QByteArray()));
        const QByteArray file = ReadAll(kdbx);
        const QByteArray key = ReadAll(keyPath);
        // Confirms that the program still writes the 2.0 form; with another one, the two rows
        // named after it would test something else.
        if (keyFile.isEmpty())
            QVERIFY2(key.contains("<Version>2.0</Version>"), key.constData());
        // No password and an empty password are different keys in KDBX, since an empty one still
        // adds its hash to the key. The row without a password therefore passes nullopt and not an
        // empty array.
        const std::optional<QByteArray> password =
            withPassword ? std::optional<QByteArray>("pw") : std::nullopt;
        TImportedData data;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY2(ReadKdbx(file, {password, key}, data, error), qPrintable(error));
        CheckContent(data);
        // Without the key file, or with another one, the key is wrong.
        QVERIFY(!ReadKdbx(file, {QByteArray("pw"), std::nullopt}, data, error, &failure));
        QCOMPARE(failure, TKdbxFailure::WrongKey);
        // One byte more is enough for another key. It can also change the form: the 32 raw bytes
        // become 33, which is then just any other file.
        QVERIFY(!ReadKdbx(file, {password, key + "x"}, data, error, &failure));
        QCOMPARE(failure, TKdbxFailure::WrongKey);
    }

    // A version 2.0 key file checks its key: a changed digit is refused as
    // a damaged key file, never taken for another key.
    void refusesADamagedXmlKeyFile()
    {
        const QString keyPath = Path(QStringLiteral("checked.keyx"));
        QFile::remove(keyPath);
        const QString kdbx = Path(QStringLiteral("checked.kdbx"));
        QVERIFY(Make(kdbx, true, keyPath));
        QByteArray key = ReadAll(keyPath);
        // The search is for "<Data" without the closing bracket, because the element carries an
        // attribute in version 2.0. The text begins after the next '>'.
        const qsizetype data = key.indexOf("<Data");
        qsizetype digit = key.indexOf('>', data) + 1;
        QVERIFY(data > 0 && digit > 0);
        // The key's digits are laid out in groups on lines of their own.
        while (digit < key.size() && std::isspace(uchar(key[digit])))
            ++digit;
        // Makes sure that a digit of the key is changed and not a bracket. The cast to uchar is
        // needed because these functions are undefined for negative values, which a plain char can
        // have.
        QVERIFY(std::isxdigit(uchar(key[digit])));
        // A 0 becomes 1 and anything else becomes 0, so the digit always changes and stays a valid
        // hex digit. The file is then well formed, and only the check value can reveal the change.
        key[digit] = key[digit] == '0' ? '1' : '0';
        TImportedData read;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY(!ReadKdbx(ReadAll(kdbx), {QByteArray("pw"), key}, read, error, &failure));
        // The failure is of the kind WrongKey because the database itself is intact; the message
        // is what tells the user that the key file is at fault.
        QCOMPARE(failure, TKdbxFailure::WrongKey);
        QVERIFY2(error.contains(QLatin1String("does not match its check")), qPrintable(error));
    }

    // Parameters past the bounds are refused before any work, saying why;
    // the header is changed by hand where the value lies.
    void refusesKeyDerivationBeyondBounds_data()
    {
        // The item is the one-letter name of a parameter in the header, value is what gets written
        // there, and why is a piece of the expected message. Two GiB are 2048 MiB, the number the
        // message has to show. The other two rows use little memory but ask for so much work that
        // only an estimate can refuse them in time.
        QTest::addColumn<QString>("kdf");
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QString>("why");
        QTest::newRow("Argon2 memory over 1 GiB")
            << "argon2id" << QByteArray("M") << quint64(2) * 1024 * 1024 * 1024
            << QStringLiteral("2048 MiB of memory");
        QTest::newRow("Argon2 passes for minutes")
            << "argon2d" << QByteArray("I") << quint64(100000) << QStringLiteral("minutes");
        QTest::newRow("AES-KDF rounds for minutes")
            << "aeskdf" << QByteArray("R") << (quint64(1) << 40) << QStringLiteral("minutes");
    }

    void refusesKeyDerivationBeyondBounds()
    {
        QFETCH(QString, kdf);
        QFETCH(QByteArray, item);
        QFETCH(quint64, value);
        const QString kdbx = Path(QStringLiteral("bounds.kdbx"));
        QVERIFY(Make(kdbx, true));
        QByteArray info;
        // Rekey gives the file the derivation that the row needs, so the item to be changed is
        // present. What db-info says is not of interest here.
        QVERIFY(Rekey(kdbx, kdf, QStringLiteral("aes256"), info));
        QByteArray file = ReadAll(kdbx);
        // A UInt64 item of the variant dictionary: type 5, the key's length
        // and the key, the value's length 8.
        const QByteArray prefix =
            QByteArray("\x05\x01\x00\x00\x00", 5) + item + QByteArray("\x08\x00\x00\x00", 4);
        // For "M" the pattern is 05, 01 00 00 00, the letter M, 08 00 00 00, and the eight bytes
        // of the value follow directly. The type and both lengths are part of it because a single
        // letter would turn up by chance elsewhere.
        const qsizetype at = file.indexOf(prefix);
        QVERIFY(at > 0);
        // The value is written with its low byte first, as the header stores it. Two GiB,
        // 0x80000000, become 00 00 00 80 00 00 00 00.
        for (int i = 0; i < 8; ++i)
            file[at + prefix.size() + i] = char((value >> (8 * i)) & 0xFF);
        TImportedData data;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY(!ReadKdbx(file, {QByteArray("pw"), std::nullopt}, data, error, &failure));
        // KDBX 4 stores a hash of the header, which no longer fits after this change. Expecting
        // Refused and not Damaged therefore demands that the bounds are judged before that hash,
        // as well as before the key is derived.
        QCOMPARE(failure, TKdbxFailure::Refused);
        QFETCH(QString, why);
        QVERIFY2(error.contains(why), qPrintable(error));
    }

    // A cut of zero or more keeps that many bytes from the start, and a negative one takes bytes
    // off the end. The rows stop the reader at different stages, from no bytes at all to a content
    // that lacks its last 100.
    void refusesWhatIsNoKdbxFile_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("nothing") << 0;
        QTest::newRow("the signature only") << 8;
        QTest::newRow("inside the header") << 60;
        QTest::newRow("inside the content") << -100;
    }

    void refusesWhatIsNoKdbxFile()
    {
        QFETCH(int, cut);
        const QString kdbx = Path(QStringLiteral("cut.kdbx"));
        QVERIFY(Make(kdbx, true));
        QByteArray file = ReadAll(kdbx);
        // For -100 this is chopped(100), the file without its last 100 bytes. The password is
        // right in every row, so the missing bytes are the only fault.
        file = cut >= 0 ? file.left(cut) : file.chopped(-cut);
        TImportedData data;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY(!ReadKdbx(file, {QByteArray("pw"), std::nullopt}, data, error, &failure));
        // An empty or cut file is Damaged even when the reader never gets as far as the key;
        // WrongKey would send the user looking for another password.
        QCOMPARE(failure, TKdbxFailure::Damaged);
        QVERIFY(!error.isEmpty());
    }

    void refusesKeePass1Files()
    {
        // KeePass 1's signatures, then the rest of its 124-byte header.
        const QByteArray file = QByteArray::fromHex("03d9a29a65fb4bb5") + QByteArray(116, '\0');
        TImportedData data;
        QString error;
        TKdbxFailure failure = TKdbxFailure::None;
        QVERIFY(!ReadKdbx(file, {QByteArray("pw"), std::nullopt}, data, error, &failure));
        // Refused and not Damaged: the file may be whole, but it is of a format that is not read
        // here. Zeros fill up the header, so the signatures have to be enough to recognise it.
        QCOMPARE(failure, TKdbxFailure::Refused);
        QVERIFY2(error.contains(QLatin1String("KeePass 1")), qPrintable(error));
    }

    void readsKeePassXcsXmlExport_data()
    {
        // The two formats differ in what the export contains, so the same flag that chooses the
        // format also tells the test whether to expect the attachments.
        QTest::addColumn<bool>("kdbx4");
        QTest::newRow("of KDBX 3.1") << false;
        // keepassxc-cli names the attached files of a KDBX 4 file but leaves
        // their content out: said as not carried.
        QTest::newRow("of KDBX 4") << true;
    }

    // keepassxc-cli's XML export: protected values in clear, marked.
    void readsKeePassXcsXmlExport()
    {
        QFETCH(bool, kdbx4);
        const QString kdbx = Path(QStringLiteral("exported.kdbx"));
        QVERIFY(Make(kdbx, kdbx4));
        QByteArray xml;
        // The export goes to standard output, from where Run collects it, so the passwords in
        // clear are not written to a file by this step.
        QVERIFY(Run(QStringLiteral("keepassxc-cli"),
                    {QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                     QStringLiteral("xml"), kdbx},
                    "pw\n", &xml));
        // The function that recognises the format is tried on a real export, not only on a header
        // written by hand.
        QVERIFY(LooksLikeKeePassXml(xml));
        TImportedData data;
        QString error;
        QVERIFY2(ReadKeePassXml(xml, {}, data, error), qPrintable(error));
        // For KDBX 4 the files are expected to be missing and reported, for 3.1 to be there with
        // their content.
        CheckContent(data, !kdbx4);
        const TImportedEntry* mail = EntryTitled(data, QStringLiteral("Mail"));
        QVERIFY(mail);
        QVERIFY(FieldNamed(*mail, QStringLiteral("Recovery code"))->secret);
    }

    // keepassxc-cli's CSV export: no secret marks, but every value and time.
    void readsKeePassXcsCsvExport()
    {
        const QString kdbx = Path(QStringLiteral("csv.kdbx"));
        // The source with custom data is used, so this is the export of a KDBX 4 file.
        QVERIFY(Make(kdbx, true));
        QByteArray csv;
        QVERIFY(Run(QStringLiteral("keepassxc-cli"),
                    {QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                     QStringLiteral("csv"), kdbx},
                    "pw\n", &csv));
        TImportedData data;
        QString error;
        QVERIFY2(ReadKeePassXcCsv(csv, data, error), qPrintable(error));
        // CheckContent does not fit here: a CSV record has no former passwords, no attachments and
        // no marks for secret fields. The values that it does carry are compared one by one below.
        QCOMPARE(data.entries.size(), 3);
        const TImportedEntry* mail = EntryTitled(data, QStringLiteral("Mail"));
        QVERIFY(mail);
        QCOMPARE(mail->groupPath, QStringList{QStringLiteral("Internet")});
        QCOMPARE(mail->userName, QStringLiteral("ann@example.org"));
        QCOMPARE(mail->password, QStringLiteral("s3cr\u00e9t <p\u00e4ss>"));
        QCOMPARE(mail->urls, QStringList{QStringLiteral("https://mail.example.org")});
        QCOMPARE(mail->notes, QStringLiteral("first line\nsecond line"));
        // Only the secret is looked for and not the whole link, as the program may write the link
        // with parameters that the source does not have.
        QVERIFY2(mail->totp.contains(QLatin1String("JBFHX9CSUMMI2IFV")), qPrintable(mail->totp));
        QCOMPARE(mail->created.toUTC(), Utc("2019-04-02T10:11:12Z"));
        QCOMPARE(mail->modified.toUTC(), Utc("2021-12-31T23:59:58Z"));
        const TImportedEntry* books = EntryTitled(data, QStringLiteral("Books"));
        QVERIFY(books);
        QCOMPARE(books->groupPath,
                 (QStringList{QStringLiteral("Internet"), QStringLiteral("Shops")}));
        const TImportedEntry* top = EntryTitled(data, QStringLiteral("Top"));
        QVERIFY(top);
        QCOMPARE(top->groupPath, QStringList());
        // The deleted entry is left out of the count above, and here too the user has to be told.
        QVERIFY(data.notCarried.join(QLatin1Char('\n')).contains(QLatin1String("recycle bin")));

        // A CSV with just two columns is well formed but not KeePassXC's. It is refused by its
        // header, since guessing at the columns could put a password where it is shown.
        QVERIFY(!ReadKeePassXcCsv("\"Title\",\"Password\"\r\n\"a\",\"b\"\r\n", data, error));
        QVERIFY(error.contains(QLatin1String("header")));
    }

    void refusesHostileXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("why");
        // The entity is declared but not used in the document, so the declaration alone has to
        // lead to the refusal. Entities that expand into one another could otherwise blow a small
        // file up to an enormous size.
        QTest::newRow("a document type")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a "
                          "\"aaaa\">]><KeePassFile/>")
            << QStringLiteral("document type");
        // The 200 groups are all closed again, so the document is well formed and only its depth
        // can be the reason. A reader that calls itself for each group would need stack for every
        // level.
        QByteArray deep = "<KeePassFile><Root>";
        for (int i = 0; i < 200; ++i)
            deep += "<Group><Name>g</Name>";
        for (int i = 0; i < 200; ++i)
            deep += "</Group>";
        deep += "</Root></KeePassFile>";
        QTest::newRow("groups too deep") << deep << QStringLiteral("nested");
        // The text ends inside a name. The group begun so far must not be taken for a complete
        // document.
        QTest::newRow("cut short")
            << QByteArray("<KeePassFile><Root><Group><Name>g") << QStringLiteral("damaged");
        QTest::newRow("another document")
            << QByteArray("<html><body/></html>") << QStringLiteral("no KeePass XML");
    }

    void refusesHostileXml()
    {
        QFETCH(QByteArray, xml);
        TImportedData data;
        QString error;
        // Only the return value and the message are checked, as this reader is called without a
        // place for the kind of failure.
        QVERIFY(!ReadKeePassXml(xml, {}, data, error));
        QFETCH(QString, why);
        QVERIFY2(error.contains(why), qPrintable(error));
    }
};

// Runs the cases without a GUI application; the programs started by Run get their own platform
// setting there.
QTEST_GUILESS_MAIN(TestKdbxReader)
#include "tst_kdbxreader.moc"
