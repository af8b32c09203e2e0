#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// One run of the real vudirunner program with its streams and exit status.
struct RunnerRun
{
    bool exitedNormally = false;
    int status = -2;
    QByteArray out;
    QByteArray err;
};

// Five minutes: a large data set under the sanitizers on a loaded two-core machine.
inline RunnerRun runRunner(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VUDIRUNNER_PATH), arguments);
    process.closeWriteChannel();
    RunnerRun run;
    if (!process.waitForFinished(300000))
        return run;
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
