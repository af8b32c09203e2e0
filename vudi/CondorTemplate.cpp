/*
 * Returns constant text whose ${...} fields are still unfilled; a caller's substitution must leave
 * $(Process) alone, because Condor expands it per process, so the first job's errors go to
 * err.0.txt and the second's to err.1.txt.
 */
#include "vudi/CondorTemplate.h"

QString condorSubmitTemplate()
{
    return QStringLiteral("#\n"
                          "#Vantorel Condor Job\n"
                          "#\n"
                          "Executable = ${exec_name}\n"
                          "Universe   = vanilla\n"
                          "Error      = err.$(Process).txt\n"
                          "Log        = ${log}\n"
                          "\n"
                          "initialdir = ${initial_dir}\n"
                          "\n"
                          "should_transfer_files = YES\n"
                          "when_to_transfer_output = ON_EXIT_OR_EVICT\n"
                          "\n"
                          "${job_queue}\n");
}
