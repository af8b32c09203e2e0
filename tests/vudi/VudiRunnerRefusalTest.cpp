// vudirunner as a careless or hostile caller drives it: side files, options
// documents, data sets, output paths and names, signals. Each case ends the
// run with the one right line, or writes the result exactly where asked.
#include "tests/vudi/RunnerFiles.h"
#include "FamilyFixture.h"
#include "RunnerProcess.h"

#include "core/datasets/DsfWriter.h"
#include "tests/support/PeerRequirement.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <climits>
#include <csignal>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kParseError = "Unable to parse file. The file may be corrupted";

bool execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

mode_t fileType(const QString& path)
{
    struct stat s;
    return lstat(QFile::encodeName(path).constData(), &s) == 0 ? (s.st_mode & S_IFMT) : 0;
}

// The family fixture's data set with its options, and the run over its two
// phenotypes and the markers m1 and m49.
struct FamilyRun
{
    FamilyFixture fixture;
    QTemporaryDir dir;
    QString input = fixture.dir.filePath(QStringLiteral("family.dsf"));
    QString options = dir.filePath(QStringLiteral("options.xml"));
    bool ok = fixture.ok &&
              writeFile(options, "<!DOCTYPE VTD><VTD><VudiPhenoOptions><phenoSources><item>1</item></phenoSources>"
                                 "</VudiPhenoOptions></VTD>\n");

    QString at(const QString& name) const { return dir.filePath(name); }
    RunnerRun run(const QString& opts, const QString& in, const QString& out, const char* end = "8") const
    {
        return runRunner({"2", "6", QString::fromLatin1(end), opts, in, out});
    }
    // A copy of the input in the run's folder, for damage of its own.
    QString copy(const QString& name) const
    {
        const QString path = at(name);
        return QFile::copy(input, path) ? path : QString();
    }
};

// The run was refused with exactly this line before the engine ran.
void expectRefused(const RunnerRun& run, const QString& line)
{
    ASSERT_TRUE(run.exitedNormally) << "the run did not end";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, line.toLocal8Bit() + "\n");
    EXPECT_EQ(run.out.count('\n'), 1) << "no progress line: the engine did not run\n" << run.out.constData();
}

void expectWritten(const RunnerRun& run, const QString& output)
{
    ASSERT_TRUE(run.exitedNormally) << "the run did not end";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(QFileInfo(output).isFile());
}

} // namespace

// A side file SQLite would open beside the input that is no regular file: a
// FIFO there hangs SQLite's check for a hot journal. Refused, naming it.
TEST(VudiRunnerRefusal, SideFilesOfTheInputAreFilesOrNothing)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("target"));
    struct Case
    {
        const char* input;
        const char* odd;   // the side file made, in the run's folder
        bool folder;
        const char* named; // the input as given, when it is a link
    };
    const std::vector<Case> cases = {
        {"j.dsf", "j.dsf-journal", false, nullptr},
        {"w.dsf", "w.dsf-wal", false, nullptr},
        {"s.dsf", "s.dsf-shm", false, nullptr},
        {"d.dsf", "d.dsf-journal", true, nullptr},
        {"target/t.dsf", "target/t.dsf-journal", false, "link.dsf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.odd);
        const QString input = f.copy(c.input);
        ASSERT_FALSE(input.isEmpty());
        const QString odd = f.at(c.odd);
        if (c.folder)
            ASSERT_TRUE(QDir().mkdir(odd));
        else
            ASSERT_EQ(mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        QString given = input;
        if (c.named) {
            given = f.at(c.named);
            ASSERT_EQ(symlink(QFile::encodeName(input).constData(), QFile::encodeName(given).constData()), 0);
        }
        const QString out = f.at("out.dsf");
        expectRefused(f.run(f.options, given, out),
                      QStringLiteral("%1 cannot be read: its side file %2 is not a regular file.")
                          .arg(given, odd));
        EXPECT_FALSE(QFile::exists(out));
    }
}

// An input that SQLite refuses because of what lies beside it, or because it
// is in WAL mode: the line names the side file, not a damaged data set.
TEST(VudiRunnerRefusal, ASideFileThatSpoilsTheInputIsNamed)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString garbage = f.copy("garbage.dsf");
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 251);
    ASSERT_TRUE(writeFile(garbage + "-journal", noise));
    const QString wal = f.copy("wal.dsf");
    // A plain SQLite client switches it: this program's own connections use a
    // file system without the shared memory WAL needs.
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sqlite3,sys;c=sqlite3.connect(sys.argv[1]);"
                                      "c.execute('PRAGMA journal_mode=WAL');c.execute('CREATE TABLE extra(a)');c.close()",
                                      wal});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    ASSERT_FALSE(QFile::exists(wal + "-wal")) << "the last connection folds the WAL back";

    const RunnerRun spoiled = f.run(f.options, garbage, f.at("out1.dsf"));
    expectRefused(spoiled, QStringLiteral("%1 cannot be read with its side file %2.").arg(garbage, garbage + "-journal"));
    const RunnerRun walMode = f.run(f.options, wal, f.at("out2.dsf"));
    expectRefused(walMode,
                  QStringLiteral("%1 is in WAL mode and cannot be read without its side file %2.").arg(wal, wal + "-wal"));
    EXPECT_EQ(fileBytes(garbage + "-journal"), noise);
}

