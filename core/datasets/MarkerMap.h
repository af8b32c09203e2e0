/*
 * Presents a marker-map file as column metadata. A MarkerMap carries two declared properties, the
 * file name and the marker mapping, and keeps a pointer to the MarkerMapFile it works with. It
 * declares each field's values as single texts and as typed views, and several methods return
 * further maps of the same type. MarkerMapMeta describes the class by name, version and those two
 * properties, and creates new instances.
 */
#pragma once

#include "core/datasets/MetaDataOptions.h"
#include "core/framework/MetaTypeEnum.h"
#include "core/framework/MetaTypeList.h"
#include "core/framework/VMetaClass.h"

#include <QList>
#include <QString>
#include <QVector>

class MarkerMapFile;

// One run of consecutive mapped records on one chromosome; end is one past
// its last record.
struct ChromosomeRun {
    QString chromosome;
    // A run with first 3 and end 7 covers records 3 to 6, so its length is end - first.
    int first;
    int end;
};

// Column metadata over a marker-map file: each described column j maps to
// marker colMapping[j] of the file, or to none when negative.
class MarkerMap : public MetaDataOptions
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName RESET resetFileName)
    Q_PROPERTY(QVector<int> colMapping READ colMapping WRITE setColMapping RESET resetColMapping)
public:
    MarkerMap();
    MarkerMap(const MarkerMap& other);
    VMetaClassBase* metaClass() const override;

    QString fileName() const { return m_fileName; }
    // Stores the path and nothing else: no file is opened or closed here, and the file pointer
    // stays as it is.
    void setFileName(const QString& value) { m_fileName = value; }
    void resetFileName() { m_fileName.clear(); }
    QVector<int> colMapping() const { return m_colMapping; }
    void setColMapping(const QVector<int>& value) { m_colMapping = value; }
    void resetColMapping() { m_colMapping.clear(); }

    bool open(const QString& baseDir) override;
    void close() override;
    int fieldCount() override;
    int recordCount() override;
    int fieldType(int field) override;
    int fieldMaxCharWidth(int field) override;
    QByteArray fieldName(int field) override;
    QStringList fieldNames() override;
    void loadFields(QVector<int> fields, bool wait) override;
    // LoadFieldsThread calls this with a null rowOrder and drops the view, so there the call
    // serves to get the column read.
    ColumnView<QByteArray> fieldTextView(int field, const int* rowOrder) override;
    ColumnViewBase fieldView(int field, const int* rowOrder) override;
    ColumnView<int> fieldIntView(int field, const int* rowOrder) override;
    QVector<QByteArray> fieldCategories(int field) override;
    QByteArray value(int field, int record) override;
    MarkerMap* remapped(QVector<int> records) override;
    MarkerMap* clone() override;

    int markerCount();
    int endPositionField();
    int referenceField();
    int fieldIndex(const QByteArray& name);
    int intValue(int field, int record);
    int endPosition(int record);
    ColumnView<double> fieldDoubleView(int field, const int* rowOrder);
    ColumnView<int> endPositionView(const int* rowOrder);
    QString markerMapName();
    bool hasMarkerNameField();
    ColumnView<QByteArray> markerNameView();
    int leadingUnmappedCount();
    MarkerMap* withoutLeadingUnmapped(int* count);
    MarkerMap* withLeadingUnmapped(int count);
    QList<int> chromosomeStarts();
    QList<ChromosomeRun> chromosomeRuns();
    QString summaryText(bool withCounts);
    void writeCacheFile();

    // Null until a file is attached, so callers test it first, as LoadFieldsThread::run does.
    MarkerMapFile* markerMapFile() const { return file; }

private:
    MarkerMap* derived(const QVector<int>& mapping) const;
    ColumnBlock* fieldBlock(int field) const;
    const int* viewMapping();

    QString m_fileName;
    // With {4, -1, 0}, column 0 is on marker 4, column 1 has no marker and column 2 is on marker
    // 0.
    QVector<int> m_colMapping;
    // m_colMapping with entries past the file's markers cleared, for views.
    QVector<int> m_viewMapping;
    MarkerMapFile* file = nullptr;
    bool ownsReference = false;
    QList<int> starts;
};

class MarkerMapMeta : public VMetaOptionsBase
{
public:
    static MarkerMapMeta& instance();
    const char* className() const override { return "MarkerMap"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "A Marker Map"; }
    VOptionsData* create() const override { return new MarkerMap; }
    // The Qt meta-type id of "MarkerMap*", registered on first use.
    virtual int pointerMetaTypeId() const;

    // The first string is spelled exactly like the Q_PROPERTY of MarkerMap; keep the two in step
    // when renaming, and likewise for colMapping.
    MetaTypeString fileName{"fileName", "File Name", "", ""};
    MetaTypeIntList colMapping{"colMapping", "Marker Mapping Vector", ""};

private:
    // Private, so that code outside the class goes through instance().
    MarkerMapMeta();
};
