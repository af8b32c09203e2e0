#include "tests/core/network/MemoryProbe.h"

#include "tests/core/network/HttpTestPeers.h"

#include <QProcess>
#include <QProcessEnvironment>

#if defined(__SANITIZE_ADDRESS__)
#define PROBE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROBE_UNDER_ASAN 1
#endif
#endif

ProbeRun runMemoryProbe(const QStringList& arguments, qint64 capBytes)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef PROBE_UNDER_ASAN
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=%1:detect_leaks=0:"
                                      "quarantine_size_mb=0")
                           .arg(capBytes >> 20));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(NETWORK_MEMORY_PROBE_PATH), arguments);
#else
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(capBytes >> 10),
                            QStringLiteral(NETWORK_MEMORY_PROBE_PATH)} +
                    arguments);
#endif
    ProbeRun run;
    if (!probe.waitForStarted(10000))
        return run;
    processEventsUntil([&] { return probe.state() == QProcess::NotRunning; }, 120000);
    probe.waitForFinished(1000);
    run.output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    return run;
}