// Nesting and entity expansion past the reader's bounds: the parse-error
// line naming the file, at once, and no crash.
TEST(VudiRunnerRefusal, OptionsDocumentsPastTheBoundsAreRefused)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QByteArray big(100000, 'x');
    QByteArray nested = "<!DOCTYPE VTD [<!ENTITY a \"" + QByteArray(1000, 'y') + "\">";
    for (char e = 'b'; e <= 'f'; ++e) {
        nested += QByteArray("<!ENTITY ") + e + " \"";
        for (int k = 0; k < 10; ++k)
            nested += QByteArray("&") + char(e - 1) + ";";
        nested += "\">";
    }
    nested += "]><VTD><VudiDataOptions><markerName>&f;</markerName></VudiDataOptions></VTD>";
    struct Case
    {
        const char* what;
        QByteArray document;
    };
    const std::vector<Case> cases = {
        {"30,000 nested elements",
         "<!DOCTYPE VTD><VTD><VudiDataOptions>" + QByteArray("<a>").repeated(30000) +
             QByteArray("</a>").repeated(30000) + "</VudiDataOptions></VTD>"},
        {"a 100 KB entity referenced 20,000 times",
         "<!DOCTYPE VTD [<!ENTITY big \"" + big + "\">]><VTD><VudiDataOptions><markerName>" +
             QByteArray("&big;").repeated(20000) + "</markerName></VudiDataOptions></VTD>"},
        {"a 4 KB entity referenced 20,000 times",
         "<!DOCTYPE VTD [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><VTD><VudiDataOptions><markerName>" +
             QByteArray("&e;").repeated(20000) + "</markerName></VudiDataOptions></VTD>"},
        {"entities nested five deep", nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString options = f.at("bounds.xml");
        ASSERT_TRUE(writeFile(options, c.document));
        const RunnerRun run = f.run(options, f.input, f.at("out.dsf"));
        ASSERT_TRUE(run.exitedNormally) << "the run crashed";
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.startsWith(kParseError + " " + options.toLocal8Bit() + ": ")) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1);
        EXPECT_FALSE(QFile::exists(f.at("out.dsf")));
    }
    // Within the bounds the document reads: deep but unknown elements are
    // passed over, and a list of many items is taken whole.
    const QString within = f.at("within.xml");
    // Quoted '>' and '=' in comments or CDATA are no attributes.
    ASSERT_TRUE(writeFile(within, "<!DOCTYPE VTD [<!-- don't -->]><VTD><!-- " + QByteArray("x=").repeated(100) +
                                      " --><Other a=\"1\" b='>'><![CDATA[<z " + QByteArray("x=").repeated(100) +
                                      "]]>" + QByteArray("<a>").repeated(250) +
                                      QByteArray("</a>").repeated(250) +
                                      "</Other><VudiPhenoOptions><phenoSources>" +
                                      QByteArray("<item>1</item>").repeated(20000) +
                                      "</phenoSources></VudiPhenoOptions></VTD>"));
    expectWritten(f.run(within, f.input, f.at("within.dsf")), f.at("within.dsf"));
}

// A category list of more texts than a column's list can hold (300 MB of
// empty texts): refused naming the column, not an abort.
TEST(VudiRunnerRefusal, ACategoryListLargerThanAColumnCanHoldIsRefused)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString input = f.copy("huge.dsf");
    ASSERT_TRUE(execOn(input, "UPDATE col_data SET string_values = zeroblob(300000000) WHERE name = 'm1';"));
    const RunnerRun run = f.run(f.options, input, f.at("out.dsf"));
    ASSERT_TRUE(run.exitedNormally) << "the run crashed";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Column m1 of " + input.toLocal8Bit() +
                           " holds 300000000 categories, more than a column of 25 rows can hold.\n");
    EXPECT_FALSE(QFile::exists(f.at("out.dsf")));
    QFile::remove(input);
}

