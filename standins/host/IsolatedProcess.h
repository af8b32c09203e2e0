#pragma once

#include <QProcess>

// A process that inherits no descriptor of the host but its standard ones:
// whatever opened them (htslib's output file, Qt, the host's own parent),
// every other descriptor is closed as the program starts.
class IsolatedProcess : public QProcess
{
    Q_OBJECT
protected:
    void setupChildProcess() override;
};
