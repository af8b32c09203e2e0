// How a vudirunner run ends when what surrounds it goes away or moves: a
// standard output nobody reads, an engine that ends the process or changes
// the working folder, an input whose tables are of a kind no column can be
// read from, an output folder that takes no new file. The result and the one
// line on standard error tell the caller what happened, always.
#include "tests/vudi/RunnerFiles.h"
#include "FamilyFixture.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The row labels and column data of a data set file, as SQLite reads them.
QByteArray content(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    QByteArray text = "(unreadable)";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT group_concat(label) FROM row_data) || '/' || "
                           "(SELECT group_concat(name || ':' || hex(data)) FROM col_data);",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// The family fixture's data set and options, for a run over its two
// phenotypes and the markers m1 and m49; the marker m49 may be renamed to
// tell the stand-in engine what to do there.
struct FamilyRun
{
    FamilyFixture fixture;
    QTemporaryDir dir;
    QString options = dir.filePath(QStringLiteral("options.xml"));
    bool ok = fixture.ok &&
              writeFile(options, "<!DOCTYPE VTD><VTD><VudiPhenoOptions><phenoSources><item>1</item></phenoSources>"
                                 "</VudiPhenoOptions></VTD>\n");

    QString at(const QString& name) const { return dir.filePath(name); }
    // A copy of the input in the run's folder, the marker m49 renamed when a
    // name is given.
    QString input(const QString& name, const QByteArray& markerName = QByteArray()) const
    {
        const QString path = at(name);
        if (!QFile::copy(fixture.dir.filePath(QStringLiteral("family.dsf")), path))
            return QString();
        if (!markerName.isEmpty() &&
            !execOn(path, "UPDATE col_data SET name = '" + markerName + "' WHERE name = 'm49';"))
            return QString();
        return path;
    }
    QStringList arguments(const QString& in, const QString& out) const { return {"2", "6", "8", options, in, out}; }
};

// Where the runner's standard output leads.
enum class Output { ClosedPipe, PipeClosedAfterFirstLine, ClosedDescriptor, FullDevice, HungUpTerminal };

struct SpawnedRun
{
    bool exitedNormally = false;
    int status = -1;
    QByteArray err;
};

// Starts vudirunner with its standard output led to one of those places and
// its standard error on a pipe, and waits for it.
SpawnedRun spawnRunner(const QStringList& arguments, Output output, const QString& workingFolder = QString())
{
    SpawnedRun run;
    int err[2], out[2] = {-1, -1};
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    int outTarget = -1;
    switch (output) {
    case Output::ClosedPipe:
    case Output::PipeClosedAfterFirstLine:
        if (pipe2(out, O_CLOEXEC) != 0)
            return run;
        outTarget = out[1];
        if (output == Output::ClosedPipe) {
            close(out[0]);
            out[0] = -1;
        }
        break;
    case Output::ClosedDescriptor:
        break;
    case Output::FullDevice:
        outTarget = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case Output::HungUpTerminal: {
        int master = -1;
        if (openpty(&master, &outTarget, nullptr, nullptr, nullptr) != 0)
            return run;
        fcntl(outTarget, F_SETFD, FD_CLOEXEC);
        close(master); // the terminal went away before the run wrote a line
        break;
    }
    }
    std::vector<QByteArray> words = {QByteArray(VUDIRUNNER_PATH)};
    for (const QString& a : arguments)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            _exit(120);
        dup2(err[1], 2);
        if (outTarget >= 0)
            dup2(outTarget, 1);
        else
            close(1);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execv(argv[0], argv.data());
        _exit(121);
    }
    close(err[1]);
    if (outTarget >= 0)
        close(outTarget);
    if (out[0] >= 0) {
        // Like head -n 1: one line, then the reader goes.
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
        }
        close(out[0]);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.err.append(buffer, int(n));
    close(err[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return run;
    run.exitedNormally = WIFEXITED(status);
    run.status = run.exitedNormally ? WEXITSTATUS(status) : WTERMSIG(status);
    return run;
}

const char* outputName(Output output)
{
    switch (output) {
    case Output::ClosedPipe: return "a pipe closed before the run";
    case Output::PipeClosedAfterFirstLine: return "a pipe closed after the first line (| head -n 1)";
    case Output::ClosedDescriptor: return "a closed descriptor 1";
    case Output::FullDevice: return "/dev/full";
    case Output::HungUpTerminal: return "a terminal whose master side is closed";
    }
    return "";
}

// The run was refused with one line starting so, before the engine ran.
void expectRefusedBeforeTheEngine(const RunnerRun& run, const QString& lineStart)
{
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.startsWith(lineStart.toLocal8Bit())) << run.err.constData();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    EXPECT_EQ(run.out.count('\n'), 1) << "no progress line: the engine did not run\n" << run.out.constData();
}

} // namespace

