#include "impute/engine/PhaseWindow.h"

#include "impute/io/ControlLines.h"

// Stands in until the phasing schedule is built: a window that needs phasing
// ends the run instead of passing its input off as phased.
QList<HapPair> phaseWindow(const WindowData&, const ImputeOpts&)
{
    exitWithError(QStringLiteral(
        "Phasing is not available in this build: the target genotypes must be complete and phased"));
}
