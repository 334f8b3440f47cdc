// Throughput of the cipher, against Crypto++'s RC6 in the same run, of
// reading and writing a large database, and of packing attached files
// against zlib and the cipher alone; how long the window goes without
// answering while a large file is packed.
#include "attachment.h"
#include "backgroundwork.h"
#include "dbfile.h"
#include "errors.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "rc6.h"

#include <benchmark/benchmark.h>
#include <crypto++/modes.h>
#include <crypto++/rc6.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const QByteArray kKeyText = "a database password";

QByteArray Buffer(int64_t size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

void BM_Rc6Encrypt(benchmark::State& state)
{
    QByteArray data = Buffer(state.range(0));
    for (auto _ : state) {
        EncryptBuffer(data.data(), data.size(), kKeyText);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(rc6::BlockImplementation());
}

void BM_Rc6Decrypt(benchmark::State& state)
{
    QByteArray data = Buffer(state.range(0));
    for (auto _ : state) {
        DecryptBuffer(data.data(), data.size(), kKeyText);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(rc6::BlockImplementation());
}

template <class Mode> void CryptoppRc6(benchmark::State& state)
{
    QByteArray data = Buffer(state.range(0));
    auto* bytes = reinterpret_cast<CryptoPP::byte*>(data.data());
    for (auto _ : state) {
        // Keyed on every pass, as our cipher prepares its key on every call.
        Mode mode(reinterpret_cast<const CryptoPP::byte*>(kKeyText.constData()), 16);
        mode.ProcessData(bytes, bytes, size_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CryptoppRc6Encrypt(benchmark::State& state)
{
    CryptoppRc6<CryptoPP::ECB_Mode<CryptoPP::RC6>::Encryption>(state);
}

void BM_CryptoppRc6Decrypt(benchmark::State& state)
{
    CryptoppRc6<CryptoPP::ECB_Mode<CryptoPP::RC6>::Decryption>(state);
}

// 100,000 items: 200 groups of 500, four text fields, values of 10 to 40 bytes.
std::unique_ptr<TRepository> LargeDatabase()
{
    auto repository =
        std::make_unique<TRepository>("/nonexistent/bench.svd", kKeyText, "Benchmark");
    QRandomGenerator generator(11);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-@";
    for (int g = 0; g < 200; ++g) {
        auto group = std::make_unique<TGroupObject>("Group " + QByteArray::number(g));
        for (const char* name : {"Login", "Password", "Address", "Notes"})
            group->Fields.Add(std::make_unique<TField>(name, name[0] == 'N' ? ftMemo : ftString));
        TGroupObject* added = repository->Groups()->Add(std::move(group));
        for (int i = 0; i < 500; ++i) {
            auto item = std::make_unique<TItemObject>(added);
            for (int f = 0; f < 4; ++f) {
                QByteArray text(generator.bounded(10, 41), Qt::Uninitialized);
                for (auto& c : text)
                    c = alphabet[generator.bounded(int(sizeof alphabet - 1))];
                item->Values.Add(TValue(ftString))->SetText(text);
            }
            added->Items.Add(std::move(item));
        }
    }
    return repository;
}

// The database the read benchmarks take: LargeDatabase, or the file that
// STROVA_BENCH_DATABASE names (under kKeyText, 100,000 items), so that a
// script can measure them over the file it times strova-cli with.
QByteArray ReadLargeFile()
{
    const QString path = qEnvironmentVariable("STROVA_BENCH_DATABASE");
    if (path.isEmpty())
        return SerializeDatabase(*LargeDatabase());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TStorageError("STROVA_BENCH_DATABASE cannot be read");
    return file.readAll();
}

const QByteArray& LargeFile()
{
    static const QByteArray file = ReadLargeFile();
    return file;
}

void BM_WriteDatabase(benchmark::State& state)
{
    const auto repository = LargeDatabase();
    int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray file = SerializeDatabase(*repository);
        bytes = file.size();
        benchmark::DoNotOptimize(file.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

long ResidentPages()
{
    long size = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident;
}

// Run as `strova-bench --loaded-memory-of FILE`: loads the database file in
// this fresh process and prints how much the resident size grew, in MiB.
int ReportLoadedResidentMiB(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    QByteArray file = source.readAll();
    {
        // What the library sets up on first use (the time zone, file names)
        // belongs to no database.
        TRepository first("/nonexistent/bench.svd", kKeyText, QByteArray());
    }
    ::malloc_trim(0);
    const long before = ResidentPages();
    QBuffer stream(&file);
    stream.open(QIODevice::ReadOnly);
    TRepository repository("/nonexistent/bench.svd", kKeyText, QByteArray());
    if (ReadBody(repository, stream, ReadHeader(repository, stream)) != leNone)
        return 1;
    const double mib =
        double(ResidentPages() - before) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    std::printf("%f\n", mib);
    return repository.TotalItems() > 0 ? 0 : 1;
}

// Run as `strova-bench --cipher-pass-of FILE N`: decrypts the file's bytes N
// times in memory already used once, and prints each pass in milliseconds:
// the cipher's part of the floor the command-line tool is measured against.
int ReportCipherPass(const QString& path, int passes)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly) || passes < 1)
        return 1;
    const QByteArray file = source.readAll();
    QByteArray body(file.size() - file.size() % 16, Qt::Uninitialized);
    for (int i = 0; i <= passes; ++i) {
        std::memcpy(body.data(), file.constData(), std::size_t(body.size()));
        QElapsedTimer timer;
        timer.start();
        DecryptBuffer(body.data(), body.size(), kKeyText);
        const qint64 ns = timer.nsecsElapsed();
        benchmark::DoNotOptimize(body.data());
        if (i > 0) // the first pass only brings the pages in
            std::printf("%.3f\n", double(ns) / 1e6);
    }
    return 0;
}

// How much the resident size grows by loading the database once, measured in
// a new process: in a forked one, every small allocation would land on its
// own page of the memory the benchmarks before had freed.
double LoadedResidentMiB(const QByteArray& file)
{
    QTemporaryDir folder;
    QFile copy(folder.filePath("loaded.svd"));
    if (!folder.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(file) != file.size())
        return -1;
    copy.close();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--loaded-memory-of"), copy.fileName()});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double mib = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? mib : -1;
}

// Reading into memory the previous read has just given back, as the
// cipher pass does; the tree is freed outside the timed part.
void BM_ReadDatabaseWarm(benchmark::State& state)
{
    QByteArray file = LargeFile();
    for (auto _ : state) {
        auto repository =
            std::make_unique<TRepository>("/nonexistent/bench.svd", kKeyText, QByteArray());
        QBuffer stream(&file);
        stream.open(QIODevice::ReadOnly);
        if (ReadBody(*repository, stream, ReadHeader(*repository, stream)) != leNone ||
            repository->TotalItems() != 100000)
            state.SkipWithError("the database did not load");
        state.PauseTiming();
        repository.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

void BM_ReadDatabase(benchmark::State& state)
{
    QByteArray file = LargeFile();
    // Each read takes new pages: the tree before it is freed and its memory
    // given back to the system outside the timed part, so that every
    // repetition starts from the same state instead of from a heap that
    // grew by all the reads before.
    ::malloc_trim(0);
    for (auto _ : state) {
        auto repository =
            std::make_unique<TRepository>("/nonexistent/bench.svd", kKeyText, QByteArray());
        QBuffer stream(&file);
        stream.open(QIODevice::ReadOnly);
        if (ReadBody(*repository, stream, ReadHeader(*repository, stream)) != leNone ||
            repository->TotalItems() != 100000)
            state.SkipWithError("the database did not load");
        state.PauseTiming();
        repository.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["rss_mib"] = LoadedResidentMiB(file);
    state.counters["body_mib"] = double(file.size()) / (1024.0 * 1024.0);
}

// The cipher pass alone over the same body bytes the read decrypts.
void BM_CipherOnly(benchmark::State& state)
{
    QByteArray file = LargeFile();
    for (auto _ : state) {
        QByteArray body = file.mid(40 + 9);
        DecryptBuffer(body.data(), body.size(), kKeyText);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

// The same pass into new memory each time, given back after each pass as the
// cold read gives back its tree: what fresh pages cost on this machine.
void BM_CipherOnlyCold(benchmark::State& state)
{
    const QByteArray file = LargeFile();
    const qsizetype size = file.size() - (40 + 9);
    ::malloc_trim(0); // as for BM_ReadDatabase
    for (auto _ : state) {
        // Fresh pages, filled as the read fills them, then decrypted.
        char* body = static_cast<char*>(std::malloc(std::size_t(size)));
        std::memcpy(body, file.constData() + 40 + 9, std::size_t(size));
        DecryptBuffer(body, size, kKeyText);
        benchmark::DoNotOptimize(body);
        state.PauseTiming();
        std::free(body);
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

std::unique_ptr<TRepository> LoadedDatabase()
{
    QByteArray file = LargeFile();
    auto repository =
        std::make_unique<TRepository>("/nonexistent/bench.svd", kKeyText, QByteArray());
    QBuffer stream(&file);
    stream.open(QIODevice::ReadOnly);
    if (ReadBody(*repository, stream, ReadHeader(*repository, stream)) != leNone)
        throw TStorageError("the benchmark's database did not load");
    return repository;
}

// The main window's item list showing all 100,000 items in the details
// view, drawn as a user sees it (offscreen).
struct TShownList
{
    TShownList()
    {
        panel.resize(1000, 700);
        panel.SetViewStyle(3);
        panel.show();
        QCoreApplication::processEvents();
    }
    void ShowAll() { panel.ShowItems(repository->Groups(), nullptr, QStringLiteral("All")); }
    void Draw()
    {
        panel.ListView1->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // Declared first: the list lets go of the groups before they go.
    std::unique_ptr<TRepository> repository = LoadedDatabase();
    TItemListPanel panel;
};

void BM_ShowAllItems(benchmark::State& state)
{
    TShownList shown;
    for (auto _ : state) {
        shown.ShowAll();
        shown.Draw();
        if (shown.panel.ItemList->rowCount() != 100000)
            state.SkipWithError("not every item is listed");
    }
}

// From the top of the full list to its end and back, drawn each time.
void BM_ScrollToTheEnd(benchmark::State& state)
{
    TShownList shown;
    shown.ShowAll();
    for (auto _ : state) {
        shown.panel.ListView1->scrollToBottom();
        shown.Draw();
        shown.panel.ListView1->scrollToTop();
        shown.Draw();
    }
}

// Typing into the search box: every value of the 100,000 items searched for
// a text none holds, the list's model filtered and the list drawn.
void BM_FilterItems(benchmark::State& state)
{
    TShownList shown;
    shown.ShowAll();
    for (auto _ : state) {
        shown.panel.ShowMatches(shown.repository->Groups(), QStringLiteral("no such text"), false,
                                QStringLiteral("Found"));
        shown.Draw();
        if (shown.panel.ItemList->rowCount() != 0)
            state.SkipWithError("the filter kept items");
    }
}

// Opening the database file as the window does (held, its companion copy
// taken) and showing all its items in the list, drawn.
void BM_OpenToList(benchmark::State& state)
{
    TLinuxFileSystem files;
    TFileSystem* previous = InstallFileSystem(&files);
    QTemporaryDir folder;
    const QString path = folder.filePath("opened.svd");
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(LargeFile()) != LargeFile().size())
        state.SkipWithError("the database cannot be written");
    copy.close();
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<TItemListPanel>();
        panel->resize(1000, 700);
        panel->SetViewStyle(3);
        panel->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        auto repository = std::make_unique<TRepository>(path, kKeyText, QByteArray());
        if (!repository->Open())
            state.SkipWithError("the database did not open");
        panel->ShowItems(repository->Groups(), nullptr, QStringLiteral("All"));
        panel->ListView1->viewport()->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (panel->ItemList->rowCount() != 100000)
            state.SkipWithError("not every item is listed");
        panel.reset(); // lets go of the groups before they go
        repository.reset();
        state.ResumeTiming();
    }
    InstallFileSystem(previous);
}

// ---- attached files -------------------------------------------------------

constexpr int64_t kTextSize = 64 << 20;
constexpr int64_t kPiece = 1 << 20; // the pieces the container is written in

// Text as people attach it: words of a small vocabulary, lines of varying
// length; it deflates to about a third.
QByteArray TextLike(int64_t size)
{
    static const char* const kWords[] = {
        "account", "balance", "the",     "of",      "transfer", "statement", "2026",
        "number",  "invoice", "and",     "payment", "card",     "due",       "total",
        "EUR",     "to",      "renewal", "policy",  "insured",  "a",         "date"};
    QByteArray text;
    text.reserve(size + 64);
    QRandomGenerator generator(11);
    while (text.size() < size) {
        const int words = 4 + int(generator.bounded(12));
        for (int i = 0; i < words; ++i) {
            text += kWords[generator.bounded(int(std::size(kWords)))];
            if (generator.bounded(5) == 0)
                text += QByteArray::number(generator.bounded(100000));
            text += ' ';
        }
        text += '\n';
    }
    text.truncate(size);
    return text;
}

// Files of the attachment benchmarks, in a folder of their own.
struct TAttachmentFiles
{
    TAttachmentFiles() : previous(InstallFileSystem(&files))
    {
        QFile file(Path("source.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(TextLike(kTextSize));
    }
    ~TAttachmentFiles() { InstallFileSystem(previous); }
    QString Path(const char* name) const { return folder.filePath(QLatin1String(name)); }
    // A file of `piece` written `times` over.
    void WriteRepeated(const char* name, const QByteArray& piece, int times) const
    {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (int i = 0; i < times; ++i)
            file.write(piece);
    }

    QTemporaryDir folder;
    TLinuxFileSystem files;
    TFileSystem* previous;
};

void BM_PackAttachment(benchmark::State& state)
{
    TAttachmentFiles files;
    for (auto _ : state)
        PackAttachment(files.Path("source.txt"), files.Path("packed"), kKeyText);
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

void BM_UnpackAttachment(benchmark::State& state)
{
    TAttachmentFiles files;
    PackAttachment(files.Path("source.txt"), files.Path("packed"), kKeyText);
    for (auto _ : state) {
        if (!UnpackAttachment(files.Path("packed"), files.Path("restored.txt"), kKeyText))
            state.SkipWithError("the password did not fit");
    }
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

// The same work in memory: deflate at the container's level in the same
// pieces, then encrypt the whole blocks.
QByteArray DeflateEncrypt(const QByteArray& text, const rc6::TKeyTable& table)
{
    QByteArray out(compressBound(uLong(text.size())) + 16, Qt::Uninitialized);
    z_stream zip{};
    deflateInit(&zip, 9);
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    for (int64_t at = 0; at < text.size(); at += kPiece) {
        const int64_t piece = std::min<int64_t>(kPiece, text.size() - at);
        const bool last = at + piece == text.size();
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData() + at));
        zip.avail_in = uInt(piece);
        do {
            zip.avail_out = uInt(std::min<int64_t>(kPiece, out.size() - zip.total_out));
            deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
        } while (zip.avail_in > 0 || (last && zip.avail_out == 0));
    }
    out.resize(qsizetype(zip.total_out));
    deflateEnd(&zip);
    rc6::EncryptBlocks(table, reinterpret_cast<unsigned char*>(out.data()),
                       std::size_t(out.size()) / rc6::kBlockSize);
    return out;
}

void BM_DeflateEncrypt(benchmark::State& state)
{
    const QByteArray text = TextLike(kTextSize);
    const rc6::TKeyTable table = rc6::PrepareKey(kKeyText);
    for (auto _ : state)
        benchmark::DoNotOptimize(DeflateEncrypt(text, table));
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

void BM_DecryptInflate(benchmark::State& state)
{
    const QByteArray text = TextLike(kTextSize);
    const rc6::TKeyTable table = rc6::PrepareKey(kKeyText);
    const QByteArray packed = DeflateEncrypt(text, table);
    QByteArray work(packed.size(), Qt::Uninitialized);
    std::vector<char> out(kPiece);
    for (auto _ : state) {
        // Decrypted piece by piece into a working copy, inflated as it comes.
        z_stream zip{};
        inflateInit(&zip);
        int64_t produced = 0;
        for (int64_t at = 0; at < packed.size(); at += kPiece) {
            const int64_t piece = std::min<int64_t>(kPiece, packed.size() - at);
            memcpy(work.data() + at, packed.constData() + at, std::size_t(piece));
            rc6::DecryptBlocks(table, reinterpret_cast<unsigned char*>(work.data() + at),
                               std::size_t(piece) / rc6::kBlockSize);
            zip.next_in = reinterpret_cast<Bytef*>(work.data() + at);
            zip.avail_in = uInt(piece);
            do {
                zip.next_out = reinterpret_cast<Bytef*>(out.data());
                zip.avail_out = uInt(kPiece);
                if (inflate(&zip, Z_NO_FLUSH) < Z_OK)
                    state.SkipWithError("inflate failed");
                produced += kPiece - zip.avail_out;
            } while (zip.avail_out == 0);
        }
        inflateEnd(&zip);
        if (produced != kTextSize)
            state.SkipWithError("inflated to another size");
    }
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

// The longest the window's event loop goes without turning while 200 MiB
// of noise (which packs slowest) is packed beside it, as attaching does.
void BM_LongestStallWhilePacking(benchmark::State& state)
{
    TAttachmentFiles files;
    files.WriteRepeated("noise.bin", Buffer(kPiece), 200);
    const qint64 total = QFileInfo(files.Path("noise.bin")).size();
    QWidget window;
    window.show();
    qint64 longest = 0; // over every repetition
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();
        RunInBackground(&window, QStringLiteral("Packing"), [&](const TWorkProgress& progress) {
            PackAttachment(files.Path("noise.bin"), files.Path("noise.packed"), kKeyText,
                           [&](qint64 done) { return progress(done, total); });
        });
        ticker.stop();
    }
    state.counters["longest_stall_ms"] = double(longest);
}

// Peak memory of packing and unpacking a 1 GiB file: a child process resets
// its high-water mark and reports how far it rose above where it started.
long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void BM_AttachmentPeakMemory(benchmark::State& state)
{
    TAttachmentFiles files;
    files.WriteRepeated("large.txt", TextLike(kTextSize), 16);
    for (auto _ : state) {
        int channel[2];
        if (::pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // Memory the parent freed would otherwise be reused without showing.
            ::malloc_trim(0);
            QFile reset(QStringLiteral("/proc/self/clear_refs"));
            if (reset.open(QIODevice::WriteOnly))
                reset.write("5"); // the peak starts again from what is resident now
            reset.close();
            const long before = StatusKiB("VmRSS:");
            PackAttachment(files.Path("large.txt"), files.Path("large.packed"), kKeyText);
            UnpackAttachment(files.Path("large.packed"), files.Path("large.out"), kKeyText);
            const double mib = double(StatusKiB("VmHWM:") - before) / 1024.0;
            [[maybe_unused]] const ssize_t written = ::write(channel[1], &mib, sizeof mib);
            ::_exit(0);
        }
        ::close(channel[1]);
        double mib = -1;
        if (::read(channel[0], &mib, sizeof mib) != ssize_t(sizeof mib))
            state.SkipWithError("the child reported nothing");
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
        state.counters["peak_growth_mib"] = mib;
        state.counters["file_mib"] = double(QFileInfo(files.Path("large.out")).size()) / (1 << 20);
    }
}

} // namespace

BENCHMARK(BM_Rc6Encrypt)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_Rc6Decrypt)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_CryptoppRc6Encrypt)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_CryptoppRc6Decrypt)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_WriteDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDatabaseWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CipherOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CipherOnlyCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAttachment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackAttachment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LongestStallWhilePacking)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--loaded-memory-of") == 0)
        return ReportLoadedResidentMiB(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--cipher-pass-of") == 0)
        return ReportCipherPass(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    // The list is drawn as on a screen, without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
