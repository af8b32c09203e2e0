// The worker's command-line parsing: the input's lines are the arguments
// after the program name.
#include "impute/io/streams/ImputeOpts.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QStringList arguments{"imputeworker"};
    for (const QByteArray& line : text.split('\n'))
        arguments.append(QString::fromLocal8Bit(line));
    ImputeOpts options;
    QString error;
    if (!options.parse(arguments, &error))
        return 0;
    // What parsing accepts is a usable set of options.
    if (options.window() <= 0 || options.overlap() < 0 || options.overlap() >= options.window()
        || options.nthreads() < 1 || options.nsamplingsperindividual() < 1)
        abort();
    return 0;
}
