#pragma once

#include "impute/io/streams/Par.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// Run options of imputeworker, filled once from the command line.
// The engine reads them only through the virtual getters below; their
// order is fixed. Some getters return engine constants no option changes.
class ImputeOpts : public Par
{
public:
    ImputeOpts();

    // Takes the application's argument list (program path first). On false
    // *error holds the message; after -h/--help it is left unchanged.
    bool parse(QStringList arguments, QString* error);

    virtual int window() const;
    virtual int overlap() const;
    virtual int nthreads() const;
    virtual int nsamplingsperindividual() const;
    virtual int seed() const;
    virtual bool lowmem() const;
    virtual int burninits() const;
    virtual int phase40its() const;
    virtual int niterations() const;
    virtual int dagLookAhead() const;
    virtual float singleDagScale() const;
    virtual bool impute() const;
    virtual bool gprobs() const;
    virtual float cluster() const;
    virtual float ne() const;
    virtual float err() const;
    virtual float recombScale() const;
    virtual float ibsStep() const;
    virtual float ibsMargin() const;
    virtual bool usepedigree() const;
    virtual bool keeptargmismatches() const;
    virtual float duoDagScale() const;
    virtual float trioDagScale() const;

    // Read directly by main and the run sequence; no getter.
    QString out;
    QString ped;
    QString refFilePath;
    QString targetFilePath;
    int ipcport;

private:
    void setDefaults();
    bool setOption(const QString& writtenKey, const QString& value, QString* error);
    bool checkRanges(QString* error) const;
    bool checkPaths(QString* error);

    int m_window;
    int m_overlap;
    int m_nthreads;
    int m_nsamplingsperindividual;
    bool m_lowmem;
    int m_burninits;
    int m_phase40its;
    int m_niterations;
    bool m_impute;
    float m_cluster;
    float m_ne;
    float m_err;
    bool m_gprobs;
    bool m_usepedigree;
    bool m_keeptargmismatches;
};

// Writes the command-line usage to the given C stream.
void printUsage(FILE* stream);