// A standard output nobody reads loses the progress lines and nothing else:
// the run finishes and writes the result, the older output is replaced, and
// standard error stays empty. The same when the engine itself prints.
TEST(VudiRunnerRunEnd, AStandardOutputNobodyReadsLosesOnlyTheProgress)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString plain = f.input("plain.dsf");
    const QString printing = f.input("printing.dsf", "standin:print");
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_FALSE(printing.isEmpty());
    const QByteArray plainBytes = fileBytes(plain);
    // What runs whose output is read write.
    QByteArray expected[2];
    for (const bool enginePrints : {false, true}) {
        const QString reference = f.at(QStringLiteral("reference%1.dsf").arg(enginePrints));
        const RunnerRun run = runRunner(f.arguments(enginePrints ? printing : plain, reference));
        ASSERT_TRUE(run.exitedNormally);
        ASSERT_EQ(run.err, QByteArray());
        ASSERT_GE(run.out.count('\n'), 3) << "the run reports progress";
        EXPECT_EQ(run.out.contains("Stand-in engine at marker standin:print\n"), enginePrints);
        expected[enginePrints] = content(reference);
        ASSERT_NE(expected[enginePrints], "(unreadable)");
    }

    for (const Output output : {Output::ClosedPipe, Output::PipeClosedAfterFirstLine, Output::ClosedDescriptor,
                                Output::FullDevice, Output::HungUpTerminal}) {
        for (const bool enginePrints : {false, true}) {
            SCOPED_TRACE(std::string(outputName(output)) + (enginePrints ? ", the engine printing" : ""));
            const QString out = f.at("out.dsf");
            ASSERT_TRUE(writeFile(out, "older"));
            const SpawnedRun run = spawnRunner(f.arguments(enginePrints ? printing : plain, out), output);
            EXPECT_TRUE(run.exitedNormally) << "ended by signal " << run.status;
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, QByteArray());
            EXPECT_EQ(content(out), expected[enginePrints]);
            EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
            EXPECT_EQ(fileBytes(plain), plainBytes) << "a line went into the input";
        }
    }
}

// An engine that ends the process inside the analysis: the run's line says
// the results were not written (after the engine's pending text), the older
// output stays, no hidden file is left. One that changes the working folder
// does not move the relative paths: the result lands where it was asked.
TEST(VudiRunnerRunEnd, AnEngineThatEndsOrMovesTheRunIsReported)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString notWritten = QStringLiteral("The engine ended the run before its results were written; %1 was "
                                              "not written.\n");
    struct Case
    {
        const char* marker;
        QByteArray line;
    };
    const QString out = f.at("out.dsf");
    const Case cases[] = {
        {"standin:exit", notWritten.arg(out).toLocal8Bit()},
        {"standin:fail-exit", "The stand-in engine failed at a marker. " + notWritten.arg(out).toLocal8Bit()},
        {"standin:quick-exit", "The stand-in engine failed at a marker. " + notWritten.arg(out).toLocal8Bit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const QString input = f.input(QStringLiteral("%1.dsf").arg(QString::fromLatin1(c.marker).mid(8)), c.marker);
        ASSERT_FALSE(input.isEmpty());
        ASSERT_TRUE(writeFile(out, "older"));
        const RunnerRun run = runRunner(f.arguments(input, out));
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(fileBytes(out), "older");
        EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
    }

    // Ends no handler sees: the older output stays and no hidden file is
    // left beside it to be taken for a result or to block a later run.
    struct Hard
    {
        const char* marker;
        int signal; // 0: exits with status 0
    };
    const Hard hard[] = {{"standin:_exit", 0}, {"standin:abort", SIGABRT}, {"standin:raise=24", SIGXCPU}};
    for (const Hard& c : hard) {
        SCOPED_TRACE(c.marker);
        const QString input = f.input(QStringLiteral("hard-%1.dsf").arg(&c - hard), c.marker);
        ASSERT_FALSE(input.isEmpty());
        ASSERT_TRUE(writeFile(out, "older"));
        const RunnerRun run = runRunner(f.arguments(input, out));
        EXPECT_EQ(run.exitedNormally, c.signal == 0);
        if (c.signal != 0) {
            EXPECT_EQ(run.status, c.signal);
        }
        EXPECT_EQ(fileBytes(out), "older");
        EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
    }

    // A process the engine forks off ends by exit(): the run goes on.
    {
        const QString input = f.input("forking.dsf", "standin:fork-exit");
        ASSERT_FALSE(input.isEmpty());
        const RunnerRun run = runRunner(f.arguments(input, out));
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.err, QByteArray());
        EXPECT_TRUE(content(out).contains("standin:fork-exit")) << content(out).constData();
        EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
    }

    // Relative paths, the engine moving to a folder below.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("sub"));
    const QString input = f.input("moving.dsf", "standin:chdir=sub");
    ASSERT_FALSE(input.isEmpty());
    ASSERT_TRUE(writeFile(out, "older"));
    QProcess process;
    process.setWorkingDirectory(f.dir.path());
    process.start(QStringLiteral(VUDIRUNNER_PATH), {"2", "6", "8", "options.xml", "moving.dsf", "out.dsf"});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    EXPECT_TRUE(content(out).contains("standin:chdir=sub")) << content(out).constData();
    EXPECT_FALSE(QFileInfo::exists(f.at("sub/out.dsf")));
    EXPECT_EQ(partialFiles(f.at("sub")), QStringList());
}

