// Opens arbitrary bytes as a DSF data set, or as the header side file of a
// small valid DSF file, and reads everything a data set offers.
// First input byte: even = the rest is the DSF file, odd = the side file.
#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/DsfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <memory>

namespace {

// The first input byte decides which file receives the remaining bytes, and readAll then opens the
// matching data file. The valid file is written once per process and only its side file changes
// between runs. Reading stays shallow, with limits on size and rows, so that one input cannot take
// up the whole run.
QTemporaryDir* workDir = nullptr;
QString validFile;

// Every column gets three values to match the three row labels, with INT_MIN among the ints as an
// extreme.
void writeValidFile()
{
    validFile = workDir->filePath("valid.dsf");
    DsfWriter writer(validFile, "Fuzz", 3);
    const int ints[3] = {1, INT_MIN, 3};
    writer.writeIntColumn("n", ints, 0);
    writer.writeCategoricalColumn("g", {"A_G", "?_?", "G_G"}, 1);
    writer.writeBoolColumnWithMissing("b", {0, 2, 1});
    writer.writeRowLabels("Id", {"r1", "r2", "r3"}, false);
    writer.finish();
}

void readAll(const QString& path)
{
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("fuzz", path, &error));
    if (!set)
        return;
    // A damaged file can claim any size, so the counts are checked before preload and the loops
    // act on them.
    if (set->open() && set->rowCount() <= 100000 && set->columnCount() <= 1000) {
        set->preload();
        DataView view;
        view.setDataSet(set.get());
        for (int c = 0; c < view.columnCount(); ++c) {
            view.columnName(c);
            view.columnCategories(c);
            view.distinctValues(c);
            ColumnView<QByteArray> texts(view, c);
            ColumnView<double> numbers(view, c);
            ColumnViewBase any(view, c);
            for (int r = 0; r < view.rowCount() && r < 64; ++r) {
                texts.value(r);
                numbers.value(r);
                any.toVariant(r);
            }
        }
        for (int r = 0; r < view.rowCount() && r < 64; ++r)
            view.rowLabel(r);
    }
    set->close();
    set.reset();
    closeAllDsfFiles();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!workDir) {
        workDir = new QTemporaryDir;
        writeValidFile();
    }
    // The selector byte must exist before it is read and left out of the body.
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    QString path;
    if (data[0] & 1) {
        path = validFile;
        // WriteOnly empties the earlier side file, and leaving the branch closes this one, so its
        // bytes are written out before readAll.
        QFile side(DsfFileReader::headerCachePath(validFile));
        side.open(QIODevice::WriteOnly);
        side.write(body);
    } else {
        path = workDir->filePath("input.dsf");
        // SQLite could take a leftover journal for an interrupted transaction and roll it back
        // into the new input.
        QFile::remove(path + "-journal");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(body);
    }
    readAll(path);
    return 0;
}
