#pragma once

#include "vudi/PartialFileGuard.h"

#include <QString>

// The hidden file beside the output that a result is written to. Its name
// is chosen before the work that computes the result, by making the file and
// removing it at once: that is the check that the output's folder takes a
// new file. Once the writer made it, it is removed when the object goes,
// when the process ends on the way (removeNow), and by the guarded signals,
// unless the result took the output's place first.
class ResultFile
{
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Chooses a hidden name beside outputPath that a file can be made
    // under; false with the system's reason when none can be made there.
    bool reserve(const QString& outputPath, QString* reason);
    QString outputPath() const { return m_outputPath; }
    QString temporaryPath() const { return m_temporaryPath; }
    // Removes the hidden file and its journal.
    void removeNow();

private:
    PartialFileGuard m_guard; // holds the signals back until the file is made and armed
    QString m_outputPath;
    QString m_temporaryPath;
};
