#include "vudi/EngineCall.h"

#include "vudi/AnalysisRun.h"
#include "vudi/ResultFile.h"
#include "vudi/StandardStreams.h"
#include "vudi/VtrVudiLink.h"

#include "core/datasets/DsfDataSet.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// The call under way; the process has one main thread and calls the engine once.
EngineCall* current = nullptr;
// The process the call is under way in: a process the engine forks off
// and that ends by exit() did not end the run.
pid_t callingProcess = 0;

} // namespace

EngineCall::EngineCall(VtrVudiLink* link, const DsfDataSet* dataSet, ResultFile* resultFile,
                       const QString& outputShown)
    : m_link(link), m_dataSet(dataSet), m_resultFile(resultFile), m_outputShown(outputShown)
{
    static const bool registered = [] {
        std::atexit(onProcessEnd);
        std::at_quick_exit(onProcessEnd);
        return true;
    }();
    (void)registered;
    current = this;
    callingProcess = getpid();
}

EngineCall::~EngineCall()
{
    current = nullptr;
}

void EngineCall::run(VudiEngine engine)
{
    ClosedPipeShield shield;
    engine(m_link);
    // What the engine left in the standard output's buffer goes while a
    // closed pipe cannot end the process.
    std::fflush(stdout);
}

QString EngineCall::pendingError() const
{
    const QString damage = m_dataSet ? m_dataSet->damageText() : QString();
    return damage.isEmpty() ? m_link->errorText() : damage;
}

void EngineCall::onProcessEnd()
{
    EngineCall* call = current;
    if (!call || getpid() != callingProcess)
        return;
    current = nullptr;
    if (call->m_resultFile)
        call->m_resultFile->removeNow();
    const QString note = QStringLiteral("The engine ended the run before its results were written; %1 was not "
                                        "written.")
                             .arg(call->m_outputShown);
    const QString pending = call->pendingError();
    const QString line = pending.isEmpty() ? note : pending + QLatin1Char(' ') + note;
    // Still inside the engine's call: its shield keeps a closed pipe harmless.
    StandardStreams::toError(oneLine(line).toLocal8Bit() + '\n');
}
