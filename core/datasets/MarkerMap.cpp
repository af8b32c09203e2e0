/*
 * Presents a marker map as records laid over a marker map file: entry j of m_colMapping is the
 * file marker of record j, negative for none. open() acquires the file from MarkerMapFileRegistry
 * and close() gives it back. Single-value getters translate the record and ask the file, while the
 * view getters pass the checked mapping to column views. Maps made from another map get their own
 * mapping but share its file pointer, so the file must stay acquired while they are in use.
 */
#include "core/datasets/MarkerMap.h"

#include "annotations/ThreadHandOff.h"
#include "core/datasets/MarkerMapFile.h"
#include "core/framework/VProgress.h"

#include <QDir>
#include <QEventLoop>
#include <QMetaType>

#include <climits>

Q_DECLARE_METATYPE(MarkerMap*)

namespace {

// Built with the other statics so that stored forms naming the class resolve.
const MarkerMapMeta& builtMeta = MarkerMapMeta::instance();

} // namespace

MarkerMapMeta& MarkerMapMeta::instance()
{
    // Built on first use, so it is ready whichever static initializer asks for it first.
    static MarkerMapMeta meta;
    return meta;
}

MarkerMapMeta::MarkerMapMeta()
{
    addField(&fileName);
    addField(&colMapping);
    VMetaClassRegistry::instance().registerClass(this);
}

int MarkerMapMeta::pointerMetaTypeId() const
{
    static const int id = qRegisterMetaType<MarkerMap*>("MarkerMap*");
    return id;
}

MarkerMap::MarkerMap()
{
    resetAll();
}

// Shares the file pointer but does not copy ownsReference: the registry reference stays with the
// source map.
MarkerMap::MarkerMap(const MarkerMap& other)
    : MetaDataOptions(other), m_fileName(other.m_fileName), m_colMapping(other.m_colMapping), file(other.file)
{
}

VMetaClassBase* MarkerMap::metaClass() const
{
    return &MarkerMapMeta::instance();
}

// Relative file names are taken from baseDir. Call close() before opening again, since the old
// pointer is cleared here without being released.
bool MarkerMap::open(const QString& baseDir)
{
    file = nullptr;
    ownsReference = false;
    QString path = m_fileName;
    if (QDir::isRelativePath(path))
        path = QDir(baseDir).absoluteFilePath(path);
    file = MarkerMapFileRegistry::acquire(path);
    ownsReference = file != nullptr;
    return file != nullptr;
}

void MarkerMap::close()
{
    // A map that merely borrows the file drops its pointer and leaves the registry's count alone.
    if (file && ownsReference)
        MarkerMapFileRegistry::release(file);
    file = nullptr;
    ownsReference = false;
}

int MarkerMap::fieldCount()
{
    return file ? file->fieldCount() : 0;
}

// Counts the records of the mapping, unmapped ones included; markerCount() gives the number of
// markers in the file.
int MarkerMap::recordCount()
{
    return m_colMapping.size();
}

int MarkerMap::fieldType(int field)
{
    return file ? file->fieldType(field) : 0;
}

int MarkerMap::fieldMaxCharWidth(int field)
{
    return file ? file->fieldMaxCharWidth(field) : -1;
}

QByteArray MarkerMap::fieldName(int field)
{
    return file ? file->fieldName(field) : QByteArray();
}

QStringList MarkerMap::fieldNames()
{
    return file ? file->fieldNames() : QStringList();
}

// With wait, runs the loader while a local event loop keeps this thread's events going, and
// returns when it is done. Otherwise starts it in the background and leaves the thread object with
// the file.
void MarkerMap::loadFields(QVector<int> fields, bool wait)
{
    if (!file)
        return;
    if (wait) {
        LoadFieldsThread loader(this, fields, nullptr);
        QEventLoop loop;
        // Emitted on the loader's thread once it has run; the order up to
        // wait() lives inside Qt, where ThreadSanitizer cannot see it.
        QObject::connect(&loader, &QThread::finished, &loader, [&loader]() { handOffRelease(&loader); },
                         Qt::DirectConnection);
        // The loop lives in this thread, so the quit is queued. A loader that ends between the
        // isFinished() test below and exec() therefore still ends the loop.
        QObject::connect(&loader, &QThread::finished, &loop, &QEventLoop::quit);
        VProgress* progress = newProgress(QStringLiteral("Reading in Marker Map fields..."), false);
        progress->setDelay(300);
        loader.start(QThread::InheritPriority);
        if (!loader.isFinished())
            loop.exec();
        // finished is emitted while the thread is still winding down; the loader is a local object
        // and must not be destroyed before the thread has ended.
        loader.wait();
        handOffAcquire(&loader);
        delete progress;
        return;
    }
    // The file already has a loader, so no second one is started and these fields are not queued.
    if (file->loader())
        return;
    LoadFieldsThread* loader = new LoadFieldsThread(this, fields, nullptr);
    QObject::connect(loader, &QThread::finished, loader, [loader]() { handOffRelease(loader); },
                     Qt::DirectConnection);
    loader->start(QThread::InheritPriority);
    file->setLoader(loader);
}

