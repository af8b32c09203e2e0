/*
 * Builds a DSF file under a hidden temporary name and moves it over the target once it is
 * complete, or adds columns to an existing file in place. The constructor or openExisting obtains
 * the handle, the write methods check and pack their values for the dsf* functions, and finish or
 * discard gives the handle up. The column and label writers use the handle without testing it, so
 * a caller must first know that the open succeeded. The last error text and the progress target
 * are shared by the whole process, not kept per writer.
 */
#include "core/datasets/DsfWriter.h"

#include "core/datasets/DataView.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/DsfWriterCore.h"
#include "core/datasets/FileIdentity.h"
#include "core/framework/VProgress.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QString lastErrorText;
VProgress* progressTarget = nullptr;
int progressOffset = 0;
QAtomicInt temporaryCounter;

// Formats 0..7 only: a sign-extended format from a header is its low bits.
int storedFormat(int format)
{
    // For example, -1 becomes 7 and 9 becomes 1.
    return format & 7;
}

// The longest file name, less what SQLite appends for its journal.
const int kMaxTemporaryNameBytes = NAME_MAX - int(sizeof("-journal") - 1);

// The name sits in the target's own folder, so the final rename stays within one directory.
// Process id and counter keep names apart: "/data/out.dsf" in process 4711 gives
// "/data/.out.dsf.4711-0.partial" on the first call.
QString temporaryPathBeside(const QString& path)
{
    const QFileInfo target(path);
    const QString tail = QStringLiteral(".%1-%2.partial")
                             .arg(QCoreApplication::applicationPid())
                             .arg(temporaryCounter.fetchAndAddRelaxed(1));
    // A long target name is cut, so that the hidden name fits the file system
    // whatever the target's length.
    QString name = QLatin1Char('.') + target.fileName();
    // The limit counts encoded bytes, not characters, so the name is measured again after each
    // cut. A surrogate pair goes as a whole, and the leading dot always stays.
    while (name.size() > 1 && QFile::encodeName(name + tail).size() > kMaxTemporaryNameBytes)
        name.chop(name.at(name.size() - 1).isLowSurrogate() && name.size() > 2 ? 2 : 1);
    // Beside the path as the system resolves it: "link/../x" lies above
    // where the link leads, so ".." is not cleaned away by spelling.
    QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!folder.startsWith(QLatin1Char('/'))) {
        const QString current = QDir::currentPath();
        folder.prepend(current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/'));
    }
    return folder + name + tail;
}

// True when path names the same file as a DSF file open for reading.
bool isOpenInput(const QString& path)
{
    // The canonical path is empty when no such file exists, and a target that does not exist yet
    // cannot be open as input.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && DsfFileRegistry::instance().findCanonical(canonical);
}

// SQLite's side files of the file a new file is moved to, under the name
// given and under the one SQLite derives them from once the file is there.
QStringList targetSideFiles(const QString& path)
{
    // When both spellings of the path agree, the list holds three names instead of six.
    QStringList sides;
    for (const QString& name : {path, FileIdentity::entryPath(path)})
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (!sides.contains(name + QLatin1String(suffix)))
                sides.append(name + QLatin1String(suffix));
    return sides;
}

// The pointers lead into the byte arrays of texts, so they are valid only while those live
// unchanged. The count must not exceed the size of texts.
QVector<const char*> pointers(const QVector<QByteArray>& texts, int count)
{
    QVector<const char*> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = texts[i].constData();
    return out;
}

} // namespace

void dsfLastErrorCallback(const char* message)
{
    lastErrorText = QString::fromUtf8(message);
}

// Returns 1 to go on and 0 to stop. Only each hundredth row touches the progress target, so a
// cancel is noticed up to 99 rows late. With an offset of 500, row 200 reports 700.
int dsfRowProgressCallback(int row)
{
    if (row % 100 != 0 || !progressTarget)
        return 1;
    progressTarget->setProgress(row + progressOffset);
    return progressTarget->wasCanceled() ? 0 : 1;
}

// The target is not owned. Whoever sets it must reset it to null before the object goes away, or
// the row callback would use a dead pointer.
void setDsfProgressTarget(VProgress* target, int offset)
{
    progressTarget = target;
    progressOffset = offset;
}

QByteArray newBitBuffer(int rows)
{
    // Rounded up to whole bytes: 9 rows need 2 bytes.
    return QByteArray((rows + 7) / 8, '\0');
}

QByteArray newCodeBuffer(int rows)
{
    // Two bits per row, four rows to a byte: 5 rows need 2 bytes. The zero fill means that a row
    // never set reads as code 0.
    return QByteArray((rows + 3) / 4, '\0');
}