// Tables of a kind whose columns cannot be read as blobs, in each table's
// place: refused before the engine runs, naming the kind.
TEST(VudiRunnerRunEnd, EveryTableKindNoColumnCanBeReadFromIsRefusedBeforeTheWork)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    struct Table
    {
        const char* name;
        const char* columns;
        const char* key;
    };
    const Table tables[] = {
        {"col_data", "id, name, type, format, string_values, data", "id"},
        {"row_data", "id, label", "id"},
        {"meta_data", "table_name, name, value, aux", "table_name, name"},
    };
    struct Kind
    {
        const char* what;
        const char* create; // %1 the table, %2 its columns, %3 its key
        const char* line;   // after "<input> does not appear to be a valid DSF. Its <table> is "
    };
    const Kind kinds[] = {
        {"an FTS4 virtual table", "CREATE VIRTUAL TABLE %1 USING fts4(%2);", "a virtual table, not a plain table."},
        {"a table without rowids", "CREATE TABLE %1 (%2, PRIMARY KEY (%3)) WITHOUT ROWID;",
         "a table without rowids, not a plain table."},
    };
    for (const Table& t : tables) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(t.name) + " as " + k.what);
            const QString input = f.input(QStringLiteral("%1-%2.dsf").arg(QLatin1String(t.name)).arg(&k - kinds));
            ASSERT_FALSE(input.isEmpty());
            const QString name = QLatin1String(t.name), columns = QLatin1String(t.columns);
            const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO old_table; ").arg(name) +
                                QString::fromLatin1(k.create)
                                    .replace(QLatin1String("%1"), name)
                                    .replace(QLatin1String("%2"), columns)
                                    .replace(QLatin1String("%3"), QLatin1String(t.key)) +
                                QStringLiteral(" INSERT INTO %1 (%2) SELECT %2 FROM old_table; DROP TABLE old_table;")
                                    .arg(name, columns);
            ASSERT_TRUE(execOn(input, sql.toUtf8().constData())) << sql.toStdString();
            const QString out = f.at("out.dsf");
            expectRefusedBeforeTheEngine(runRunner(f.arguments(input, out)),
                                         QStringLiteral("%1 does not appear to be a valid DSF. Its %2 is %3")
                                             .arg(input, name, QLatin1String(k.line)));
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
}

