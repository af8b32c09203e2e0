// The link's genotype path against the file: an engine-like loop that reads
// every marker's allele codes through the console link (as vudirunner sets it
// up), held against a plain SQLite program that reads the same column blobs
// and decodes them to allele codes itself, on the same file in the same run.
// The last line is link_ratio=R: the link's best time over the floor's.
//
//   bench_vudi_link [--markers N] [--rows N] [--repeat N] [--keep DIR]
//                   [--only link|raw]   (one side alone, for profiling)
#include "vudi/ConsoleVudiLink.h"
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/datasets/ColumnCache.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/DsfWriter.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include <sys/resource.h>

namespace {

// Counted from zero, as the data views take it. The id in col_data starts at one, so readRaw adds
// one more: the first marker is column 5 here and id 6 there.
constexpr int firstMarkerColumn = 5; // family, individual, father, mother, one phenotype

double seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// User and system CPU seconds of the process so far.
void cpuSeconds(double* user, double* system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    *user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    *system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Timing {
    double wall = 0, user = 0, system = 0;
};

// Runs the callable once and returns its wall time with the CPU time the whole process, threads
// included, spent meanwhile. Wall time is read before the second getrusage call, which therefore
// stays out of it.
template <class Run>
Timing timed(Run run)
{
    double user0, system0, user1, system1;
    QElapsedTimer timer;
    cpuSeconds(&user0, &system0);
    timer.start();
    run();
    const double wall = seconds(timer);
    cpuSeconds(&user1, &system1);
    return {wall, user1 - user0, system1 - system0};
}

// Four of five markers carry missing genotypes and both heterozygote orders
// (five categories: int32 indexes); the others three genotypes and "?_?"
// (2-bit codes). Both stored forms go through the same path.
bool writeDataSet(const QString& path, int markers, int rows)
{
    DsfWriter writer(path, "Data", rows);
    if (!writer.isOpen())
        return false;
    std::mt19937 random(44);
    QVector<int> indexes(rows);
    // Index 0 is the missing entry, so row r has index r + 1 and a parent index of 0 means no
    // parent.
    QVector<QByteArray> ids{"?"};
    for (int r = 0; r < rows; ++r)
        ids.append("i" + QByteArray::number(r + 1));
    QVector<int> family(rows), individual(rows), father(rows), mother(rows);
    // Rows form trios with the child last: row 2 is individual 3 in family 1, with father 1 and
    // mother 2. Rows left over at the end are founders.
    for (int r = 0; r < rows; ++r) {
        family[r] = 1 + r / 3;
        individual[r] = r + 1;
        const bool child = r % 3 == 2;
        father[r] = child ? r - 1 : 0;
        mother[r] = child ? r : 0;
    }
    QVector<QByteArray> families{"?"};
    // The highest family index is 1 + (rows - 1) / 3, and this loop goes far enough to give it a
    // name: with 7001 rows the indexes reach 2334, and the list has 2335 entries including the
    // missing one.
    for (int f = 0; f <= rows / 3; ++f)
        families.append("F" + QByteArray::number(f + 1));
    QVector<double> phenotype(rows);
    for (int r = 0; r < rows; ++r)
        phenotype[r] = double(random() % 1000) / 10.0;
    // The columns must be written in this order, because the readers find the phenotype and the
    // markers by position. The chain stops at the first failed write, and the marker loop is then
    // skipped.
    bool ok = writer.writeDefaultRowLabels("Individual") &&
              writer.writeCategoricalColumn("family", family.constData(), rows, families, 0) &&
              writer.writeCategoricalColumn("id", individual.constData(), rows, ids, 0) &&
              writer.writeCategoricalColumn("father", father.constData(), rows, ids, 0) &&
              writer.writeCategoricalColumn("mother", mother.constData(), rows, ids, 0) &&
              writer.writeDoubleColumn("trait", phenotype.constData(), 0);
    const char bases[] = "ACGT";
    for (int m = 0; ok && m < markers; ++m) {
        const QByteArray a(1, bases[random() % 4]);
        // Adding 1 to 3 to the position of the first base, modulo 4, can never give the same base
        // again, so every marker has two different alleles. For G (position 2) and a draw of 1 the
        // sum is 1 + 1 + 2 = 4, which gives A.
        const QByteArray b(1, bases[(random() % 3 + 1 + (a[0] == 'A' ? 0 : a[0] == 'C' ? 1 : a[0] == 'G' ? 2 : 3)) % 4]);
        const bool indexed = m % 5 != 0;
        QVector<QByteArray> categories{"?_?", a + "_" + a, a + "_" + b, b + "_" + b};
        if (indexed)
            categories.append(b + "_" + a);
        for (int r = 0; r < rows; ++r) {
            const unsigned draw = random() % 100;
            // Out of 100 draws, 3 are missing, 37 the first homozygote, 40 the heterozygote and 15
            // the second homozygote. The last 5 go to the reversed heterozygote where that
            // category exists, else to the second homozygote, so no index exceeds the category
            // list.
            indexes[r] = draw < 3 ? 0 : draw < 40 ? 1 : draw < 80 ? 2 : draw < 95 || !indexed ? 3 : 4;
        }
        ok = writer.writeCategoricalColumn("rs" + QByteArray::number(m + 1), indexes.constData(), rows, categories, 1);
    }
    return ok && writer.finish();
}

// The link as vudirunner builds it, driven as an engine drives it: every
// marker's codes, each array read through. Returns a checksum of the codes.
qint64 readThroughLink(const QString& path, int markers, double* setUpSeconds)
{
    QElapsedTimer timer;
    timer.start();
    ColumnCache::setBudget(5242880);
    DsfFileReader::setHeaderCacheWriting(false);
    QString error;
    std::unique_ptr<DsfDataSet> dataSet(openDsfDataSet(QStringLiteral("Data"), path, &error));
    if (!dataSet || !dataSet->open()) {
        printf("open failed: %s\n", qPrintable(error));
        return -1;
    }
    qint64 sum = 0;
    {
        VudiPhenoOptions phenoOptions(new VudiPhenoOptionsData);
        VudiCompOptions compOptions(new VudiCompOptionsData);
        VudiDataOptions dataOptions(new VudiDataOptionsData);
        DataView baseView;
        baseView.setDataSet(dataSet.get());
        DataView phenoView = baseView;
        // Column 4 is the trait, the last one before the markers.
        phenoView.selectColumns({4});
        QVector<int> markerColumns;
        for (int c = firstMarkerColumn; c < firstMarkerColumn + markers; ++c)
            markerColumns.append(c);
        DataView markerView = baseView;
        markerView.selectColumns(markerColumns);
        ConsoleVudiLink link(baseView, phenoView, markerView, dataOptions, phenoOptions, compOptions,
                             QDir(QFileInfo(path).path()).filePath("out.dsf"));
        // The calls below go through the base class, the interface an engine sees, and not through
        // the console link's own type.
        VudiLink* engineSide = &link;
        const int rows = engineSide->individualCount();
        for (int m = 0; m < engineSide->markerCount(); ++m) {
            const int* codes = engineSide->markerGenotypes(m);
            if (m == 0)
                *setUpSeconds = seconds(timer); // the first marker also loads the column header
            // A marker without codes adds nothing to the sum, so if readRaw decodes nonzero codes
            // for it, the checksums differ and the run stops.
            if (!codes)
                continue;
            // Two allele codes per individual. The checksum is a plain sum, so it compares the
            // codes' total and does not depend on their order within the array.
            for (int i = 0; i < 2 * rows; ++i)
                sum += codes[i];
        }
    }
    // The link and the views refer to the data set, so the block above ends their lives before it
    // is closed and deleted.
    dataSet->close();
    dataSet.reset();
    closeAllDsfFiles();
    return sum;
}

// What a small C program does with the same file: one statement per marker
// column, its category texts split into allele pairs, its packed values
// decoded to codes into one buffer.
qint64 readRaw(const QString& path, int markers, double* setUpSeconds)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* select = nullptr;
    // Prepared once and bound anew for each marker, so the SQL is parsed a single time.
    sqlite3_prepare_v2(db, "SELECT type, string_values, data FROM col_data WHERE id = ?", -1, &select, nullptr);
    int rows = 0;
    {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT MAX(id) FROM row_data", -1, &count, nullptr);
        if (sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    // The first half holds each row's first allele and the second half its second: row i uses
    // places i and rows + i.
    std::vector<int> codes(2 * size_t(rows));
    std::vector<int> first, second;
    std::vector<std::string> alleles;
    qint64 sum = 0;
    // Gives an allele its one-based place in order of first appearance in the current marker,
    // adding it when new. Zero stays free for missing. The list is cleared for each marker, so
    // codes do not carry over.
    auto alleleCode = [&alleles](const char* text, size_t n) {
        for (size_t k = 0; k < alleles.size(); ++k)
            if (alleles[k].size() == n && memcmp(alleles[k].data(), text, n) == 0)
                return int(k) + 1;
        alleles.emplace_back(text, n);
        return int(alleles.size());
    };
    for (int m = 0; m < markers; ++m) {
        sqlite3_bind_int(select, 1, firstMarkerColumn + m + 1);
        // The statement must be reset even when no row came back, or the next bind would fail.
        if (sqlite3_step(select) != SQLITE_ROW) {
            sqlite3_reset(select);
            continue;
        }
        const int type = sqlite3_column_int(select, 0) & 0x1F;
        const char* texts = static_cast<const char*>(sqlite3_column_blob(select, 1));
        const int textBytes = sqlite3_column_bytes(select, 1);
        first.clear();
        second.clear();
        alleles.clear();
        // The category texts lie one after another, each ended by a zero byte; strnlen keeps the
        // scan inside the blob if the last one has no terminator. Categories ?_?, A_A, A_C, C_C,
        // C_A give first = 0, 1, 1, 2, 2 and second = 0, 1, 2, 2, 1.
        for (int start = 0; start < textBytes;) {
            const char* text = texts + start;
            const size_t n = strnlen(text, size_t(textBytes - start));
            const char* underscore = static_cast<const char*>(memchr(text, '_', n));
            const size_t u = underscore ? size_t(underscore - text) : 0;
            const bool missing = underscore && u == 1 && text[0] == '?';
            // The first allele must be looked up before the second, since the order of appearance
            // sets the codes.
            const int a = missing ? 0 : alleleCode(text, u);
            const int b = missing ? 0 : alleleCode(text + u + 1, n - u - 1);
            first.push_back(a);
            second.push_back(b);
            start += int(n) + 1;
        }
        // SQLite owns this memory and the category texts above. Both pointers hold only until the
        // statement is reset or stepped, so decoding is finished before the reset below.
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(select, 2));
        const int dataBytes = sqlite3_column_bytes(select, 2);
        const int categories = int(first.size());
        for (int i = 0; i < rows; ++i) {
            // Stays -1 when the blob is too short for this row or the type is neither of the two
            // handled, and such a row gets code 0 for both alleles.
            int c = -1;
            // Type 21 packs four rows into a byte, lowest bits first: row 6 is in byte 1, shifted
            // right by 4. Type 5 has four bytes per row, copied with memcpy because the blob need
            // not be aligned for int.
            if (type == 21 && i / 4 < dataBytes)
                c = (data[i / 4] >> (2 * (i % 4))) & 3;
            else if (type == 5 && 4 * i + 4 <= dataBytes)
                memcpy(&c, data + 4 * i, 4);
            // The bounds check comes before the table lookup, so an index outside the category
            // list counts as missing instead of reading past the vectors.
            const bool known = c >= 0 && c < categories;
            codes[i] = known ? first[c] : 0;
            codes[rows + i] = known ? second[c] : 0;
        }
        sqlite3_reset(select);
        if (m == 0)
            *setUpSeconds = seconds(timer);
        // A separate pass over the finished buffer, matching the pass the link side makes over its
        // array, so that both sides pay for reading the codes.
        for (int i = 0; i < 2 * rows; ++i)
            sum += codes[i];
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int markers = 20000;
    int rows = 7001;
    int repeat = 3;
    QString keepDir;
    QByteArray only;
    // Options come in pairs of name and value; an unknown name is skipped with its value, and a
    // name without a value at the end is ignored. Counts are parsed as doubles, so 2e4 means
    // 20000. At least one pass is forced, since the best times would otherwise keep their starting
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--markers")
            markers = int(QByteArray(argv[i + 1]).toDouble());
        else if (option == "--rows")
            rows = int(QByteArray(argv[i + 1]).toDouble());
        else if (option == "--repeat")
            repeat = std::max(1, int(QByteArray(argv[i + 1]).toDouble()));
        else if (option == "--keep")
            keepDir = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
    }
    QTemporaryDir scratch;
    const QString dir = keepDir.isEmpty() ? scratch.path() : keepDir;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath("genotypes.dsf");

    QElapsedTimer timer;
    // With a kept file --rows has no effect, as neither reader is given it; --markers still sets
    // how many columns are read.
    if (!keepDir.isEmpty() && QFileInfo::exists(path)) {
        printf("reusing %s\n", qPrintable(path));
    } else {
        timer.start();
        if (!writeDataSet(path, markers, rows)) {
            printf("write failed: %s\n", qPrintable(DsfWriter::lastError()));
            return 1;
        }
        printf("wrote %d markers x %d rows: %.1f MB in %.2f s\n", markers, rows, QFileInfo(path).size() / 1e6,
               seconds(timer));
    }

    double ignored = 0;
    if (only == "link" || only == "raw") {
        // This mode does no warming read, so the first run on a file may include disk time, and it
        // makes no checksum comparison.
        const Timing alone = timed([&] {
            if (only == "link")
                readThroughLink(path, markers, &ignored);
            else
                readRaw(path, markers, &ignored);
        });
        printf("%s alone: %.3f s (user %.3f, system %.3f)\n", only.constData(), alone.wall, alone.user, alone.system);
        return 0;
    }
    readRaw(path, markers, &ignored); // the file into the page cache for both sides
    // Alternating passes; each side's best pass counts, so a busy moment of
    // the shared machine does not land on one side only.
    double bestLink = 1e300, bestRaw = 1e300;
    for (int pass = 0; pass < repeat; ++pass) {
        double linkSetUp = 0, rawSetUp = 0;
        qint64 linkSum = 0, rawSum = 0;
        const Timing link = timed([&] { linkSum = readThroughLink(path, markers, &linkSetUp); });
        const Timing raw = timed([&] { rawSum = readRaw(path, markers, &rawSetUp); });
        printf("pass %d: link %.3f s (user %.3f, system %.3f, to first marker %.3f), raw sqlite %.3f s (user "
               "%.3f, system %.3f, to first marker %.3f), ratio %.3f%s\n",
               pass + 1, link.wall, link.user, link.system, linkSetUp, raw.wall, raw.user, raw.system, rawSetUp,
               link.wall / raw.wall, linkSum == rawSum ? "" : "  CODES DIFFER");
        fflush(stdout);
        // A ratio means something only if both sides produced the same codes, so a mismatch ends
        // the run before any result line is printed.
        if (linkSum != rawSum)
            return 1;
        // The two minima may come from different passes: link times 2.0 and 1.8 against raw times
        // 1.0 and 1.2 give 1.8 / 1.0 = 1.8, although the passes themselves show 2.0 and 1.5.
        bestLink = std::min(bestLink, link.wall);
        bestRaw = std::min(bestRaw, raw.wall);
    }
    printf("link_seconds=%.3f\n", bestLink);
    printf("raw_seconds=%.3f\n", bestRaw);
    printf("link_ratio=%.3f\n", bestLink / bestRaw);
    return 0;
}
