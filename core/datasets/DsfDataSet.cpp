/*
 * Presents one DSF file as a data set by passing each request to a file reader that other data
 * sets may share. The reader supplies a column's type and format packed in one byte, which is
 * split here and turned into the value and storage kinds. The free functions at the end go through
 * the single file registry, which hands out the readers.
 */
#include "core/datasets/DsfDataSet.h"

#include "core/datasets/DsfFileReader.h"

int DataSet::valueKind(int type, int format)
{
    switch (type) {
    case ColumnBlock::Bits:
        return 0;
    case ColumnBlock::Int32:
        return 1;
    case ColumnBlock::Double:
    case ColumnBlock::Float:
        return 2;
    default:
        // The remaining types hold codes, so the type alone does not tell what they mean and the
        // format decides: genotype, boolean, or otherwise categorical.
        return format == ColumnBlock::GenotypeFormat ? 4 : format == ColumnBlock::BooleanFormat ? 0 : 3;
    }
}

int DataSet::storageKind(int type, int format)
{
    switch (type) {
    case ColumnBlock::Bits:
        return 0;
    case ColumnBlock::Int32:
        return 1;
    case ColumnBlock::Double:
        return 3;
    case ColumnBlock::Float:
        return 2;
    default:
        // As in valueKind, coded columns are told apart by format; a boolean one shares kind 0
        // with Bits although its type differs.
        return format == ColumnBlock::GenotypeFormat ? 5 : format == ColumnBlock::BooleanFormat ? 0 : 4;
    }
}

DsfDataSet::DsfDataSet(DsfFileReader* reader, const QString& name) : reader(reader), dataSetName(name) {}

DsfDataSet::~DsfDataSet() = default;

bool DsfDataSet::open()
{
    reader->connect();
    // The call is counted even when the connection fails, so each open is to be matched by one
    // close whatever it returned.
    ++openCount;
    return reader->isConnected();
}

void DsfDataSet::close()
{
    if (openCount == 0)
        return;
    --openCount;
    reader->disconnect();
}

bool DsfDataSet::preload()
{
    return reader->preload();
}

int DsfDataSet::rowCount() const
{
    return reader->rowCount;
}

int DsfDataSet::columnCount() const
{
    return reader->columnCount;
}

QByteArray DsfDataSet::rowLabelHeader() const
{
    return reader->rowLabelHeader;
}

int DsfDataSet::rowLabelMaxWidth() const
{
    return reader->rowLabelMaxWidth;
}

QByteArray DsfDataSet::rowLabel(int row) const
{
    // The block comes with a hold for the caller, which labels takes over while the text is read.
    // A missing block or a row out of range gives an empty label.
    ColumnBlockHold labels(reader->rowLabelBlock(false));
    if (!labels.get() || row < 0 || row >= labels->texts.size())
        return QByteArray();
    return labels->texts[row];
}

ColumnBlock* DsfDataSet::rowLabels() const
{
    return reader->rowLabelBlock(false);
}

QByteArray DsfDataSet::columnName(int column) const
{
    ColumnBlockHold names(reader->nameBlock());
    if (!names.get() || column < 0 || column >= names->texts.size())
        return QByteArray();
    return names->texts[column];
}

ColumnBlock* DsfDataSet::column(int column) const
{
    return reader->column(column);
}

QString DsfDataSet::damageText() const
{
    return reader->damageText();
}

int DsfDataSet::columnFormat(int column) const
{
    return int8_t(reader->typeByte(column)) >> 5;
}

int DsfDataSet::columnType(int column) const
{
    // The low five bits are the type and the three above them the format: 0x43 is type 3 with
    // format 2.
    return reader->typeByte(column) & 0x1F;
}

int DsfDataSet::columnValueKind(int column) const
{
    const int b = reader->typeByte(column);
    return valueKind(b & 0x1F, b >> 5);
}

int DsfDataSet::columnStorageKind(int column) const
{
    const int b = reader->typeByte(column);
    return storageKind(b & 0x1F, b >> 5);
}

QVector<QByteArray> DsfDataSet::columnCategories(int column) const
{
    return reader->columnCategories(column);
}

DsfDataSet* openDsfDataSet(const QString& name, const QString& path, QString* error)
{
    DsfFileReader* reader = DsfFileRegistry::instance().acquire(path, error, true);
    // A data set is created only around a reader that was obtained; otherwise the caller gets null
    // and the error text.
    return reader ? new DsfDataSet(reader, name) : nullptr;
}

void closeAllDsfFiles()
{
    DsfFileRegistry::instance().closeAll();
}

void closeDsfFile(const QString& path)
{
    DsfFileRegistry::instance().close(path);
}

DsfFileReader* findDsfFile(const QString& path)
{
    return DsfFileRegistry::instance().acquire(path, nullptr, false);
}

DsfFileReader* acquireDsfFile(const QString& path, QString* error)
{
    return DsfFileRegistry::instance().acquire(path, error, true);
}
