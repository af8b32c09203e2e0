#pragma once

#include <QString>

class DsfDataSet;
class ResultFile;
class VtrVudiLink;
class VudiLink;

using VudiEngine = void (*)(VudiLink*);

// The one call of the engine over the run's link. While it lasts, the
// engine's own prints to a closed standard output fail instead of ending
// the process, and an engine that ends the process itself (exit,
// quick_exit) still leaves the run's one line on standard error, its
// pending error text and that the results were not written, and no hidden
// result file.
class EngineCall
{
public:
    // outputShown is the output path as the caller gave it.
    EngineCall(VtrVudiLink* link, const DsfDataSet* dataSet, ResultFile* resultFile, const QString& outputShown);
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

    void run(VudiEngine engine);
    // What went wrong so far: damage found in the input, else the engine's
    // text; empty when nothing did.
    QString pendingError() const;

private:
    static void onProcessEnd();

    VtrVudiLink* m_link;
    const DsfDataSet* m_dataSet;
    ResultFile* m_resultFile;
    QString m_outputShown;
};
