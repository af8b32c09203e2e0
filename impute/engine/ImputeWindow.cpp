#include "impute/engine/ImputeWindow.h"

#include "impute/io/ControlLines.h"

// Stands in until the imputation runner and its workers are built.
WindowOutput imputeWindow(const WindowData&, const ImputeOpts&, const SampleHapPairs&)
{
    exitWithError(QStringLiteral(
        "Imputation is not available in this build: run with --impute=false"));
}
