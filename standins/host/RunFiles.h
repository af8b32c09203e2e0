#pragma once

#include <QList>
#include <QString>

class HostOptions;

// Every file a run reads and every file it writes, replaces or deletes (the
// output, the stale indexes beside it, the summary), checked against each
// other before anything is read, so that a run never destroys what it reads.
// Files are told apart by identity: device and inode, however they are
// spelled (./x, d/../x, links, /dev/stdin, /dev/fd/N), with standard input's
// own for "-"; names that do not exist yet by their canonical spelling.
class RunFiles
{
public:
    RunFiles(const HostOptions& options, const QString& workerProgram);

    // Whether a summary can be written at its path: refused, the run writes
    // no summary at all.
    bool summaryAccepted(QString* error) const;
    // The output's name, the inputs' standard input, and every file the run
    // writes or deletes against every file it reads.
    bool check(QString* error) const;

private:
    struct Named
    {
        QString path;
        QString role;
        bool input = false; // "-" is standard input
        QString where = {}; // "on standard input" for "-"
        QString named() const { return where.isEmpty() ? role : role + " " + where; }
    };

    bool sameFile(const Named& a, const Named& b) const;

    QString m_summary;
    QString m_output;
    QList<Named> m_inputs;
    QList<Named> m_indexes;
};
