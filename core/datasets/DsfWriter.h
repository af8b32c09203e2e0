#pragma once

#include "core/datasets/ColumnView.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct DsfWriterHandle;
class DataView;
class VProgress;

// Writer of one DSF file. A new file is written beside its target and moves
// into place on finish, so a failed or discarded write never loses the file
// that was there. Errors leave their text in the process-wide lastError().
class DsfWriter
{
public:
    // temporaryPath, when given, is the hidden name to write to, made
    // beforehand by newTemporaryPath; otherwise the writer picks one.
    DsfWriter(const QString& path, const QString& dataSetName, int rowCount,
              const QString& temporaryPath = QString());
    ~DsfWriter();
    DsfWriter(const DsfWriter&) = delete;
    DsfWriter& operator=(const DsfWriter&) = delete;

    // A writer that appends columns to an existing file.
    static DsfWriter* openExisting(const QString& path);

    bool isOpen() const { return handle != nullptr; }
    int rowCount() const;
    bool finish();
    bool discard();
    static QString lastError();
    // Empty when SQLite's journal, WAL and shared-memory names beside the
    // path hold nothing or regular files, which finish removes; otherwise
    // the refusal. SQLite would wait on a FIFO there for ever.
    static QString sideFileFailure(const QString& path);
    // The hidden file a new file is written to until finish moves it into
    // place; empty when appending.
    QString temporaryPath() const { return appendMode ? QString() : writePath; }
    // A new hidden name beside the path, unused by this process so far.
    static QString newTemporaryPath(const QString& path);

    bool writeRowLabels(const QString& header, const QVector<QByteArray>& labels, bool showProgress);
    bool writeRowLabels(const QString& header, const ColumnView<QByteArray>& labels, bool showProgress);
    bool writeDefaultRowLabels(const QString& header);

    bool writeBoolColumn(const QByteArray& name, const char* bits, int format);
    bool writeBoolColumn(const QByteArray& name, const QVector<char>& values, int format);
    bool writeBoolColumnWithMissing(const QByteArray& name, const QVector<char>& values);
    bool writeIntColumn(const QByteArray& name, const int* values, int format);
    bool writeDoubleColumn(const QByteArray& name, const double* values, int format);
    bool writeFloatColumn(const QByteArray& name, const float* values, int format);
    bool writeIndexedCategoricalColumn(const QByteArray& name, const int* indexes,
                                       const QVector<QByteArray>& categories, int format);
    bool writeCodedCategoricalColumn(const QByteArray& name, const char* codes, const QVector<QByteArray>& categories,
                                     int format);
    bool writeCategoricalColumn(const QByteArray& name, const int* indexes, int count,
                                const QVector<QByteArray>& categories, int format);
    bool writeCategoricalColumn(const QByteArray& name, const QVector<QByteArray>& texts, int format);
    bool writeViewColumn(const DataView& view, int column, const QString& name);

    // A marker map table inside this file; field names lose their single quotes.
    bool writeMarkerMap(const QString& mapName, const QVector<QByteArray>& chromosomes, const QVector<int>& positions,
                        int dataOffset, int orientation);
    bool writeMarkerMap(const QString& mapName, const ColumnView<QByteArray>& chromosomes,
                        const QVector<int>& positions, int dataOffset, int orientation);
    bool writeMarkerTextField(const QByteArray& fieldName, const QVector<QByteArray>& values);
    bool writeMarkerTextField(const QByteArray& fieldName, const ColumnView<QByteArray>& values);
    bool writeMarkerIntField(const QByteArray& fieldName, const QVector<int>& values);
    bool writeMarkerDoubleField(const QByteArray& fieldName, const QVector<double>& values);

private:
    DsfWriter() = default;
    bool writeLabels(const QString& header, const QVector<QByteArray>& labels, bool showProgress);
    bool refuseText(const QByteArray& text, const char* what);
    bool refuseTexts(const QVector<QByteArray>& texts, const char* what);

    DsfWriterHandle* handle = nullptr;
    QString path;
    QString writePath; // the temporary file of a new file, else the path
    bool appendMode = false;
    bool labelsWritten = false;
};

// Error callback of the writers: replaces the last error text.
void dsfLastErrorCallback(const char* message);
// Row callback of the label writers: reports every 100th row.
int dsfRowProgressCallback(int row);
void setDsfProgressTarget(VProgress* target, int offset);

// A new block of type 21 (or 5 past four distinct texts) holding the view's
// texts dictionary-encoded in order of first appearance; the caller owns it.
ColumnBlock* encodeTextColumn(const ColumnView<QByteArray>& view);
QByteArray newBitBuffer(int rows);
QByteArray newCodeBuffer(int rows);
