#pragma once

#include "standins/host/HostRecord.h"
#include "standins/host/OutputWindow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

struct htsFile;
struct bcf_hdr_t;
struct bcf1_t;

// The host's output file. Written under a temporary name beside the final
// one and renamed by commit(), so a failed run never leaves a partial file
// under the output name. Contigs the input headers do not declare are
// declared as the records name them. An index of an earlier output under
// the name is removed at the commit.
class VcfOutput
{
public:
    struct Fields
    {
        bool imputedFlag = false;   // INFO/IMP declared (a reference panel is used)
        bool probabilities = false; // FORMAT/CGP, INFO/AR2, INFO/DR2
    };

    explicit VcfOutput(const QString& path);
    ~VcfOutput();
    VcfOutput(const VcfOutput&) = delete;
    VcfOutput& operator=(const VcfOutput&) = delete;

    // The write mode from the name: .vcf, .vcf.gz or .bcf; empty when none fits.
    static QByteArray modeFor(const QString& path);
    // The index files beside it that an output makes stale, removed at the commit.
    static QStringList staleIndexes(const QString& path);

    // Contigs are taken from the given headers, in order (null ones skipped).
    bool open(const QList<const bcf_hdr_t*>& inputHeaders, const QList<QByteArray>& samples,
              const Fields& fields, const QString& commandLine, QString* error);
    bool write(const OutputWindow::Entry& entry, QString* error);
    // A target-only record, written with its genotypes as read.
    bool writeUnchanged(const HostRecord& record, QString* error);
    bool commit(QString* error);
    void discard();

    QString temporaryPath() const { return m_tempPath; }
    int markersWritten() const { return m_written; }
    int imputedWritten() const { return m_imputed; }
    int unchangedWritten() const { return m_unchanged; }

private:
    bool writeRecord(const QByteArray& chrom, qint32 pos, const QByteArray& id,
                     const QList<QByteArray>& alleles, QString* error);
    bool closeFile(QString* error);
    void freeHeader();
    bool writeFullHeader(QString* error);
    bool removeStaleIndexes(QString* error);

    QString m_path;
    QString m_tempPath;
    QString m_headerPath; // the full header's file while it is written
    QByteArray m_mode;
    qint64 m_bodyOffset = 0;
    bool m_contigsAdded = false;
    Fields m_fields;
    int m_nSamples = 0;
    htsFile* m_file = nullptr;
    bcf_hdr_t* m_header = nullptr;
    bcf1_t* m_record = nullptr;
    QVector<int> m_gt;
    QVector<float> m_prob;
    int m_written = 0;
    int m_imputed = 0;
    int m_unchanged = 0;
};
