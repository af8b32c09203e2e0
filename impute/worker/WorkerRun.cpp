/*
 * Connects the host's streams to the engine and picks the window source by whether a reference
 * path was given. The target reader is built first because the writer needs its sample set and a
 * pointer to it for the held markers; being declared first, it is also destroyed after the writer.
 */
#include "impute/worker/WorkerRun.h"

#include "impute/engine/PhaseAndImpute.h"
#include "impute/io/streams/AllData.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/RefDataReader.h"
#include "impute/io/streams/StreamDataWriter.h"
#include "impute/io/streams/StreamRefDataReader.h"
#include "impute/io/streams/StreamTargetDataReader.h"
#include "impute/io/streams/TargetData.h"

#include <memory>

void runWorker(const ImputeOpts& options, QIODevice* control)
{
    // Records without alleles only ever go out as held target-only entries,
    // which needs imputation; in any other run they would enter windows.
    const bool keepRecordsWithoutAlleles = options.impute() && options.keeptargmismatches();
    StreamTargetDataReader target(options.ipcport, control, options.targetFilePath,
                                  options.usepedigree(), keepRecordsWithoutAlleles);
    StreamDataWriter writer(options.ipcport, control, target.samples(), &target);

    if (!options.refFilePath.isEmpty()) {
        StreamRefDataReader reference(options.ipcport, control, options.refFilePath);
        AllData input;
        phaseAndImpute(input, target, reference, writer, options);
    } else {
        // The engine call takes a reference reader in both cases; this one reports no records.
        RefDataReader reference;
        TargetData input;
        phaseAndImpute(input, target, reference, writer, options);
    }
}
