// The runner's command line: the input's lines are the arguments after the
// program name. Accepted numbers are checked against data sets of a few
// sizes, and the three paths, relative ones taken inside a folder with an
// input, an options file, their links, a FIFO and a subfolder, against each
// other and their side files.
#include "vudi/RunnerArguments.h"

#include "core/datasets/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QTemporaryDir* workDir = nullptr;

void makeFolder()
{
    workDir = new QTemporaryDir;
    const QDir dir(workDir->path());
    for (const char* name : {"in.dsf", "o.xml", "in.dsf.cache"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(name);
    }
    dir.mkdir(QStringLiteral("sub"));
    const QByteArray in = QFile::encodeName(dir.filePath(QStringLiteral("in.dsf")));
    symlink("in.dsf", QFile::encodeName(dir.filePath(QStringLiteral("l.dsf"))).constData());
    symlink(".", QFile::encodeName(dir.filePath(QStringLiteral("d"))).constData());
    link(in.constData(), QFile::encodeName(dir.filePath(QStringLiteral("h.dsf"))).constData());
    mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("f"))).constData(), 0600);
}

QString inFolder(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : workDir->path() + QLatin1Char('/') + path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!workDir)
        makeFolder();
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QStringList arguments{QStringLiteral("vudirunner")};
    for (const QByteArray& line : text.split('\n'))
        arguments.append(QString::fromLocal8Bit(line));
    RunnerArguments args;
    if (!args.parse(arguments))
        return 0;
    for (int columns : {0, 4, 15, INT_MAX}) {
        // An accepted range lies inside the data set.
        if (args.checkAgainst(columns).isEmpty() &&
            (columns < 4 || args.phenotypeEnd() > columns || args.startIdx < 0 || args.endIdx > columns))
            abort();
    }
    args.optionsXml = inFolder(args.optionsXml);
    args.inDsfFile = inFolder(args.inDsfFile);
    args.outDsfFile = inFolder(args.outDsfFile);
    const QString refusal = args.checkPaths();
    // An output on an existing input's own entry is always refused.
    if (refusal.isEmpty() && QFile::exists(args.inDsfFile) &&
        FileIdentity::entryPath(args.outDsfFile) == FileIdentity::entryPath(args.inDsfFile))
        abort();
    return 0;
}
