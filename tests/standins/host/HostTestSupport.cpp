/*
 * Starts a program, collects its exit code and output, and turns the files it wrote into plain
 * structs and lists a test can compare. runHostWithFake adds a worker option and two environment
 * variables and then goes through runProgram. The text helpers take a VCF as bytes and return
 * changed bytes, which writeFile can put on disk for the program to read. Nothing is kept between
 * calls.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <htslib/vcf.h>

#include <cstdlib>

HostRun runProgram(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    HostRun run;
    // A program that does not start within 10 s leaves the defaults of HostRun: exit code -1 and
    // no output.
    if (!process.waitForStarted(10000))
        return run;
    // With its input closed, a child that reads standard input meets the end at once instead of
    // waiting for the test.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    // Death by a signal gives -1, because exitCode has a meaning only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

HostRun runHostWithFake(const QStringList& arguments, const QString& mode, const QString& dumpPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", mode);
    environment.insert("FAKEWORKER_DUMP", dumpPath);
    return runProgram(IMPUTEHOST_PATH, QStringList(arguments) << "--worker=" FAKEWORKER_PATH, environment);
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& text)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

bool readVcf(const QString& path, VcfContent* content, QString* error)
{
    htsFile* file = hts_open(path.toLocal8Bit().constData(), "r");
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    bcf_hdr_t* header = bcf_hdr_read(file);
    bcf1_t* record = bcf_init();
    // Emptied first, so that a struct used for an earlier file does not keep its rows.
    content->samples.clear();
    content->rows.clear();
    content->declared.clear();
    for (int i = 0; i < bcf_hdr_nsamples(header); ++i)
        content->samples.append(header->samples[i]);
    for (int i = 0; i < header->nhrec; ++i) {
        bcf_hrec_t* hrec = header->hrec[i];
        const int key = bcf_hrec_find_key(hrec, "ID");
        if ((hrec->type == BCF_HL_INFO || hrec->type == BCF_HL_FMT) && key >= 0)
            content->declared.append(QString(hrec->type == BCF_HL_INFO ? "INFO/" : "FORMAT/") + hrec->vals[key]);
    }
    // htslib allocates and grows these buffers and updates their sizes, so they serve all records
    // and are freed once after the loop.
    int* gt = nullptr;
    int gtSize = 0;
    float* values = nullptr;
    int valuesSize = 0;
    const int n = bcf_hdr_nsamples(header);
    bool ok = true;
    while (bcf_read(file, header, record) == 0) {
        bcf_unpack(record, BCF_UN_ALL);
        VcfRow row;
        row.chrom = bcf_seqname(header, record);
        // htslib counts positions from 0, VCF text from 1: POS 1000997 is held as 1000996.
        row.pos = int(record->pos + 1);
        row.id = QByteArray(record->d.id) == "." ? QByteArray() : QByteArray(record->d.id);
        for (int a = 0; a < record->n_allele; ++a)
            row.alleles.append(record->d.allele[a]);
        // The count covers all samples: 4 samples with two alleles give 8. Another ploidy, or no
        // GT at all, ends the reading and returns false.
        if (bcf_get_genotypes(header, record, &gt, &gtSize) != 2 * n) {
            *error = QString("record %1: not two alleles per sample").arg(row.pos);
            ok = false;
            break;
        }
        for (int s = 0; s < n; ++s) {
            row.allele1.append(bcf_gt_is_missing(gt[2 * s]) ? -1 : bcf_gt_allele(gt[2 * s]));
            row.allele2.append(bcf_gt_is_missing(gt[2 * s + 1]) ? -1 : bcf_gt_allele(gt[2 * s + 1]));
            // The phase is read from the second allele of the pair: 0|1 sets the bit there, 0/1
            // does not.
            row.phased.append(bcf_gt_is_phased(gt[2 * s + 1]));
        }
        row.imputed = bcf_get_info_flag(header, record, "IMP", nullptr, nullptr) == 1;
        // AR2, DR2 and CGP share one buffer, so a value is copied out before the next call
        // overwrites it.
        if (bcf_get_info_float(header, record, "AR2", &values, &valuesSize) == 1) {
            row.hasStats = true;
            row.r2 = values[0];
            if (bcf_get_info_float(header, record, "DR2", &values, &valuesSize) == 1)
                row.dr2 = values[0];
        }
        if (bcf_get_format_float(header, record, "CGP", &values, &valuesSize) == n)
            for (int s = 0; s < n; ++s)
                row.calledProbability.append(values[s]);
        content->rows.append(row);
    }
    free(gt);
    free(values);
    bcf_destroy(record);
    bcf_hdr_destroy(header);
    hts_close(file);
    return ok;
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray fixture(const char* name)
{
    QFile file(QString(HOST_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray editRecords(const QByteArray& vcf, const std::function<QByteArray(int, const QByteArray&)>& edit)
{
    QByteArray result;
    int record = 0;
    for (const QByteArray& line : vcf.split('\n')) {
        if (line.isEmpty())
            continue;
        // The counter moves on for record lines only, so the first record is 0 however long the
        // header is. An empty replacement still leaves a newline.
        result += (line.startsWith('#') ? line : edit(record++, line)) + '\n';
    }
    return result;
}

QByteArray withField(const QByteArray& line, int index, const QByteArray& value)
{
    QList<QByteArray> fields = line.split('\t');
    // Columns count from 0: 1 is POS, 7 INFO and 9 the first sample. The index must lie within the
    // line.
    fields[index] = value;
    return fields.join('\t');
}

QByteArray dropHeaderLines(const QByteArray& vcf, const QByteArray& prefix)
{
    QByteArray result;
    // The prefix may also match records: "20\t" removes those of chromosome 20. Empty lines go
    // too.
    for (const QByteArray& line : vcf.split('\n'))
        if (!line.isEmpty() && !line.startsWith(prefix))
            result += line + '\n';
    return result;
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // A file that is missing or holds no JSON object gives an empty object, so later lookups yield
    // empty values.
    return QJsonDocument::fromJson(file.readAll()).object();
}

int linesContaining(const QByteArray& text, const QByteArray& part)
{
    int n = 0;
    // The bool adds 0 or 1, so a line holding the part twice counts once.
    for (const QByteArray& line : text.split('\n'))
        n += line.contains(part);
    return n;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
