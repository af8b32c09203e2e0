#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Runs imputehost and reads its VCF/BCF output back through htslib.
struct HostRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

HostRun runProgram(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// imputehost against the scripted fake worker in the given mode.
HostRun runHostWithFake(const QStringList& arguments, const QString& mode = QString(),
                        const QString& dumpPath = QString());
QString writeFile(const QString& dir, const QString& name, const QByteArray& text);
// The whole file, empty when it cannot be read.
QByteArray readAll(const QString& path);

struct VcfRow
{
    QByteArray chrom;
    int pos = 0;
    QByteArray id;
    QList<QByteArray> alleles;
    QVector<int> allele1, allele2; // -1 when missing
    QVector<bool> phased;
    bool imputed = false;
    bool hasStats = false;
    float r2 = 0, dr2 = 0;
    QVector<float> calledProbability;
};

struct VcfContent
{
    QList<QByteArray> samples;
    QStringList declared; // INFO and FORMAT ids of the header
    QList<VcfRow> rows;
};

bool readVcf(const QString& path, VcfContent* content, QString* error);
// Directory entries other than . and .. (to find stray temporary files).
QStringList filesIn(const QString& dir);

// Panel fixtures and edits of their text, shared by the input tests.
QByteArray fixture(const char* name);
// Gives each record line (numbered from 0) to edit, which returns its
// replacement: the line itself, an edited line or more than one line.
QByteArray editRecords(const QByteArray& vcf, const std::function<QByteArray(int, const QByteArray&)>& edit);
QByteArray withField(const QByteArray& line, int index, const QByteArray& value);
QByteArray dropHeaderLines(const QByteArray& vcf, const QByteArray& prefix);
QJsonObject readJson(const QString& path);
int linesContaining(const QByteArray& text, const QByteArray& part);
