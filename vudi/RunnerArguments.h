#pragma once

#include <QString>
#include <QStringList>

// The six command-line arguments of the runner.
struct RunnerArguments
{
    int numPhenos = 0;
    int startIdx = 0;
    int endIdx = 0;
    QString optionsXml;
    QString inDsfFile;
    QString outDsfFile;

    // False for a wrong count or a number that is no decimal int.
    bool parse(const QStringList& arguments);
    // The first column past the phenotypes, numPhenos + 4, without overflow.
    qint64 phenotypeEnd() const { return qint64(numPhenos) + 4; }
    // Empty when the ranges fit a data set of that many columns and the
    // output is none of the files the run reads (the input data set, the
    // options file); otherwise the reason, as one line.
    QString checkAgainst(int columnCount) const;
};