QString DsfWriter::newTemporaryPath(const QString& path)
{
    return temporaryPathBeside(path);
}

// Both checks run before anything is created, so a refused target leaves no temporary file behind.
// The reason is then in lastError.
DsfWriter::DsfWriter(const QString& filePath, const QString& dataSetName, int rows, const QString& temporaryPath)
    : path(filePath)
{
    lastErrorText = QString();
    if (isOpenInput(path)) {
        lastErrorText = QStringLiteral("%1 is open as an input data set.").arg(path);
        return;
    }
    lastErrorText = sideFileFailure(path);
    if (!lastErrorText.isEmpty())
        return;
    writePath = temporaryPath.isEmpty() ? temporaryPathBeside(path) : temporaryPath;
    handle = dsfCreate(QFile::encodeName(writePath).constData(), dataSetName.toUtf8().constData(), rows,
                       dsfLastErrorCallback);
    // A failed creation may have left a partial file under the temporary name.
    if (!handle)
        QFile::remove(writePath);
}

// The caller owns the writer, which is returned even when the open fails; lastError tells the
// reason. Since writePath is the file itself, changes are made in place, with no temporary copy to
// fall back on.
DsfWriter* DsfWriter::openExisting(const QString& filePath)
{
    DsfWriter* writer = new DsfWriter;
    writer->path = filePath;
    writer->writePath = filePath;
    writer->appendMode = true;
    // The file has its row labels already, so finish must not write default ones.
    writer->labelsWritten = true;
    lastErrorText = QString();
    if (isOpenInput(filePath))
        lastErrorText = QStringLiteral("%1 is open as an input data set.").arg(filePath);
    else
        writer->handle = dsfOpenForAppend(QFile::encodeName(filePath).constData(), dsfLastErrorCallback);
    return writer;
}

// A writer destroyed without finish drops its work: a new file is removed, an append is aborted.
DsfWriter::~DsfWriter()
{
    if (handle)
        discard();
}

int DsfWriter::rowCount() const
{
    return handle ? handle->rowCount : 0;
}

QString DsfWriter::lastError()
{
    return lastErrorText;
}

// Empty when nothing stands in the way. The constructor asks early, before any work is spent;
// finish looks again, because the folder may have changed in the meantime.
QString DsfWriter::sideFileFailure(const QString& path)
{
    for (const QString& side : targetSideFiles(path))
        if (FileIdentity::existsAsNonRegularFile(side))
            return QStringLiteral("The output file %1 cannot be written: its side file %2 is not a regular file.")
                .arg(path, side);
    return QString();
}

bool DsfWriter::refuseText(const QByteArray& text, const char* what)
{
    // The file keeps texts NUL-terminated: a NUL inside would cut or shift them.
    if (!text.contains('\0'))
        return false;
    // The quoted text ends at the NUL, as constData is read here as a C string.
    lastErrorText = QStringLiteral("The %1 \"%2\" contains a NUL byte.")
                        .arg(QString::fromLatin1(what), QString::fromUtf8(text.constData()));
    return true;
}

bool DsfWriter::refuseTexts(const QVector<QByteArray>& texts, const char* what)
{
    for (const QByteArray& text : texts)
        if (refuseText(text, what))
            return true;
    return false;
}

// Labels beyond the row count are neither checked nor written; too few are an error. The flag is
// set first, so after a failed attempt finish does not put default labels in their place.
bool DsfWriter::writeLabels(const QString& header, const QVector<QByteArray>& labels, bool showProgress)
{
    labelsWritten = true;
    const int n = handle->rowCount;
    const QByteArray headerBytes = header.toUtf8();
    if (labels.size() < n) {
        lastErrorText = QStringLiteral("%1 row labels for %2 rows.").arg(labels.size()).arg(n);
        return false;
    }
    if (refuseText(headerBytes, "row label header") || refuseTexts(labels.mid(0, n), "row label"))
        return false;
    const QVector<const char*> texts = pointers(labels, n);
    if (!showProgress) {
        setDsfProgressTarget(nullptr, 0);
        return dsfWriteRowLabels(handle, headerBytes.constData(), texts.constData(), nullptr) == 1;
    }
    VProgressHolder holder; // keeps the target alive for every callback
    setDsfProgressTarget(holder.get(), 0);
    const bool ok = dsfWriteRowLabels(handle, headerBytes.constData(), texts.constData(), dsfRowProgressCallback) == 1;
    // Reset while the holder still lives, so no later callback can reach a target that is gone.
    setDsfProgressTarget(nullptr, 0);
    return ok;
}