// An output that names a FIFO, a socket or a device, also through a link, is
// refused before the engine runs and stays what it was; a link to a regular
// file is replaced by the result, as any regular file is.
TEST(VudiRunnerRefusal, TheOutputIsARegularFileOrRefused)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(mkfifo(QFile::encodeName(f.at("out.fifo")).constData(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(f.at("out.sock"));
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()) + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink(QFile::encodeName(f.at("out.fifo")).constData(), QFile::encodeName(f.at("fifo-link")).constData()), 0);
    ASSERT_EQ(symlink("/dev/null", QFile::encodeName(f.at("null-link")).constData()), 0);
    const struct
    {
        const char* name;
        mode_t type;
    } cases[] = {{"out.fifo", S_IFIFO}, {"out.sock", S_IFSOCK}, {"fifo-link", S_IFLNK}, {"null-link", S_IFLNK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = f.at(QString::fromLatin1(c.name));
        expectRefused(f.run(f.options, f.input, out), QStringLiteral("The output file %1 is not a regular file.").arg(out));
        EXPECT_EQ(fileType(out), c.type);
    }
    close(sock);
    EXPECT_EQ(fileType(f.at("out.fifo")), mode_t(S_IFIFO));
    EXPECT_EQ(fileType("/dev/null"), mode_t(S_IFCHR));

    // SQLite would wait on a FIFO named like the output's journal for ever.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString out = f.at("fifo-beside.dsf"), side = out + QLatin1String(suffix);
        ASSERT_EQ(mkfifo(QFile::encodeName(side).constData(), 0600), 0);
        expectRefused(f.run(f.options, f.input, out),
                      QStringLiteral("The output file %1 cannot be written: its side file %2 is not a regular file.")
                          .arg(out, side));
        EXPECT_EQ(fileType(side), mode_t(S_IFIFO));
        ASSERT_TRUE(QFile::remove(side));
    }

    ASSERT_TRUE(writeFile(f.at("older.dsf"), "older"));
    ASSERT_EQ(symlink("older.dsf", QFile::encodeName(f.at("file-link")).constData()), 0);
    expectWritten(f.run(f.options, f.input, f.at("file-link")), f.at("file-link"));
}

// Names of 236 to 255 bytes are written under exactly that name; a name the
// local encoding cannot carry is refused, for the output and the input, not
// written elsewhere or reported missing.
TEST(VudiRunnerRefusal, TheResultGoesExactlyWhereItWasAsked)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    for (int length : {236, 247, 248, 255}) {
        SCOPED_TRACE(length);
        const QString name = QString(length - 4, QLatin1Char('n')) + ".dsf";
        expectWritten(f.run(f.options, f.input, f.at(name)), f.at(name));
        EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
    }
    // Bytes that are not UTF-8 pass through a shell, which hands them on as
    // they are.
    ASSERT_TRUE(QFile::copy(f.input, f.at("in.dsf")));
    ASSERT_TRUE(writeFile(f.at("older.dsf"), "older"));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    ASSERT_EQ(rename(QFile::encodeName(f.at("in.dsf")).constData(), (folder + "/in\xe9\xff.dsf").constData()), 0);
    const struct
    {
        const char* input;
        const char* output;
        const char* line;
    } cases[] = {
        {"family.dsf", "out\\351\\377.dsf",
         "The output file name %1/out\\xe9\\xff.dsf is not valid in the local file-name encoding."},
        {"in\\351\\377.dsf", "out.dsf", "The input file name %1/in\\xe9\\xff.dsf is not valid in the local file-name encoding."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QProcess shell;
        const QString input = QString::fromLatin1(c.input) == "family.dsf" ? f.input : f.dir.path() + "/" + c.input;
        shell.start("/bin/sh", {"-c", "exec \"$0\" 2 6 8 \"$1\" \"$(printf \"$2\")\" \"$(printf \"$3\")\"",
                                VUDIRUNNER_PATH, f.options, input, f.dir.path() + "/" + c.output});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0);
        EXPECT_EQ(shell.readAllStandardError(), QString::fromLatin1(c.line).arg(f.dir.path()).toLocal8Bit() + "\n");
        EXPECT_EQ(shell.readAllStandardOutput().count('\n'), 1);
    }
    EXPECT_EQ(QDir(f.dir.path()).entryList({"out*"}, QDir::Files), QStringList());
    EXPECT_EQ(fileBytes(f.at("older.dsf")), "older");
}

