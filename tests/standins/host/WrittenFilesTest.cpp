// What a run writes, replaces or deletes is never what it reads: each file
// the run writes (the output, the indexes beside it that it removes, the
// summary) against each input, under every spelling that leads to a file.
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QByteArray panelText =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=20,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n"
    "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
    "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t0|1\n";
const QByteArray familyText = "F S3 S1 S2 0 0\n";
const QByteArray oldSummary = "{\"status\": \"ok\", \"from\": \"an earlier run\"}\n";

// A name leading to the file `victim` in the folder, and the shell
// redirections it needs.
struct Spelling
{
    const char* name;
    QString argument;
    QString redirections;
};

QList<Spelling> spellingsOf(const QString& folder, const QString& victim)
{
    const QString name = QFileInfo(victim).fileName();
    QDir(folder).mkdir("d");
    QFile::remove(QDir(folder).filePath("link"));
    QFile::remove(QDir(folder).filePath("hard"));
    QFile::link(victim, QDir(folder).filePath("link"));
    ::link(QFile::encodeName(victim).constData(), QFile::encodeName(QDir(folder).filePath("hard")).constData());
    const QString from = "'" + victim + "'";
    return {
        {"plain", victim, {}},
        {"./x", "./" + name, {}},
        {"d/../x", "d/../" + name, {}},
        {"symbolic link", "link", {}},
        {"hard link", "hard", {}},
        {"-", "-", "< " + from},
        {"/dev/stdin", "/dev/stdin", "< " + from},
        {"/dev/fd/3", "/dev/fd/3", "3< " + from},
    };
}

HostRun runHostIn(const QString& folder, const QStringList& arguments, const QString& redirections)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", "echo");
    environment.insert("FAKEWORKER_DUMP", QDir(folder).filePath("dump.txt"));
    const QString script = "cd '" + folder + "' || exit 97; exec \"$0\" \"$@\" " + redirections;
    return runProgram("sh", QStringList({"-c", script, IMPUTEHOST_PATH, "--worker=" FAKEWORKER_PATH, "--quiet"})
                                + arguments,
                      environment);
}

// The files a run writes or deletes, each named by the victim's name.
struct Written
{
    const char* kind;
    const char* victim;     // the file's name in the folder
    const char* out;        // --out
    const char* summary;    // --summary
    const char* message;    // with the target panel's role where it names one
};

const Written writtenFiles[] = {
    {"output", "panel.vcf.gz", "panel.vcf.gz", "summary.json", "would overwrite an input (the target panel"},
    {"index .tbi", "o.vcf.gz.tbi", "o.vcf.gz", "summary.json", "is the output's index o.vcf.gz.tbi"},
    {"index .csi", "o.vcf.gz.csi", "o.vcf.gz", "summary.json", "is the output's index o.vcf.gz.csi"},
    {"index of a .vcf", "p.vcf.tbi", "p.vcf", "summary.json", "is the output's index p.vcf.tbi"},
    {"summary", "panel.json", "out.vcf", "panel.json", "summary panel.json would overwrite the target panel"},
};

void expectRefused(const QString& folder, const Written& written, const QByteArray& victimText,
                   const HostRun& run, const QByteArray& role)
{
    const QByteArray message = QByteArray(written.message).replace("the target panel", role);
    const QString victim = QDir(folder).filePath(written.victim);
    EXPECT_NE(run.exitCode, 97);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(message) && run.err.contains(role)) << run.err.toStdString();
    EXPECT_EQ(readAll(victim), victimText) << "the input was overwritten or removed";
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("dump.txt"))) << "the worker was started";
    EXPECT_TRUE(filesIn(folder).filter(".part").isEmpty());
    if (QString(written.summary) != written.victim) {
        EXPECT_EQ(readJson(QDir(folder).filePath("summary.json")).value("status").toString(), QString("failed"));
    }
}