bool DsfWriter::writeRowLabels(const QString& header, const QVector<QByteArray>& labels, bool showProgress)
{
    return writeLabels(header, labels, showProgress);
}

bool DsfWriter::writeRowLabels(const QString& header, const ColumnView<QByteArray>& labels, bool showProgress)
{
    // The texts are copied out of the view so that their pointers stay valid during the write.
    QVector<QByteArray> texts(labels.size());
    for (int i = 0; i < texts.size(); ++i)
        texts[i] = labels.value(i);
    return writeLabels(header, texts, showProgress);
}

// Rows are numbered from 1, so three rows get the labels "1", "2" and "3".
bool DsfWriter::writeDefaultRowLabels(const QString& header)
{
    QVector<QByteArray> labels(handle->rowCount);
    for (int i = 0; i < labels.size(); ++i)
        labels[i] = QByteArray::number(i + 1);
    return writeLabels(header.isEmpty() ? QStringLiteral("Label") : header, labels, false);
}

// Gives the handle up whether or not the write succeeds, so the writer cannot be used for columns
// afterwards. Up to the rename, the old target keeps its place, though its side files may be gone
// already. The failure paths for a new file remove the temporary one.
bool DsfWriter::finish()
{
    if (!handle)
        return false;
    if (!labelsWritten)
        writeDefaultRowLabels(QString());
    const bool written = dsfFinish(handle, 0) == 1;
    handle = nullptr;
    // An append worked on the target itself, so there is nothing to move.
    if (appendMode)
        return written;
    if (!written) {
        QFile::remove(writePath);
        return false;
    }
    // The new file takes the target's place in one step; a header side file
    // of the old file no longer matches. Any other file of that name stays:
    // it may be what the caller reads. The old file's journal or WAL goes
    // first, or the next open would roll its pages into the new file.
    const QString cachePath = DsfFileReader::headerCachePath(path);
    if (DsfFileReader::isHeaderCacheFile(cachePath))
        QFile::remove(cachePath);
    for (const QString& side : targetSideFiles(path)) {
        if (FileIdentity::existsAsNonRegularFile(side)) {
            lastErrorText = sideFileFailure(path);
            QFile::remove(writePath);
            return false;
        }
        // remove also fails when there was no such file, which is the usual case. Only a side file
        // that is still there counts as an error.
        if (!QFile::remove(side) && QFileInfo::exists(side)) {
            lastErrorText = QStringLiteral("The output file %1 cannot be written: its side file %2 could not be "
                                           "removed.")
                                .arg(path, side);
            QFile::remove(writePath);
            return false;
        }
    }
    // POSIX rename replaces an existing target atomically: another process sees the old file or
    // the new one, not a mixture.
    if (::rename(QFile::encodeName(writePath).constData(), QFile::encodeName(path).constData()) != 0) {
        lastErrorText = QStringLiteral("Could not move %1 to %2: %3")
                            .arg(writePath, path, QString::fromLocal8Bit(strerror(errno)));
        QFile::remove(writePath);
        return false;
    }
    return true;
}

// For a new file, true means that nothing is left under the temporary name. That also holds after
// a successful finish, which has moved the file away. An append is true in either case.
bool DsfWriter::discard()
{
    if (!handle)
        return !appendMode ? !QFile::exists(writePath) : true;
    if (appendMode) {
        dsfAbort(handle);
        handle = nullptr;
        return true;
    }
    // The result does not matter, since the file is removed next. The handle is given up first, so
    // the file is no longer in use by this writer.
    dsfFinish(handle, 0);
    handle = nullptr;
    if (!QFile::remove(writePath) && QFile::exists(writePath)) {
        lastErrorText += QStringLiteral(" Could not remove file: %1").arg(path);
        return false;
    }
    return true;
}

// Takes packed bits, one per row as dsfSetBit lays them out. No length is passed, so the buffer
// must cover the file's row count.
bool DsfWriter::writeBoolColumn(const QByteArray& name, const char* bits, int format)
{
    if (refuseText(name, "column name"))
        return false;
    return dsfWriteBoolColumn(handle, name.constData(), reinterpret_cast<const unsigned char*>(bits),
                              storedFormat(format)) == 1;
}

// One char per row; a value other than 0 counts as true, including the 2 that
// writeBoolColumnWithMissing uses for missing.
bool DsfWriter::writeBoolColumn(const QByteArray& name, const QVector<char>& values, int format)
{
    QByteArray bits = newBitBuffer(values.size());
    for (int i = 0; i < values.size(); ++i)
        if (values[i])
            dsfSetBit(reinterpret_cast<unsigned char*>(bits.data()), i);
    bits.resize(std::max(bits.size(), (handle->rowCount + 7) / 8));
    return writeBoolColumn(name, bits.constData(), format);
}