ColumnBlock* MarkerMap::fieldBlock(int field) const
{
    return file ? file->readColumn(field) : nullptr;
}

// The mapping comes from an options document and the views index the file's
// blocks with it: an entry past the file's markers reads as no marker. The
// array is replaced only when it changes, since earlier views borrow it.
const int* MarkerMap::viewMapping()
{
    // With 3 markers in the file, the mapping 0, 5, -1 is viewed as 0, -1, -1. Without a file the
    // count is 0 and every record reads as unmapped.
    const int markers = file ? file->markerCount() : 0;
    QVector<int> checked = m_colMapping;
    for (int& marker : checked)
        if (marker >= markers)
            marker = -1;
    if (checked != m_viewMapping)
        m_viewMapping = checked;
    return m_viewMapping.constData();
}

ColumnView<QByteArray> MarkerMap::fieldTextView(int field, const int* rowOrder)
{
    return ColumnView<QByteArray>(fieldBlock(field), m_colMapping.size(), viewMapping(), rowOrder,
                                  QByteArray(""));
}

ColumnViewBase MarkerMap::fieldView(int field, const int* rowOrder)
{
    return ColumnViewBase(fieldBlock(field), m_colMapping.size(), viewMapping(), rowOrder);
}

ColumnView<int> MarkerMap::fieldIntView(int field, const int* rowOrder)
{
    return ColumnView<int>(fieldBlock(field), m_colMapping.size(), viewMapping(), rowOrder);
}

ColumnView<double> MarkerMap::fieldDoubleView(int field, const int* rowOrder)
{
    return ColumnView<double>(fieldBlock(field), m_colMapping.size(), viewMapping(), rowOrder);
}

ColumnView<int> MarkerMap::endPositionView(const int* rowOrder)
{
    return ColumnView<int>(file ? file->endPositionColumn() : nullptr, m_colMapping.size(), viewMapping(),
                           rowOrder);
}

QVector<QByteArray> MarkerMap::fieldCategories(int field)
{
    // Holds the block while its type and texts are read; the returned vector is independent of the
    // hold.
    ColumnBlockHold block(fieldBlock(field));
    if (!block.get())
        return {};
    const int type = block->type();
    return type == ColumnBlock::Indexed || type == ColumnBlock::TextList ? block->texts : QVector<QByteArray>();
}

QByteArray MarkerMap::value(int field, int record)
{
    // The record is checked before it indexes the mapping, and its marker before it reaches the
    // file; a failed check gives an empty text.
    if (record < 0 || record >= m_colMapping.size() || m_colMapping[record] < 0 || !file)
        return QByteArray();
    return file->valueText(field, m_colMapping[record]);
}

// Builds a new map on the same file with the given mapping. The caller owns the result, which
// takes no registry reference, so the file has to outlive its use.
MarkerMap* MarkerMap::derived(const QVector<int>& mapping) const
{
    MarkerMap* out = new MarkerMap;
    out->m_fileName = m_fileName;
    out->m_colMapping = mapping;
    out->file = file;
    return out;
}

// Picks records of this map by index and composes the two mappings. With the mapping 4, -1, 7, the
// records 2, 0, 5 give 7, 4, -1, as record 5 does not exist. Null when no picked record has a
// marker, so callers must test the result.
MarkerMap* MarkerMap::remapped(QVector<int> records)
{
    if (records.isEmpty())
        return nullptr;
    QVector<int> mapping(records.size(), -1);
    bool anyMapped = false;
    for (int j = 0; j < records.size(); ++j) {
        const int r = records[j];
        if (r >= 0 && r < m_colMapping.size())
            mapping[j] = m_colMapping[r];
        anyMapped = anyMapped || mapping[j] >= 0;
    }
    return anyMapped ? derived(mapping) : nullptr;
}

MarkerMap* MarkerMap::clone()
{
    return derived(m_colMapping);
}

int MarkerMap::markerCount()
{
    return file ? file->markerCount() : 0;
}

int MarkerMap::endPositionField()
{
    return file ? file->endField() : -1;
}

int MarkerMap::referenceField()
{
    return file ? file->referenceField() : -1;
}

int MarkerMap::fieldIndex(const QByteArray& name)
{
    return file ? file->fieldIndex(name) : -1;
}

int MarkerMap::intValue(int field, int record)
{
    // INT_MIN stands for no value: a record out of range, one without a marker, or no file.
    if (record < 0 || record >= m_colMapping.size() || m_colMapping[record] < 0 || !file)
        return INT_MIN;
    return file->intValue(field, m_colMapping[record]);
}

int MarkerMap::endPosition(int record)
{
    if (record < 0 || record >= m_colMapping.size() || m_colMapping[record] < 0 || !file)
        return INT_MIN;
    return file->endPositionValue(m_colMapping[record]);
}

QString MarkerMap::markerMapName()
{
    return file ? file->name() : QString();
}

