#pragma once

#include "standins/host/HostRecord.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

struct htsFile;
struct bcf_hdr_t;
struct bcf1_t;

// Reads one VCF/BCF panel record by record and turns each into a HostRecord.
// Refuses what the worker cannot carry (symbolic alleles, calls that are not
// diploid) and records out of order, naming the file and the position.
class VariantPanel
{
public:
    enum Kind { Target, Reference };

    VariantPanel(const QString& path, Kind kind);
    ~VariantPanel();
    VariantPanel(const VariantPanel&) = delete;
    VariantPanel& operator=(const VariantPanel&) = delete;

    bool open(QString* error);
    QString path() const { return m_path; }
    QList<QByteArray> sampleNames() const { return m_samples; }
    const bcf_hdr_t* header() const { return m_header; }

    // False at the end of the file or on an error (then *error is set).
    bool next(HostRecord* record, QString* error);
    bool atEnd() const { return m_atEnd; }
    // Read chromosome, position, id and alleles only (no genotypes).
    void setSitesOnly(bool sitesOnly) { m_sitesOnly = sitesOnly; }
    int recordsRead() const { return m_count; }

private:
    bool convert(HostRecord* record, QString* error);
    bool checkOrder(const HostRecord& record, QString* error);
    QString where(const QByteArray& chrom, qint64 pos) const;

    QString m_path;
    Kind m_kind;
    htsFile* m_file = nullptr;
    bcf_hdr_t* m_header = nullptr;
    bcf1_t* m_record = nullptr;
    int* m_gt = nullptr;
    int m_gtSize = 0;
    QList<QByteArray> m_samples;
    QByteArray m_lastChrom;
    qint64 m_lastPos = -1;
    QSet<QByteArray> m_finishedChroms;
    bool m_atEnd = false;
    bool m_sitesOnly = false;
    int m_count = 0;
};
