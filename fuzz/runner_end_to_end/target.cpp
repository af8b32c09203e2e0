// Runs the whole analysis with arbitrary bytes as its options document: the
// document read into the three option sets, the link over a small family
// data set, the stand-in engine and the result written. Whatever the
// document holds, the run ends with at most one line, writes a readable
// result or none, and leaves no partial file.
#include "vudi/AnalysisRun.h"
#include "vudi/RunnerArguments.h"
#include "vudi/VudiLink.h"

#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const int kRows = 12;

// Four families of three: father, mother, child; a height phenotype and
// two genotype markers.
bool writeFamilies(const QString& path)
{
    QVector<QByteArray> labels, family, individual, father, mother, m1, m2;
    QVector<double> height;
    for (int r = 0; r < kRows; ++r) {
        const QByteArray f = "F" + QByteArray::number(r / 3);
        labels.append("r" + QByteArray::number(r + 1));
        family.append(f);
        individual.append(f + "_" + QByteArray::number(r % 3));
        father.append(r % 3 == 2 ? f + "_0" : QByteArray("?"));
        mother.append(r % 3 == 2 ? f + "_1" : QByteArray("?"));
        height.append(r % 5 == 4 ? -INFINITY : 1.5 + 0.1 * r);
        m1.append(r % 2 ? "A_G" : "G_G");
        m2.append(r % 4 == 3 ? "?_?" : r % 3 ? "C_T" : "T_T");
    }
    DsfWriter w(path, QStringLiteral("Data"), kRows);
    return w.isOpen() && w.writeRowLabels(QStringLiteral("Individual"), labels, false) &&
           w.writeCategoricalColumn("family", family, 0) && w.writeCategoricalColumn("id", individual, 0) &&
           w.writeCategoricalColumn("father", father, 0) && w.writeCategoricalColumn("mother", mother, 0) &&
           w.writeDoubleColumn("height", height.constData(), 0) && w.writeCategoricalColumn("m1", m1, 1) &&
           w.writeCategoricalColumn("m2", m2, 1) && w.finish();
}

struct Folder
{
    QTemporaryDir dir;
    QString options = dir.filePath(QStringLiteral("options.xml"));
    QString input = dir.filePath(QStringLiteral("family.dsf"));
    QString output = dir.filePath(QStringLiteral("results.dsf"));
};

Folder* folder()
{
    static int argc = 1;
    static char name[] = "fuzz_runner_end_to_end";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static Folder* made = nullptr;
    if (!made) {
        made = new Folder;
        if (!writeFamilies(made->input))
            abort();
    }
    return made;
}

bool opensAsDataSet(const QString& path)
{
    QString error;
    DsfDataSet* set = openDsfDataSet(QStringLiteral("Result"), path, &error);
    const bool ok = set && set->open();
    if (set)
        set->close();
    delete set;
    closeAllDsfFiles();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Folder* f = folder();
    {
        QFile file(f->options);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(f->output);

    RunnerArguments args;
    if (!args.parse({QStringLiteral("vudirunner"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("7"),
                     f->options, f->input, f->output}))
        abort();
    const QString line = runAnalysis(
        args, {QFile::encodeName(f->options), QFile::encodeName(f->input), QFile::encodeName(f->output)}, runVUDI);
    if (oneLine(line).contains(QLatin1Char('\n')))
        abort();
    const bool refused = line.startsWith(QLatin1String("Unable to parse file."));
    if (QFile::exists(f->output) && (refused || !opensAsDataSet(f->output)))
        abort(); // a refused document runs nothing; a written result is a data set
    if (!QDir(f->dir.path()).entryList({QStringLiteral(".*.partial*")}, QDir::Hidden | QDir::Files).isEmpty())
        abort();
    return 0;
}