bool MarkerMap::hasMarkerNameField()
{
    return file && file->hasMarkerNameField();
}

// Covers all markers in file order and does not apply the mapping, so its rows are file markers,
// not records of this map.
ColumnView<QByteArray> MarkerMap::markerNameView()
{
    ColumnBlock* block = file ? file->markerNameColumn() : nullptr;
    // Without the field: an empty view rather than one over no block.
    return ColumnView<QByteArray>(block, block ? file->markerCount() : 0, nullptr, nullptr, QByteArray(""));
}

// For the mapping -1, -1, 4, -1 this is 2; when nothing is mapped it is the full record count.
int MarkerMap::leadingUnmappedCount()
{
    for (int j = 0; j < m_colMapping.size(); ++j)
        if (m_colMapping[j] >= 0)
            return j;
    return m_colMapping.size();
}

// Drops only the unmapped records at the front; later gaps stay, so -1, -1, 4, -1 becomes 4, -1.
// Null when nothing is mapped, though count is still set.
MarkerMap* MarkerMap::withoutLeadingUnmapped(int* count)
{
    const int k = leadingUnmappedCount();
    if (count)
        *count = k;
    QVector<int> records;
    for (int j = k; j < m_colMapping.size(); ++j)
        records << j;
    return remapped(records);
}

// Puts unmapped records in front: a count of 2 turns 4, 5 into -1, -1, 4, 5. A negative count adds
// none.
MarkerMap* MarkerMap::withLeadingUnmapped(int count)
{
    return derived(QVector<int>(qMax(0, count), -1) + m_colMapping);
}

QList<int> MarkerMap::chromosomeStarts()
{
    // A non-empty result is cached, so a later change of the mapping does not show until the list
    // is emptied.
    if (!starts.isEmpty())
        return starts;
    const ColumnView<int> chromosomes = fieldIntView(0, nullptr);
    // The flag marks the first mapped record, because 0 in `current` could also be a real value of
    // the field.
    bool first = true;
    int current = 0;
    for (int j = 0; j < m_colMapping.size(); ++j) {
        // Unmapped records neither start nor end a run: with the mapping -1, 5, 6, 9 and
        // chromosome values 1, 1, 2 for the mapped ones, the starts are 1 and 3.
        if (m_colMapping[j] < 0)
            continue;
        const int v = chromosomes.value(j);
        if (first || v != current) {
            current = v;
            first = false;
            starts << j;
        }
    }
    return starts;
}

// Each run ends, exclusively, where the next one starts, and the last at recordCount(). Starts 1
// and 3 of 4 records give 1 to 3 and 3 to 4, so unmapped records before the first start belong to
// no run.
QList<ChromosomeRun> MarkerMap::chromosomeRuns()
{
    const QList<int> s = chromosomeStarts();
    QList<ChromosomeRun> runs;
    for (int i = 0; i < s.size(); ++i)
        runs << ChromosomeRun{QString::fromUtf8(value(0, s[i])), s[i], i + 1 < s.size() ? s[i + 1] : recordCount()};
    return runs;
}

// Lists the chromosomes in record order, one entry per run of equal values. Four mapped records on
// chromosomes 1, 1, 1, 2 give "4 markers from chromosomes: 1(3), 2(1)" with counts.
QString MarkerMap::summaryText(bool withCounts)
{
    const ColumnView<int> values = fieldIntView(0, nullptr);
    const ColumnView<QByteArray> texts = fieldTextView(0, nullptr);
    auto entry = [&](const QByteArray& name, int count) {
        // Stops at the first zero byte, so padding behind a name is not shown.
        const QString latin = QString::fromLatin1(name.constData(), int(qstrnlen(name.constData(), uint(name.size()))));
        return withCounts ? QStringLiteral("%1(%2)").arg(latin).arg(count) : latin;
    };
    QStringList entries;
    int runCount = 0;
    int totalLength = 0;
    bool started = false;
    bool cut = false;
    int current = 0;
    const int n = m_colMapping.size();
    for (int j = 0; j < n && !cut; ++j) {
        if (m_colMapping[j] < 0)
            continue;
        const int v = values.value(j);
        if (!started) {
            started = true;
            current = v;
        } else if (v != current) {
            const QByteArray name = texts.value(j - 1);
            totalLength += QString::fromUtf8(name).size();
            // Only the names of completed runs count towards the 50 characters, not their counts
            // or the separators. The name that passes the limit is replaced by "...".
            if (totalLength > 50) {
                entries << QStringLiteral("...");
                cut = true;
                break;
            }
            entries << entry(name, runCount);
            current = v;
            runCount = 0;
        }
        ++runCount;
    }
    // The loop adds a run when the next one begins, so the last run is added here.
    if (started && !cut)
        entries << entry(texts.value(n - 1), runCount);
    return QStringLiteral("%1 markers from chromosomes: %2").arg(n).arg(entries.join(QStringLiteral(", ")));
}

void MarkerMap::writeCacheFile()
{
    if (file)
        file->writeCacheFile();
}
