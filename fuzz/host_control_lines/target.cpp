// The stand-in host's reading of the worker's control lines. A stand-in
// worker (a shell script) writes the fuzzed bytes on its standard error and
// ends with the status byte 0 picks; the host's session must end, and a
// failed one must say why.
#include "standins/host/MarkerAccount.h"
#include "standins/host/ProgressDisplay.h"
#include "standins/host/VariantPanel.h"
#include "standins/host/VcfOutput.h"
#include "standins/host/WorkerSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString scratchPath(const char* suffix)
{
    static const QString base = QDir::tempPath() + "/fuzz_host_control_lines_" + QString::number(getpid());
    return base + suffix;
}

bool writeScratch(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    const QByteArray script = "#!/bin/sh\ncat '" + QFile::encodeName(scratchPath(".bytes")) + "' >&2\nread s < '"
        + QFile::encodeName(scratchPath(".status")) + "'\nexit $s\n";
    const QByteArray target = "##fileformat=VCFv4.2\n##contig=<ID=20>\n"
                              "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                              "20\t100\t.\tA\tG\t.\t.\t.\tGT\t0|1\n";
    if (!writeScratch(scratchPath(".sh"), script) || !writeScratch(scratchPath(".vcf"), target)
        || !QFile::setPermissions(scratchPath(".sh"), QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray lines(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    if (!writeScratch(scratchPath(".bytes"), lines)
        || !writeScratch(scratchPath(".status"), QByteArray::number(data[0] % 4) + "\n"))
        abort();

    VariantPanel target(scratchPath(".vcf"), VariantPanel::Target);
    QString error;
    if (!target.open(&error))
        abort();
    VcfOutput output(scratchPath(".out.vcf"));
    if (!output.open({target.header()}, target.sampleNames(), VcfOutput::Fields(), "fuzz", &error))
        abort();
    ProgressDisplay progress(stderr, true);
    MarkerAccount account(false, 3000);
    WorkerSession::Setup setup;
    setup.program = scratchPath(".sh");
    setup.target = &target;
    setup.layout.nSamples = 1;
    setup.output = &output;
    setup.progress = &progress;
    setup.account = &account;
    WorkerSession session(setup);
    error.clear();
    const bool ok = session.run(&error);
    // The bytes hold no transfer the script makes: a run that ends well has
    // read no record, so it cannot end well, and its failure is named.
    if (ok || error.isEmpty())
        abort();
    output.discard();
    return 0;
}
