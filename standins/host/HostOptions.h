#pragma once

#include <QString>
#include <QStringList>

// The host's command line: its own flags plus the worker options it passes on.
class HostOptions
{
public:
    // False on an error (in *error) or after --help (error left empty). The
    // arguments after a mistake are read all the same: the paths they give
    // are set.
    bool parse(const QStringList& arguments, QString* error);
    static QString usage(const QString& program);

    // The worker's arguments, without the port.
    QStringList workerArguments() const;
    // Warnings for options given that this run does not use.
    QStringList ignoredOptions() const;

    // The most worker threads a run may ask for: 1024, or fewer (even none)
    // when the open-file limit is low.
    static int maxThreads();

    QString target;
    QString reference;
    QString pedigree;
    QString out;
    QString worker;
    QString summary;
    bool quiet = false;
    bool strict = false; // lost markers or target records fail the run
    bool help = false;

    // What shapes the output payload (as the worker will read its options).
    bool impute = false;
    bool gprobs = false;
    bool keepTargetMismatches = false;
    int window = 50000; // markers
    int overlap = 3000; // markers
    bool usePedigree() const { return !pedigree.isEmpty(); }

private:
    // Whether the open-file limit leaves the host room for its own descriptors.
    static bool hostHasRoom(QString* error);
    bool parseArgument(const QStringList& arguments, int* index, QString* error);
    bool checkWhole(QString* error);

    QStringList m_passed;
    bool m_imputeGiven = false;
};