// Values are 0 false, 1 true and 2 missing. One bit cannot hold three states, so a column with a 2
// is stored as two-bit codes without category texts; otherwise the plain bit column is enough.
// Values past the file's rows are ignored, and rows without a value get code 0.
bool DsfWriter::writeBoolColumnWithMissing(const QByteArray& name, const QVector<char>& values)
{
    if (refuseText(name, "column name"))
        return false;
    const int n = handle->rowCount;
    if (!values.contains(2))
        return writeBoolColumn(name, values, 0);
    QByteArray codes = newCodeBuffer(std::max(n, int(values.size())));
    for (int i = 0; i < values.size() && i < n; ++i)
        dsfSetCode2(reinterpret_cast<unsigned char*>(codes.data()), i, values[i] & 3);
    return dsfWriteCodedColumn(handle, name.constData(), reinterpret_cast<const unsigned char*>(codes.constData()),
                               nullptr, 0, 3) == 1;
}

bool DsfWriter::writeIntColumn(const QByteArray& name, const int* values, int format)
{
    if (refuseText(name, "column name"))
        return false;
    return dsfWriteIntColumn(handle, name.constData(), values, storedFormat(format)) == 1;
}

bool DsfWriter::writeDoubleColumn(const QByteArray& name, const double* values, int format)
{
    if (refuseText(name, "column name"))
        return false;
    return dsfWriteDoubleColumn(handle, name.constData(), values, storedFormat(format)) == 1;
}

bool DsfWriter::writeFloatColumn(const QByteArray& name, const float* values, int format)
{
    if (refuseText(name, "column name"))
        return false;
    return dsfWriteFloatColumn(handle, name.constData(), values, storedFormat(format)) == 1;
}

// The indexes are zero-based positions in categories, one for each row of the file.
bool DsfWriter::writeIndexedCategoricalColumn(const QByteArray& name, const int* indexes,
                                              const QVector<QByteArray>& categories, int format)
{
    if (refuseText(name, "column name") || refuseTexts(categories, "category"))
        return false;
    const QVector<const char*> texts = pointers(categories, categories.size());
    return dsfWriteCategoricalColumn(handle, name.constData(), indexes, texts.constData(), categories.size(),
                                     storedFormat(format)) == 1;
}

// Two-bit codes reach 0 to 3, so more than four categories need writeIndexedCategoricalColumn.
bool DsfWriter::writeCodedCategoricalColumn(const QByteArray& name, const char* codes,
                                            const QVector<QByteArray>& categories, int format)
{
    if (refuseText(name, "column name") || refuseTexts(categories, "category"))
        return false;
    const QVector<const char*> texts = pointers(categories, categories.size());
    return dsfWriteCodedColumn(handle, name.constData(), reinterpret_cast<const unsigned char*>(codes),
                               texts.constData(), categories.size(), storedFormat(format)) == 1;
}

// Picks the smaller storage: with three categories, 10 rows take 3 bytes as codes instead of 40 as
// int indexes. On the packed path, rows from count up to the file's row count get code 0, the
// first category. The indexed path does not use count.
bool DsfWriter::writeCategoricalColumn(const QByteArray& name, const int* indexes, int count,
                                       const QVector<QByteArray>& categories, int format)
{
    if (categories.size() > 4)
        return writeIndexedCategoricalColumn(name, indexes, categories, format);
    QByteArray codes = newCodeBuffer(std::max(count, handle->rowCount));
    for (int i = 0; i < count; ++i)
        dsfSetCode2(reinterpret_cast<unsigned char*>(codes.data()), i, indexes[i]);
    return writeCodedCategoricalColumn(name, codes.constData(), categories, format);
}

