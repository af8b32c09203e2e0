#pragma once

#include "standins/host/HostRecord.h"
#include "standins/host/InputRelay.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <htslib/kstring.h>

struct htsFile;
struct bcf_hdr_t;
struct bcf1_t;
struct BGZF;

// Reads one VCF/BCF panel record by record and turns each into a HostRecord.
// Reads what htslib reads, also contigs and tags the header does not declare
// (told once in undeclaredWarning). Refuses what the worker cannot carry
// (symbolic alleles, calls that are not diploid), records out of order, a POS
// that is no positive integer, sample columns the header does not name and a
// BGZF file without its end-of-file block, naming the file and the record.
// Bases are read in upper case. A record repeating the CHROM, POS and alleles
// of one before is skipped and counted.
class VariantPanel
{
public:
    enum Kind { Target, Reference };

    VariantPanel(const QString& path, Kind kind);
    ~VariantPanel();
    VariantPanel(const VariantPanel&) = delete;
    VariantPanel& operator=(const VariantPanel&) = delete;

    // A pipe or FIFO is read through a relay that an interrupt ends.
    bool open(QString* error);
    QString path() const { return m_path; }
    QList<QByteArray> sampleNames() const { return m_samples; }
    const bcf_hdr_t* header() const { return m_header; }

    // False at the end of the file or on an error (then *error is set).
    bool next(HostRecord* record, QString* error);
    bool atEnd() const { return m_atEnd; }
    // Whether reading stopped at a record it refused.
    bool failed() const { return m_failed; }
    // Read chromosome, position, id and alleles only (no genotypes).
    void setSitesOnly(bool sitesOnly) { m_sitesOnly = sitesOnly; }
    int recordsRead() const { return m_count; }
    int duplicatesSkipped() const { return m_duplicates; }
    // Whether any record read had a called allele (targets only).
    bool anyCallRead() const { return m_anyCall; }
    // One line naming what the header does not declare; empty when nothing.
    QString undeclaredWarning() const;

private:
    bool readRecord(QString* error);
    QString truncated() const;
    QString badEnd(int fd) const;
    bool streamIntact(QString* error) const;
    bool endBlockSeen(QString* error) const;
    bool checkLine(const QByteArray& line, const QByteArray& pos, QString* error) const;
    QString unreadable(const QString& reason) const;
    void noteDeclaredAfterwards(int headerLinesBefore);
    bool convert(HostRecord* record, QString* error);
    bool checkOrder(const HostRecord& record, QString* error);
    bool repeatsLast(const HostRecord& record);
    QString where(const QByteArray& chrom, qint64 pos) const;

    QString m_path;
    Kind m_kind;
    InputRelay m_relay; // for an input that is no regular file
    htsFile* m_file = nullptr;
    BGZF* m_compressed = nullptr;
    bool m_endUnchecked = false; // a BGZF stream whose end-of-file block is still to see
    bcf_hdr_t* m_header = nullptr;
    bcf1_t* m_record = nullptr;
    bool m_text = false;
    kstring_t m_line = {0, 0, nullptr};
    QByteArray m_lineSite; // CHROM:POS of the text line being read
    int* m_gt = nullptr;
    int m_gtSize = 0;
    QList<QByteArray> m_samples;
    QByteArray m_lastChrom;
    qint64 m_lastPos = -1;
    QSet<QByteArray> m_finishedChroms;
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_sitesOnly = false;
    int m_count = 0;
    QByteArray m_siteChrom; // the position whose allele lists repeatsLast holds
    qint64 m_sitePos = -1;
    QList<QList<QByteArray>> m_allelesAtSite;
    int m_duplicates = 0;
    bool m_anyCall = false;
    QStringList m_undeclared;
};
