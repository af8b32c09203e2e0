// The stand-in host's VCF/BCF panel reading, its records payloads, and the
// worker's decoding and model check of those payloads.
//
// Byte 0 picks the case: bit 0 reads the panel as a reference, bits 1-2 the
// file written (0 or 3: VCF text, 1: the same text written as BCF by htslib,
// 2: a fixed BCF header followed by the bytes as raw BCF records, lengths
// bounded), bit 3 also reads the panel sites-only, bit 4 has the worker keep
// records without alleles. Byte 1 % 9 is the number of samples, byte 2 % 8
// + 1 the records per payload. In the VCF cases "##" lines join the header
// and the first field of every other line is replaced by one of a few fixed
// chromosome names: samples and chromosomes go into process-wide registries that never
// shrink, so their names stay fixed and everything else varies.
//
// What the host reads and sends, the worker must take as sent.
#include "impute/io/host/HostPayloadDecoder.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/TargRecord.h"
#include "standins/host/HostPayloads.h"
#include "standins/host/VariantPanel.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int maxSamples = 8;
const char* const chromosomes[] = {"1", "2", "chrX", "22", "MT"};
constexpr int declaredChromosomes = 3; // the rest are learnt from the records

enum FileKind { VcfText = 0, BcfFromText = 1, RawBcf = 2 };

QString scratchPath(const char* suffix)
{
    static const QString base = QDir::tempPath() + "/fuzz_host_panel_" + QString::number(getpid());
    return base + suffix;
}

QByteArray fixedHeaderLines()
{
    QByteArray lines;
    for (int c = 0; c < declaredChromosomes; ++c)
        lines += QByteArray("##contig=<ID=") + chromosomes[c] + ">\n";
    lines += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
    lines += "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">\n";
    lines += "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Frequency\">\n";
    return lines;
}

QByteArray columnsLine(int nSamples)
{
    QByteArray line = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO";
    if (nSamples > 0)
        line += "\tFORMAT";
    for (int s = 0; s < nSamples; ++s)
        line += "\tS" + QByteArray::number(s);
    return line + "\n";
}

// The fuzzed text as a VCF: its "##" lines after the file format line (a
// definition given there wins over the fixed one after it), its other lines
// as records under fixed chromosome names.
QByteArray vcfText(const QByteArray& text, int nSamples)
{
    QByteArray meta = "##fileformat=VCFv4.2\n";
    QByteArray records;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("##")) {
            meta += line + "\n";
        } else if (!line.startsWith('#') && !line.isEmpty()) {
            const int tab = line.indexOf('\t');
            const int pick = uchar(line.at(0)) % int(sizeof chromosomes / sizeof *chromosomes);
            records += chromosomes[pick] + (tab < 0 ? QByteArray() : line.mid(tab)) + "\n";
        }
    }
    return meta + fixedHeaderLines() + columnsLine(nSamples) + records;
}

