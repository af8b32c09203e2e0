#pragma once

#include <QString>
#include <QStringList>

// network_memory_probe with the arguments, in a process that cannot get capBytes at once:
// under AddressSanitizer, whose address space a limit would break, through its allocator's
// largest allocation (and without its quarantine of freed blocks, which would count as
// resident); else through the address space limit. The event loop runs meanwhile, so servers
// of this process keep answering.
struct ProbeRun {
    int exitCode = -1;
    QString output; // standard output: the error text line, then the byte count
    QString errors; // standard error (the sanitizer's notes among them)
};
ProbeRun runMemoryProbe(const QStringList& arguments, qint64 capBytes);
