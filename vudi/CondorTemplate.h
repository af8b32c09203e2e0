#pragma once

#include <QString>

// The batch-system job description that a caller fills in ("${exec_name}",
// "${log}", "${initial_dir}", "${job_queue}") before submitting analyses as
// jobs. "$(Process)" is the batch system's own per-instance macro.
QString condorSubmitTemplate();