[[noreturn]] void fail(const QString& why)
{
    fprintf(stderr, "%s\n", qPrintable(why));
    abort();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What htslib itself makes of the VCF as a BCF file, up to the first record
// it cannot read.
bool writeBcfFromVcf(const QString& vcfPath, const QString& bcfPath)
{
    htsFile* in = hts_open(vcfPath.toLocal8Bit().constData(), "r");
    if (!in)
        return false;
    bcf_hdr_t* header = bcf_hdr_read(in);
    htsFile* out = header ? hts_open(bcfPath.toLocal8Bit().constData(), "wbu") : nullptr;
    bool written = out && bcf_hdr_write(out, header) == 0;
    if (written) {
        bcf1_t* record = bcf_init();
        while (bcf_read(in, header, record) == 0 && !record->errcode && bcf_write(out, header, record) == 0) {
        }
        bcf_destroy(record);
    }
    if (out)
        written = hts_close(out) == 0 && written;
    if (header)
        bcf_hdr_destroy(header);
    hts_close(in);
    return written;
}

// An uncompressed BCF header for the fixed lines and samples.
QByteArray bcfHeader(int nSamples)
{
    static QByteArray headers[maxSamples + 1];
    QByteArray& bytes = headers[nSamples];
    if (!bytes.isEmpty())
        return bytes;
    const QString vcfPath = scratchPath(".header.vcf");
    const QString bcfPath = scratchPath(".header.bcf");
    if (!writeFile(vcfPath, vcfText(QByteArray(), nSamples)) || !writeBcfFromVcf(vcfPath, bcfPath))
        fail("cannot write the BCF header");
    QFile file(bcfPath);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read the BCF header back");
    bytes = file.readAll();
    QFile::remove(vcfPath);
    QFile::remove(bcfPath);
    return bytes;
}

// htslib reserves a record's declared size before reading it: a length of
// gigabytes only tells that the file is short, and under the sanitizers the
// reservation alone takes a minute. Lengths past the end are cut to just past
// it, so records that end early are still read as such.
QByteArray boundRecordLengths(QByteArray records)
{
    for (int at = 0; records.size() - at >= 8;) {
        const quint32 slack = quint32(records.size() - at - 8) + 16;
        quint32 total = 0;
        for (int part = 0; part < 2; ++part) {
            char* field = records.data() + at + 4 * part;
            const quint32 length = qMin(qFromLittleEndian<quint32>(field), slack);
            qToLittleEndian(length, field);
            total += length;
        }
        if (total > quint32(records.size() - at - 8))
            break;
        at += 8 + int(total);
    }
    return records;
}

bool sameRecord(const HostRecord& sent, const StreamRecord& received)
{
    return sent.chrom == received.chrom && sent.pos == received.pos && sent.id == received.id
        && sent.alleles == received.alleles && sent.allele1 == received.allele1
        && sent.allele2 == received.allele2 && sent.phased == received.phased;
}

// The model's own check, which the decoder's must imply.
void checkModel(const StreamRecord& stream, const SampleSet& samples, bool reference)
{
    QString error;
    const int nAlleles = qMax(1, stream.alleles.size());
    if (reference) {
        RefRecord record(samples);
        if (!record.fromStreamRecord(stream, &error))
            fail("the reference model refuses a decoded record: " + error);
        for (int h = 0; h < 2 * record.nSamples(); ++h)
            if (record.allele(h) < 0 || record.allele(h) >= nAlleles)
                fail("a reference allele out of range");
    } else {
        TargRecord record(samples);
        if (!record.fromStreamRecord(stream, &error))
            fail("the target model refuses a decoded record: " + error);
        for (int h = 0; h < 2 * record.nSamples(); ++h)
            if (record.allele(h) < -1 || record.allele(h) >= nAlleles)
                fail("a target allele out of range");
    }
}

struct Case {
    bool reference;
    bool sitesPass;
    bool keepWithoutAlleles;
    int perPayload;
};

void readSites(const QString& path, VariantPanel::Kind kind)
{
    VariantPanel sites(path, kind);
    sites.setSitesOnly(true);
    QString error;
    if (sites.open(&error)) {
        HostRecord record;
        while (sites.next(&record, &error)) {
        }
    }
    if (!sites.atEnd() && error.isEmpty())
        fail("a sites-only read stopped without saying why");
}

// The host's side as it serves a panel, payload by payload, and the
// worker's decoding of each payload.
void servePanel(const QString& path, const Case& c)
{
    const VariantPanel::Kind kind = c.reference ? VariantPanel::Reference : VariantPanel::Target;
    if (c.sitesPass)
        readSites(path, kind);
    VariantPanel panel(path, kind);
    QString error;
    if (!panel.open(&error)) {
        if (error.isEmpty())
            fail("the panel was refused without a reason");
        return;
    }
    HostPayloadDecoder decoder(path, c.keepWithoutAlleles, !c.reference);
    if (!decoder.decodeNames(encodeSamples(panel.sampleNames()), "READ_SAMPLES", 1, &error))
        fail("the worker refuses the host's sample names: " + error);
    SampleSet samples;
    for (const QByteArray& name : decoder.sampleNames())
        samples.add(SampleRegistry::indexOf(name));

    RecordsPayload payload;
    QList<HostRecord> sent;
    HostRecord record;
    error.clear();
    for (;;) {
        const bool more = panel.next(&record, &error);
        // What a record names, the panel's header declares once it is read.
        if (more && bcf_hdr_name2id(panel.header(), record.chrom.constData()) < 0)
            fail("a record's contig is missing from the panel's header");
        if (more) {
            payload.append(record);
            sent.append(record);
        }
        if (more && payload.count() < c.perPayload)
            continue;
        // The payload as the worker takes it: every record the host sent,
        // unchanged, and nothing else.
        qint32 count = 0;
        QList<StreamRecord> received;
        QString decodeError;
        if (!decoder.decodeRecords(payload.take(), &count, &received, &decodeError))
            fail("the worker refuses what the host sent: " + decodeError);
        if (count != sent.size())
            fail("the payload's count differs from the records sent");
        int r = 0;
        for (const HostRecord& one : qAsConst(sent)) {
            if (one.alleles.isEmpty() && !c.keepWithoutAlleles)
                continue;
            if (r >= received.size() || !sameRecord(one, received.at(r)))
                fail("a record arrives changed");
            checkModel(received.at(r++), samples, c.reference);
        }
        if (r != received.size())
            fail("the worker kept records the host did not send");
        sent.clear();
        if (!more)
            break;
    }
    if (!panel.atEnd())
        fail("the panel stopped short of its end");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hts_set_log_level(HTS_LOG_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int flags = data[0];
    Case c;
    c.reference = flags & 1;
    const int fileKind = (flags >> 1) & 3;
    c.sitesPass = flags & 8;
    c.keepWithoutAlleles = flags & 16;
    const int nSamples = data[1] % (maxSamples + 1);
    c.perPayload = data[2] % 8 + 1;
    const QByteArray body(reinterpret_cast<const char*>(data + 3), int(size - 3));

    const QString vcfPath = scratchPath(".vcf");
    const QString bcfPath = scratchPath(".bcf");
    if (fileKind == RawBcf) {
        if (!writeFile(bcfPath, bcfHeader(nSamples) + boundRecordLengths(body)))
            fail("cannot write the BCF file");
        servePanel(bcfPath, c);
    } else {
        if (!writeFile(vcfPath, vcfText(body, nSamples)))
            fail("cannot write the VCF file");
        if (fileKind != BcfFromText)
            servePanel(vcfPath, c);
        else if (writeBcfFromVcf(vcfPath, bcfPath))
            servePanel(bcfPath, c);
    }
    QFile::remove(vcfPath);
    QFile::remove(bcfPath);
    return 0;
}