// Numbers the distinct texts in order of first appearance: "B", "A", "B" gives the texts B, A and
// the codes 0, 1, 0. The block starts with two-bit codes and widens at most once, so callers must
// check its type before reading values. The caller owns the result.
ColumnBlock* encodeTextColumn(const ColumnView<QByteArray>& view)
{
    const int n = view.size();
    ColumnBlock* block = new ColumnBlock;
    const bool genotype = view.columnBlock() && view.columnBlock()->format() == ColumnBlock::GenotypeFormat;
    block->setType(ColumnBlock::Coded, genotype ? ColumnBlock::GenotypeFormat : 0);
    block->values = newCodeBuffer(n);
    QHash<QByteArray, int> indexes;
    for (int i = 0; i < n; ++i) {
        const QByteArray text = view.value(i);
        auto found = indexes.constFind(text);
        int index;
        if (found != indexes.constEnd()) {
            index = found.value();
        } else {
            index = block->texts.size();
            indexes.insert(text, index);
            block->texts.append(text);
            if (block->type() == ColumnBlock::Coded && block->texts.size() > 4) {
                // The fifth distinct text: the earlier rows move to int32 indexes.
                QByteArray wide(n * 4, '\0');
                // Only rows before i hold codes yet. For a, b, c, d, a, e the change comes at i =
                // 5: rows 0 to 4 are copied as 0, 1, 2, 3, 0, and setValue below then stores 4 for
                // row 5. The type must change before that call, as index 4 does not fit in two
                // bits.
                for (int r = 0; r < i; ++r) {
                    const qint32 code = dsfGetCode2(reinterpret_cast<const unsigned char*>(block->values.constData()), r);
                    memcpy(wide.data() + 4 * r, &code, 4);
                }
                block->values = wide;
                block->setType(ColumnBlock::Indexed, block->format());
            }
        }
        block->setValue(i, index);
    }
    return block;
}

// Wraps the texts in a temporary block and view so that encodeTextColumn can find the categories.
// Surplus texts are ignored, because the view covers just the file's rows.
bool DsfWriter::writeCategoricalColumn(const QByteArray& name, const QVector<QByteArray>& texts, int format)
{
    if (texts.size() < handle->rowCount) {
        lastErrorText = QStringLiteral("%1 values for %2 rows.").arg(texts.size()).arg(handle->rowCount);
        return false;
    }
    ColumnBlock list;
    list.setType(ColumnBlock::TextList, 0);
    list.texts = texts; // shared, not copied
    // The block's own hold. With it, the count does not reach zero when the view gives its hold
    // back, which matters because list lives on the stack.
    list.refCount.ref();
    std::unique_ptr<ColumnBlock> block;
    {
        list.refCount.ref(); // the view's hold
        ColumnView<QByteArray> view(&list, handle->rowCount, nullptr, nullptr, QByteArray("?"));
        block.reset(encodeTextColumn(view));
    }
    if (block->type() == ColumnBlock::Coded)
        return writeCodedCategoricalColumn(name, block->values.constData(), block->texts, format);
    return writeIndexedCategoricalColumn(name, reinterpret_cast<const int*>(block->values.constData()), block->texts,
                                         format);
}

// Copies one column of a view into the file, under its own name if givenName is empty. The row
// counts must be equal, since the writers below take the file's row count as the length of the
// data.
bool DsfWriter::writeViewColumn(const DataView& view, int column, const QString& givenName)
{
    const int kind = view.columnStorageKind(column);
    const QByteArray name = givenName.isEmpty() ? view.columnName(column) : givenName.toUtf8();
    if (kind < 0 || kind > 5)
        return false;
    if (view.rowCount() != handle->rowCount) {
        lastErrorText = QStringLiteral("The view has %1 rows, the file %2.").arg(view.rowCount()).arg(handle->rowCount);
        return false;
    }
    const int format = view.columnFormat(column);
    switch (kind) {
    case 0: {
        ColumnView<bool> bits(view, column);
        QVector<char> values(bits.size());
        // Missing is tested first, because a bool has no value of its own for it. blockRow turns
        // the view's row into the row of the underlying block.
        for (int i = 0; i < values.size(); ++i)
            values[i] = bits.rowMissing(i) ? 2 : char(bits.columnBlock()->boolValue(bits.blockRow(i)));
        return writeBoolColumnWithMissing(name, values);
    }
    case 1:
        // The temporary vector lives until the end of the full expression, so its pointer is valid
        // throughout the call.
        return writeIntColumn(name, ColumnView<int>(view, column).toVector().constData(), format);
    case 2:
        return writeFloatColumn(name, ColumnView<float>(view, column).toVector().constData(), format);
    case 3:
        return writeDoubleColumn(name, ColumnView<double>(view, column).toVector().constData(), format);
    // Kinds 4 and 5, the texts. They are encoded anew from the view, so a category that occurs in
    // none of its rows is not stored, and the storage follows the number of texts found. The
    // format comes from the new block, not from the view.
    default: {
        std::unique_ptr<ColumnBlock> block(encodeTextColumn(ColumnView<QByteArray>(view, column)));
        if (block->type() == ColumnBlock::Coded)
            return writeCodedCategoricalColumn(name, block->values.constData(), block->texts, block->format());
        return writeIndexedCategoricalColumn(name, reinterpret_cast<const int*>(block->values.constData()),
                                             block->texts, block->format());
    }
    }
}