TEST(WrittenFiles, TheTargetUnderEverySpellingIsNeverWhatTheRunWritesOrDeletes)
{
    for (const Written& written : writtenFiles) {
        QTemporaryDir dir;
        const QString victim = writeFile(dir.path(), written.victim, panelText);
        for (const Spelling& spelling : spellingsOf(dir.path(), victim)) {
            SCOPED_TRACE(std::string(written.kind) + ", target spelled " + spelling.name);
            writeFile(dir.path(), "summary.json", oldSummary);
            const HostRun run = runHostIn(dir.path(),
                                          {"--target=" + spelling.argument, QString("--out=") + written.out,
                                           QString("--summary=") + written.summary},
                                          spelling.redirections);
            expectRefused(dir.path(), written, panelText, run, "the target panel");
        }
    }
    // Files that are none of the inputs are written, standard input read,
    // and a stale index of the old output removed.
    QTemporaryDir dir;
    const QString target = writeFile(dir.path(), "target.vcf", panelText);
    writeFile(dir.path(), "o.vcf.gz", "old output");
    writeFile(dir.path(), "o.vcf.gz.csi", "old index");
    const HostRun run =
        runHostIn(dir.path(), {"--target=-", "--out=o.vcf.gz", "--summary=summary.json"}, "< '" + target + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("o.vcf.gz.csi")));
    EXPECT_EQ(readJson(dir.filePath("summary.json")).value("status").toString(), QString("ok"));
    EXPECT_EQ(readAll(target), panelText);
}

// The reference panel and the pedigree go through the same check; "-" and a
// plain name stand for the spellings.
TEST(WrittenFiles, TheReferenceAndThePedigreeAreNeverWhatTheRunWritesOrDeletes)
{
    const struct
    {
        const char* option;
        const char* role;
        QByteArray text;
    } inputs[] = {{"--reference", "the reference panel", panelText}, {"--pedigree", "the pedigree", familyText}};
    for (const auto& input : inputs) {
        for (const Written& written : writtenFiles) {
            QTemporaryDir dir;
            const QString target = writeFile(dir.path(), "target.vcf", panelText);
            const QString victim = writeFile(dir.path(), written.victim, input.text);
            for (const Spelling& spelling : spellingsOf(dir.path(), victim)) {
                if (spelling.argument != "-" && spelling.argument != victim)
                    continue;
                SCOPED_TRACE(std::string(input.option) + " spelled " + spelling.name + ", " + written.kind);
                writeFile(dir.path(), "summary.json", oldSummary);
                const HostRun run = runHostIn(dir.path(),
                                              {"--target=" + target, QString(input.option) + "=" + spelling.argument,
                                               QString("--out=") + written.out,
                                               QString("--summary=") + written.summary},
                                              spelling.redirections);
                expectRefused(dir.path(), written, input.text, run, input.role);
            }
        }
    }
}

} // namespace

namespace {

// A summary named by a symbolic link, to a file or to standard input's
// descriptor as /dev/stdin is: the run writes the file it leads to and leaves
// the link, which may be the system's own.
TEST(WrittenFiles, ASummaryNamedByALinkWritesTheFileItLeadsTo)
{
    const struct
    {
        const char* kind;
        const char* out;
        const char* summary;
        const char* link;
        const char* leadsTo; // from the folder; "<" + name: the file on standard input
    } cases[] = {
        {"summary", "o.vcf", "s.json", "s.json", "elsewhere/real.json"},
        {"summary on standard input", "o.vcf", "s.json", "s.json", "<elsewhere/real.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir dir;
        writeFile(dir.path(), "target.vcf", panelText);
        QDir(dir.path()).mkdir("elsewhere");
        const bool onInput = c.leadsTo[0] == '<';
        const QString file = dir.filePath(QString(c.leadsTo).mid(onInput ? 1 : 0));
        writeFile(dir.path(), QString(c.leadsTo).mid(onInput ? 1 : 0), "old");
        ASSERT_TRUE(QFile::link(onInput ? QString("/proc/self/fd/0") : file, dir.filePath(c.link)));
        const HostRun run = runHostIn(dir.path(),
                                      {"--target=target.vcf", QString("--out=") + c.out,
                                       QString("--summary=") + c.summary},
                                      onInput ? "< '" + file + "'" : QString());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath(c.link)).isSymLink()) << "the link was replaced";
        EXPECT_NE(readAll(file), QByteArray("old"));
        EXPECT_TRUE(filesIn(dir.filePath("elsewhere")).filter(".part").isEmpty());
    }
}

} // namespace