// Plain tables whose columns would read other columns' data, or none: an id
// that is not the row id (the blobs and the row labels go by row id) or a
// generated data column. Refused before the engine runs, naming why.
TEST(VudiRunnerRunEnd, TablesWhoseIdsAreNotRowIdsAreRefusedBeforeTheWork)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    struct Case
    {
        const char* what;
        const char* table;
        const char* create;
        const char* copy; // into the new table from old_table
        const char* reason;
    };
    const Case cases[] = {
        // Row ids one above the ids: each column would read its predecessor's blob.
        {"col_data with a plain INTEGER id", "col_data",
         "CREATE TABLE col_data (id INTEGER, name TEXT, type INT, format INT, string_values BLOB, data BLOB);",
         "INSERT INTO col_data (rowid, id, name, type, format, string_values, data) SELECT id + 1, id, name, type, "
         "format, string_values, data FROM old_table;",
         "col_data's id is not its row id."},
        {"col_data with an INTEGER PRIMARY KEY DESC id", "col_data",
         "CREATE TABLE col_data (id INTEGER PRIMARY KEY DESC, name TEXT, type INT, format INT, string_values BLOB, "
         "data BLOB);",
         "INSERT INTO col_data (rowid, id, name, type, format, string_values, data) SELECT id + 1, id, name, type, "
         "format, string_values, data FROM old_table;",
         "col_data's id is not its row id."},
        // Labels in reverse row id order: the labels would be read backwards.
        {"row_data with a plain INTEGER id", "row_data", "CREATE TABLE row_data (id INTEGER, label TEXT);",
         "INSERT INTO row_data (id, label) SELECT id, label FROM old_table ORDER BY id DESC;",
         "row_data's id is not its row id."},
        {"col_data whose data is generated", "col_data",
         "CREATE TABLE col_data (id INTEGER PRIMARY KEY, name TEXT, type INT, format INT, string_values BLOB, "
         "stored BLOB, data BLOB GENERATED ALWAYS AS (stored) VIRTUAL);",
         "INSERT INTO col_data (id, name, type, format, string_values, stored) SELECT id, name, type, format, "
         "string_values, data FROM old_table;",
         "col_data's data is a generated column."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString input = f.input(QStringLiteral("ids-%1.dsf").arg(&c - cases));
        ASSERT_FALSE(input.isEmpty());
        const QByteArray sql = QByteArray("ALTER TABLE ") + c.table + " RENAME TO old_table; " + c.create + ' ' +
                               c.copy + " DROP TABLE old_table;";
        ASSERT_TRUE(execOn(input, sql.constData())) << sql.constData();
        const QString out = f.at("out.dsf");
        expectRefusedBeforeTheEngine(runRunner(f.arguments(input, out)),
                                     QStringLiteral("%1 does not appear to be a valid DSF. Its %2")
                                         .arg(input, QLatin1String(c.reason)));
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// Output folders that access() lets root write where no file can be made:
// refused before the engine runs, naming the folder.
TEST(VudiRunnerRunEnd, AnOutputFolderThatTakesNoNewFileIsRefusedBeforeTheWork)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString input = f.input("in.dsf");
    ASSERT_FALSE(input.isEmpty());
    // A regular file on a descriptor the runner inherits: /dev/fd/N is a
    // regular file, in a folder of links that takes none.
    const QString held = f.at("held.dsf");
    ASSERT_TRUE(writeFile(held, "older"));
    const int fd = open(QFile::encodeName(held).constData(), O_RDWR);
    ASSERT_GE(fd, 3);
    const QString viaDescriptor = QStringLiteral("/dev/fd/%1").arg(fd);
    struct Case
    {
        QString output;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("/sys/kernel/out.dsf"), QStringLiteral("/sys/kernel")},
        {viaDescriptor, QStringLiteral("/dev/fd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        expectRefusedBeforeTheEngine(runRunner(f.arguments(input, c.output)),
                                     QStringLiteral("The output folder %1 cannot be written: ").arg(c.folder));
    }
    close(fd);
    EXPECT_EQ(fileBytes(held), "older");
}

// Where the hidden file goes: beside the output as the system resolves its
// path, under a name no earlier run left behind.
TEST(VudiRunnerRunEnd, TheHiddenFileLiesBesideTheOutputUnderAFreeName)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QString input = f.input("in.dsf");
    ASSERT_FALSE(input.isEmpty());

    // "link/../out.dsf" lies above where the link leads, here on another
    // file system than the folder holding the link.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/runner-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    struct stat here, there;
    ASSERT_EQ(stat(QFile::encodeName(f.dir.path()).constData(), &here), 0);
    ASSERT_EQ(stat(QFile::encodeName(elsewhere.path()).constData(), &there), 0);
    ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm must be another file system than the temporary folder";
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir("inner"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("inner"), f.at("link")));
    {
        const RunnerRun run = runRunner(f.arguments(input, f.at("link/../out.dsf")));
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.err, QByteArray());
        EXPECT_TRUE(content(elsewhere.filePath("out.dsf")).contains("m49"));
        EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
        EXPECT_EQ(partialFiles(elsewhere.path()), QStringList());
    }

    // The name a run of the same process id left (a crash, then the id
    // again in a new container): passed over, and left alone.
    const QString out = f.at("out.dsf");
    QProcess process;
    // exec keeps the shell's process id, which names the file it leaves.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", "printf left > \"$1\"/.out.dsf.$$-0.partial && shift && exec \"$0\" \"$@\"",
                              QStringLiteral(VUDIRUNNER_PATH), f.dir.path()} +
                      f.arguments(input, out));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    EXPECT_TRUE(content(out).contains("m49")) << content(out).constData();
    const QStringList partials = partialFiles(f.dir.path());
    ASSERT_EQ(partials.size(), 1);
    EXPECT_EQ(fileBytes(f.at(partials.first())), "left");
}
