/*
 * Collects a run's inputs and the index files beside its output, each with the role it has in
 * messages, and compares them in pairs through sameFile. check sets the inputs against each other
 * and against the output and its indexes; summaryAccepted sets the summary against all of these.
 * Both stop at the first conflict and describe it in *error. The list of indexes is made once in
 * the constructor, while the identity of each file is looked up anew for every comparison.
 */
#include "standins/host/RunFiles.h"

#include "standins/host/FilePaths.h"
#include "standins/host/HostOptions.h"
#include "standins/host/StandardStreams.h"
#include "standins/host/VcfOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only an input can mean standard input; for the output, the summary or the worker program "-" is
// an ordinary file name.
bool isStandardInput(const QString& path, bool input)
{
    return input && path == "-";
}

// False when the name leads to no file (or "-" to a closed standard input).
bool identify(const QString& path, bool input, struct stat* info)
{
    // The closed test comes first, because descriptor 0 may since have been given to another file,
    // and fstat would report that one.
    if (isStandardInput(path, input))
        return !StandardStreams::inputClosed() && fstat(STDIN_FILENO, info) == 0;
    return stat(QFile::encodeName(path).constData(), info) == 0;
}

QString canonicalSpelling(const QString& path)
{
    // Only the folder is resolved, as the file itself need not exist. With x an ordinary folder in
    // /data, "/data/x/../out.vcf" and "/data/out.vcf" both give /data/out.vcf. A folder that does
    // not exist has an empty canonical path, so the absolute path stands in.
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

} // namespace

RunFiles::RunFiles(const HostOptions& options, const QString& workerProgram)
    : m_summary(options.summary), m_output(options.out)
{
    const Named inputs[] = {{options.target, "the target panel", true},
                            {options.reference, "the reference panel", true},
                            {options.pedigree, "the pedigree", true},
                            {workerProgram, "the worker program", false}};
    for (Named input : inputs) {
        // An option not given names no file and takes no part in the comparisons.
        if (input.path.isEmpty())
            continue;
        if (isStandardInput(input.path, input.input))
            input.where = "on standard input";
        m_inputs.append(input);
    }
    if (!m_output.isEmpty())
        for (const QString& index : VcfOutput::staleIndexes(m_output))
            m_indexes.append({index, "an index of the output", false});
}

// The same file system entry when both exist (also through hard or symbolic
// links); else, when neither does, the same canonical folder and file name.
bool RunFiles::sameFile(const Named& a, const Named& b) const
{
    struct stat sa, sb;
    const bool aExists = identify(a.path, a.input, &sa);
    const bool bExists = identify(b.path, b.input, &sb);
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A name that leads to a file and one that leads to none cannot be the same. A "-" that gets
    // this far has no identity, and its spelling says nothing about a path.
    if (aExists != bExists || isStandardInput(a.path, a.input) || isStandardInput(b.path, b.input))
        return false;
    return canonicalSpelling(a.path) == canonicalSpelling(b.path);
}

// A device, FIFO or socket is refused: it can be neither written before the
// output is committed nor left as it was when the run fails, and opening a
// FIFO waits for a reader.
bool RunFiles::summaryAccepted(QString* error) const
{
    if (QFileInfo(m_summary).isDir()) {
        *error = QString("summary %1 is a directory").arg(m_summary);
        return false;
    }
    struct stat info;
    // A failing stat passes here: a summary that does not exist yet is the usual case.
    if (stat(QFile::encodeName(m_summary).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = QString("cannot write the summary %1: it is not a regular file (a device, FIFO or socket "
                         "cannot be written before the output is committed)")
                     .arg(m_summary);
        return false;
    }
    const Named summary{m_summary, "the summary", false};
    QList<Named> others = m_inputs;
    if (!m_output.isEmpty())
        others.append({m_output, "the output", false});
    for (const Named& other : others) {
        if (sameFile(summary, other)) {
            *error = QString("summary %1 would overwrite %2").arg(m_summary, other.named());
            return false;
        }
    }
    for (const Named& index : m_indexes) {
        if (sameFile(summary, index)) {
            *error = QString("summary %1 is the output's index %2, which the run removes")
                         .arg(m_summary, index.path);
            return false;
        }
    }
    // RunSummary writes a temporary file beside the summary and renames it, so being able to write
    // the old summary would not be enough.
    QString reason;
    if (!canCreateBeside(m_summary, &reason)) {
        *error = QString("cannot write the summary %1: %2").arg(m_summary, reason);
        return false;
    }
    return true;
}

bool RunFiles::check(QString* error) const
{
    if (VcfOutput::modeFor(m_output).isEmpty()) {
        *error = QString("output %1: the name must end in .vcf, .vcf.gz or .bcf").arg(m_output);
        return false;
    }
    if (QFileInfo(m_output).isDir()) {
        *error = QString("output %1 is a directory").arg(m_output);
        return false;
    }
    for (const Named& input : m_inputs) {
        // Tested before the comparisons, where a closed standard input would only count as a file
        // that does not exist.
        if (isStandardInput(input.path, input.input) && StandardStreams::inputClosed()) {
            *error = QString("%1 is to be read from standard input (\"-\"), which is closed").arg(input.role);
            return false;
        }
    }
    for (int a = 0; a < m_inputs.size(); ++a) {
        for (int b = a + 1; b < m_inputs.size(); ++b) {
            // The worker program is last in the list and no input, so it is never compared here:
            // with three inputs the pairs are 0-1, 0-2 and 1-2. Two inputs given as "-" share one
            // identity and are refused.
            if (m_inputs.at(b).input && sameFile(m_inputs.at(a), m_inputs.at(b))) {
                *error = QString("%1 and %2 are the same file").arg(m_inputs.at(a).named(), m_inputs.at(b).named());
                return false;
            }
        }
    }
    const Named output{m_output, "the output", false};
    for (const Named& input : m_inputs) {
        if (sameFile(output, input)) {
            *error = input.input ? QString("output %1 would overwrite an input (%2)").arg(m_output, input.named())
                                 : QString("output %1 would overwrite %2").arg(m_output, input.named());
            return false;
        }
        // The run removes these, so an input that is one of them would be lost although the output
        // has another name.
        for (const Named& index : m_indexes) {
            if (sameFile(index, input)) {
                *error = QString("%1 is the output's index %2, which the run removes")
                             .arg(input.where.isEmpty() ? input.role + " " + input.path : input.named(),
                                  index.path);
                return false;
            }
        }
    }
    return true;
}