// Outputs that cannot be written are refused with the other path refusals,
// before the engine runs, naming the folder or the file and the cause.
TEST(VudiRunnerRefusal, OutputsThatCannotBeWrittenAreRefusedBeforeTheWork)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("readonly"));
    ASSERT_TRUE(QFile::setPermissions(f.at("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    QString deep = f.dir.path();
    while (QFile::encodeName(deep).size() < 600)
        deep += "/" + QString(40, QLatin1Char('q'));
    ASSERT_TRUE(QDir().mkpath(deep));
    QString pastPathMax = f.dir.path();
    while (QFile::encodeName(pastPathMax).size() <= PATH_MAX)
        pastPathMax += "/" + QString(200, QLatin1Char('p'));
    const QString folderFile = f.at("folder") + "/";
    struct Case
    {
        QString output;
        QString line;
    };
    const std::vector<Case> cases = {
        {"", "The output file name is empty."},
        {".", "The output file . is a folder."},
        {"/", "The output file / is a folder."},
        {folderFile, QStringLiteral("The output file %1 is a folder.").arg(folderFile)},
        {f.at("folder"), QStringLiteral("The output file %1 is a folder.").arg(f.at("folder"))},
        {f.at("no/such/out.dsf"),
         QStringLiteral("The output folder %1 cannot be used: No such file or directory.").arg(f.at("no/such"))},
        {f.at("options.xml/out.dsf"),
         QStringLiteral("The output file %1 cannot be written: Not a directory.").arg(f.at("options.xml/out.dsf"))},
        {pastPathMax + "/out.dsf",
         QStringLiteral("The output file %1 cannot be written: File name too long.").arg(pastPathMax + "/out.dsf")},
        {deep + "/out.dsf", QStringLiteral("The output file %1 cannot be written: its full path is longer than the "
                                           "474 bytes a data set file's path may have.")
                                .arg(deep + "/out.dsf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.left(120).toStdString());
        expectRefused(f.run(f.options, f.input, c.output), c.line);
    }
    // Root writes into a folder without write permission, as the run then does.
    const QString readonly = f.at("readonly/out.dsf");
    const RunnerRun run = f.run(f.options, f.input, readonly);
    if (geteuid() == 0)
        expectWritten(run, readonly);
    else
        expectRefused(run, QStringLiteral("The output folder %1 cannot be written: Permission denied.")
                               .arg(f.at("readonly")));
    EXPECT_EQ(QDir(f.at("readonly")).entryList({".*.partial*"}, QDir::Hidden | QDir::Files), QStringList());
    QFile::setPermissions(f.at("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file mounted on the output's name (a bind mount) cannot be replaced by
// a rename: refused before the work, not after it.
TEST(VudiRunnerRefusal, AnOutputThatIsAMountPointIsRefusedBeforeTheWork)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString out = f.at("mounted.dsf");
    ASSERT_TRUE(writeFile(out, "older"));
    ASSERT_TRUE(writeFile(f.at("source.dsf"), "source"));
    if (mount(QFile::encodeName(f.at("source.dsf")).constData(), QFile::encodeName(out).constData(), nullptr,
              MS_BIND, nullptr) != 0)
        SKIP_OR_FAIL_UNDER_CI("a file cannot be bind-mounted here (root is needed)");
    expectRefused(f.run(f.options, f.input, out),
                  QStringLiteral("The output file %1 is a mount point and cannot be replaced.").arg(out));
    EXPECT_EQ(fileBytes(out), "source");
    ASSERT_EQ(umount(QFile::encodeName(out).constData()), 0);
    EXPECT_EQ(fileBytes(out), "older");
}

// Families of three over many markers of many alleles: a result table
// whose write takes long enough to be interrupted.
bool writeManyMarkers(const QString& path, int markers)
{
    const int rows = 60;
    DsfWriter w(path, "Data", rows);
    QVector<QByteArray> labels, family, id, father, mother;
    QVector<double> trait;
    for (int r = 0; r < rows; ++r) {
        labels.append("i" + QByteArray::number(r + 1));
        family.append("F" + QByteArray::number(r / 3));
        id.append(QByteArray::number(r % 3 + 1));
        father.append(r % 3 == 2 ? "1" : "?");
        mother.append(r % 3 == 2 ? "2" : "?");
        trait.append(0.5 * r);
    }
    bool ok = w.isOpen() && w.writeRowLabels("Individual", labels, false) &&
              w.writeCategoricalColumn("family", family, 0) && w.writeCategoricalColumn("id", id, 0) &&
              w.writeCategoricalColumn("father", father, 0) && w.writeCategoricalColumn("mother", mother, 0) &&
              w.writeDoubleColumn("trait", trait.constData(), 0);
    for (int m = 0; ok && m < markers; ++m) {
        QVector<QByteArray> genotypes;
        for (int r = 0; r < rows; ++r)
            genotypes.append("a" + QByteArray::number((r + m) % 20) + "_a" + QByteArray::number((r * 7 + m) % 20));
        ok = w.writeCategoricalColumn("m" + QByteArray::number(m), genotypes, 1);
    }
    return ok && w.finish();
}

// A signal that ends the run while the result is written: the hidden partial
// file and its journal go, the older output stays, the signal ends the run.
TEST(VudiRunnerRefusal, AnInterruptedWriteLeavesNoPartialFile)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const int markers = 1000;
    const QString input = f.at("many.dsf");
    ASSERT_TRUE(writeManyMarkers(input, markers));
    const QString out = f.at("out.dsf");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(signal);
        // On a loaded machine the run may finish its write before the signal
        // arrives; it is tried again then.
        bool interrupted = false;
        for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
            ASSERT_TRUE(writeFile(out, "older"));
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(f.dir.path()).constData(), IN_CREATE), 0);
            QProcess runner;
            runner.start(VUDIRUNNER_PATH, {"1", "5", QString::number(5 + markers), f.options, input, out});
            ASSERT_TRUE(runner.waitForStarted());
            // The hidden file is made before the engine runs, and made anew
            // when the write begins: the signal goes the moment it is.
            bool sent = false;
            int made = 0;
            while (!sent) {
                pollfd ready{watch, POLLIN, 0};
                ASSERT_EQ(poll(&ready, 1, 120000), 1) << "no partial file appeared";
                alignas(inotify_event) char buffer[4096];
                const ssize_t n = read(watch, buffer, sizeof buffer);
                ASSERT_GT(n, 0);
                for (ssize_t at = 0; at < n && !sent;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (event->len > 0 && QByteArray(event->name).endsWith(".partial") && ++made == 2) {
                        kill(pid_t(runner.processId()), signal);
                        sent = true;
                    }
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            close(watch);
            ASSERT_TRUE(runner.waitForFinished(120000));
            interrupted = runner.exitStatus() == QProcess::CrashExit;
            EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
            if (interrupted) {
                EXPECT_EQ(fileBytes(out), "older");
            }
        }
        EXPECT_TRUE(interrupted) << "the signal never came during the write";
    }
}

// Each refusal and failure is one line with its reason.
TEST(VudiRunnerRefusal, OneLineTheRightReason)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(symlink("loop", QFile::encodeName(f.at("loop")).constData()), 0);
    const QString longName = f.at(QString(300, QLatin1Char('l')));
    const QString view = f.copy("view.dsf");
    ASSERT_TRUE(execOn(view, "ALTER TABLE col_data RENAME TO col_real; CREATE VIEW col_data AS SELECT * FROM col_real;"));
    const QString out = f.at("out.dsf");
    struct Case
    {
        QString options;
        QString input;
        QString line;
    };
    const std::vector<Case> cases = {
        {"", f.input, "The options file name is empty."},
        {f.options, "", "The input file name is empty."},
        {f.at("loop"), f.input,
         QStringLiteral("The file %1 could not be opened for reading: Too many levels of symbolic links.").arg(f.at("loop"))},
        {f.options, f.at("loop"),
         QStringLiteral("The file %1 could not be opened for reading: Too many levels of symbolic links.").arg(f.at("loop"))},
        {f.options, longName,
         QStringLiteral("The file %1 could not be opened for reading: File name too long.").arg(longName)},
        {f.at("missing.xml"), f.input,
         QStringLiteral("The file %1 could not be opened for reading: No such file or directory.").arg(f.at("missing.xml"))},
        {f.options, view, QStringLiteral("%1 does not appear to be a valid DSF. Its col_data is a view, not a table.").arg(view)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        expectRefused(f.run(c.options, c.input, out), c.line);
        EXPECT_FALSE(QFile::exists(out));
    }
    // A carriage return in the engine's text (a marker name) stays on the line.
    const QString named = f.copy("named.dsf");
    ASSERT_TRUE(execOn(named, "UPDATE col_data SET name = 'm' || char(13) || '50' WHERE name = 'm50';"));
    const RunnerRun run = f.run(f.options, named, out, "9");
    EXPECT_EQ(run.err, "Marker m 50 has 50 or more alleles; the stand-in engine skipped it.\n");
}
