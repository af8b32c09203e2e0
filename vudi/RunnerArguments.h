#pragma once

#include <QByteArray>
#include <QList>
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
    // Empty when the ranges fit a data set of that many columns; otherwise
    // the reason, as one line.
    QString checkAgainst(int columnCount) const;
    // Empty when the three paths are the bytes given on the command line
    // (optionsXml, inDsfFile, outDsfFile in this order) in the local 8-bit
    // file-name encoding; otherwise the reason, as one line. A name that
    // does not survive the decoding would lead to another file.
    QString checkEncoding(const QList<QByteArray>& given) const;
    // Empty when the options file and the input are regular files (or a
    // missing input, which its reading reports), and the output is a regular
    // file or new, in a folder that can be written, and can be written
    // without removing, replacing or spoiling either input, through its own
    // name or a side file's; otherwise the reason, as one line.
    QString checkPaths() const;
    // The arguments with the three paths made absolute against the working
    // folder, spelled as given otherwise (no link or ".." resolved).
    RunnerArguments withAbsolutePaths() const;
    // The folder a new output file is made in, as the output path spells it.
    QString outputFolder() const;
};
