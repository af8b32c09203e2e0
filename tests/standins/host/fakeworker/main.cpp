// A scripted stand-in for imputeworker: it speaks the worker's side of the
// host protocol (control lines on stderr, one localhost connection per
// transfer) so that the host can be tested before the real worker runs.
// FAKEWORKER_MODE picks the script; FAKEWORKER_DUMP names a file that gets
// what the host sent.
#include "impute/io/host/PathBytes.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Record
{
    QByteArray chrom;
    qint32 pos = 0;
    QByteArray id;
    QList<QByteArray> alleles;
    QVector<int> allele1, allele2;
    QVector<bool> phased;
};

int port = -1;
QByteArray mode;
QFile dump;

void line(const QByteArray& text)
{
    fprintf(stderr, "%s\n", text.constData());
    fflush(stderr);
}

[[noreturn]] void fatal(const QByteArray& message)
{
    line("ERROR\t" + message);
    _exit(1);
}

QTcpSocket* connectToHost(QIODevice::OpenMode openMode)
{
    auto socket = new QTcpSocket;
    socket->connectToHost("127.0.0.1", quint16(port), openMode);
    // Patient as the worker is: a host slowed down (by a flood of strays on
    // a busy machine) still gets its connection.
    if (!socket->waitForConnected(60000))
        fatal("cannot connect to the host");
    return socket;
}

QByteArray receive()
{
    QTcpSocket* socket = connectToHost(QIODevice::ReadOnly);
    QByteArray bytes;
    while (socket->state() == QAbstractSocket::ConnectedState) {
        socket->waitForReadyRead(10000);
        bytes += socket->readAll();
    }
    bytes += socket->readAll();
    delete socket;
    return bytes;
}

// As the worker does: the payload ends with a half close, and the
// connection stays open until the host closes it.
void endSend(QTcpSocket* socket)
{
    while (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(10000);
    const int fd = int(socket->socketDescriptor());
    shutdown(fd, SHUT_WR);
    pollfd watched{fd, POLLIN, 0};
    char byte;
    while (poll(&watched, 1, 60000) > 0 && recv(fd, &byte, 1, 0) > 0) {
    }
    socket->abort();
    delete socket;
}

void send(const QByteArray& bytes, bool breakOff = false)
{
    QTcpSocket* socket = connectToHost(QIODevice::WriteOnly);
    socket->write(breakOff ? bytes.left(bytes.size() / 2) : bytes);
    while (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(10000);
    if (breakOff) {
        // Long enough for the host to take the connection as the worker's.
        QThread::msleep(500);
        _exit(1);
    }
    endSend(socket);
}

QDataStream& le(QDataStream& s)
{
    s.setByteOrder(QDataStream::LittleEndian);
    return s;
}

QList<QByteArray> readSamples(const QByteArray& path)
{
    line("READ_SAMPLES\t" + path);
    const QByteArray bytes = receive();
    QDataStream in(bytes);
    qint32 n = 0;
    le(in) >> n;
    QList<QByteArray> names;
    for (int i = 0; i < n; ++i) {
        QByteArray name;
        in >> name;
        names.append(name);
    }
    if (n == 0)
        fatal("Expected sample names");
    line("DEBUG_OUTPUT\tReceived " + QByteArray::number(n) + " samples");
    if (dump.isOpen())
        dump.write("samples " + names.join(' ') + "\n");
    return names;
}

QList<QByteArray> readPedigree(const QByteArray& path)
{
    line("READ_PEDIGREE\t" + path);
    const QByteArray bytes = receive();
    QDataStream in(bytes);
    qint32 n = 0;
    le(in) >> n;
    QList<QByteArray> names;
    for (int i = 0; i < n; ++i) {
        QByteArray child, father, mother;
        in >> child >> father >> mother;
        names.append(child);
        if (dump.isOpen())
            dump.write("triple " + child + " " + father + " " + mother + "\n");
    }
    if (n == 0)
        fatal("Expected sample/father/mother triples");
    return names;
}

QList<Record> readRecords(const QByteArray& path)
{
    QList<Record> records;
    for (;;) {
        line("READ_RECORDS\t" + path);
        const QByteArray bytes = receive();
        QDataStream in(bytes);
        qint32 n = 0;
        le(in) >> n;
        if (n == 0)
            return records;
        for (int i = 0; i < n; ++i) {
            Record r;
            in >> r.chrom >> r.pos >> r.id >> r.alleles >> r.allele1 >> r.allele2 >> r.phased;
            records.append(r);
        }
        if (in.status() != QDataStream::Ok || !in.atEnd())
            fatal("malformed records payload");
    }
}

QByteArray printableId(const Record& r)
{
    return r.id.isEmpty() ? r.chrom + ":" + QByteArray::number(r.pos) : r.id;
}

void writeMarker(QDataStream& out, const Record& r)
{
    out << r.chrom << r.pos << printableId(r) << qint32(r.alleles.size());
    for (const QByteArray& allele : r.alleles)
        out << allele;
}

struct Options
{
    QByteArray reference, target;
    bool impute = true, gprobs = false, keep = false, pedigree = false;
};

Options parse(const QStringList& args)
{
    Options o;
    QList<QByteArray> paths;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (!a.startsWith("--")) {
            paths.append(a.toLocal8Bit());
            continue;
        }
        const QString key = a.mid(2, a.indexOf('=') - 2).toLower();
        const QString value = a.mid(a.indexOf('=') + 1).toLower();
        if (key == "ipcport")
            port = value.toInt();
        else if (key == "impute")
            o.impute = value == "true";
        else if (key == "gprobs")
            o.gprobs = value == "true";
        else if (key == "keeptargmismatches")
            o.keep = value == "true";
        else if (key == "usepedigree")
            o.pedigree = value == "true";
    }
    if (paths.size() == 1) {
        o.target = paths.at(0);
    } else if (paths.size() >= 2) {
        o.reference = paths.at(0);
        o.target = paths.at(1);
    }
    return o;
}

void progress(int window, int markers)
{
    line("PROGRESS_OUTPUT\tLoading (marker window) data...");
    line("START_ITERATION\t-1\t0\t0");
    line("MARKERS_IN_WINDOW\t" + QByteArray::number(markers) + "\t0");
    for (int it = 0; it < 2; ++it)
        line("START_ITERATION\t0\t" + QByteArray::number(it) + "\t2");
    line("PROGRESS_OUTPUT\tWindow " + QByteArray::number(window) + ": sample 1 of 1...");
    line("START_ITERATION\t5\t0\t0");
    line("START_ITERATION\t6\t0\t0");
}

// Tells its process id, then waits to be stopped.
[[noreturn]] void hang()
{
    if (dump.isOpen()) {
        dump.write("pid " + QByteArray::number(qint64(getpid())) + "\n");
        dump.close();
    }
    for (;;)
        sleep(1);
}

// Another process on this machine, run to its end: "intrude", "knock", "feed".
// setsid -f leaves it outside this process's descendants, whose connections
// the host takes as the worker's; its exit status comes back in a file.
void runStranger(const QByteArray& strangerMode)
{
    QTemporaryDir folder;
    const QString result = folder.filePath("status");
    QProcess stranger;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", strangerMode);
    environment.insert("FAKEWORKER_PORT", QString::number(port));
    stranger.setProcessEnvironment(environment);
    stranger.start("setsid", {"-f", "sh", "-c", "\"$0\"; echo $? > \"$1.part\" && mv \"$1.part\" \"$1\"",
                              QCoreApplication::applicationFilePath(), result});
    if (!stranger.waitForFinished(20000) || stranger.exitCode() != 0)
        fatal("the stranger " + strangerMode + " could not be started");
    QFile status(result);
    for (int i = 0; i < 400 && !status.exists(); ++i)
        QThread::msleep(50);
    if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "0")
        fatal("the stranger " + strangerMode + " failed");
}

// "flood-B": from before the first transfer to the end of the run another
// local process (strayflood, at FAKEWORKER_STRAYFLOOD) floods the host's port
// with behaviour B; it writes to FAKEWORKER_DUMP.flood whether the host
// finished while it went on.
void startFlood(const QByteArray& behaviour)
{
    const QString dumpPath = qEnvironmentVariable("FAKEWORKER_DUMP");
    const QString flood = qEnvironmentVariable("FAKEWORKER_STRAYFLOOD");
    if (dumpPath.isEmpty() || flood.isEmpty())
        fatal("a flood needs FAKEWORKER_DUMP and FAKEWORKER_STRAYFLOOD");
    const QString ready = dumpPath + ".ready";
    QProcess starter;
    starter.start("setsid", {"-f", flood, QString("--port=%1").arg(port), "--behaviour=" + QString(behaviour),
                             "--rate=100", "--seconds=120", "--ready=" + ready, "--report=" + dumpPath + ".flood"});
    if (!starter.waitForFinished(20000) || starter.exitCode() != 0)
        fatal("the flood could not be started");
    for (int i = 0; i < 400 && !QFile::exists(ready); ++i)
        QThread::msleep(25);
    if (!QFile::exists(ready))
        fatal("the flood did not begin");
}

// The output entries of a run: the target records as they came, or with a
// reference the reference records (imputed where the target lacks them)
// with target-only records slotted in before the next reference marker.
void output(const Options& o, const QList<Record>& target, const QList<Record>& reference, int nSamples)
{
    struct Entry
    {
        Record record;
        bool targetOnly = false;
        bool imputed = false;
    };
    QList<Entry> entries;
    if (!o.impute) {
        for (const Record& r : target)
            entries.append({r, false, false});
    } else {
        int t = 0;
        for (const Record& ref : reference) {
            while (t < target.size() && target[t].pos < ref.pos) {
                if (o.keep)
                    entries.append({target[t], true, false});
                ++t;
            }
            if (t < target.size() && target[t].pos == ref.pos) {
                entries.append({target[t], false, false});
                ++t;
            } else {
                Record imputed = ref;
                imputed.allele1.resize(nSamples);
                imputed.allele2.resize(nSamples);
                entries.append({imputed, false, true});
            }
        }
        for (; o.keep && t < target.size(); ++t)
            entries.append({target[t], true, false});
    }
    // "lose-first": a worker that loses its first output marker.
    if (mode == "lose-first" && !entries.isEmpty())
        entries.removeFirst();
    const int half = entries.size() / 2;
    const QList<QList<Entry>> windows = {entries.mid(0, half), entries.mid(half)};
    QList<QByteArray> payloads;
    for (int w = 0; w < windows.size(); ++w) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        le(out) << qint32(windows[w].size());
        for (const Entry& e : windows[w]) {
            if (o.impute && o.keep)
                out << !e.targetOnly;
            if (e.targetOnly) {
                writeMarker(out, e.record);
                continue;
            }
            for (int s = 0; s < nSamples; ++s) {
                out << qint32(e.record.allele1.value(s, -1)) << qint32(e.record.allele2.value(s, -1));
                if (o.impute && o.gprobs)
                    out << float(0.75);
            }
            writeMarker(out, e.record);
            if (o.impute && o.gprobs)
                out << 0.5 << 0.25;
            out << e.imputed;
        }
        if (o.pedigree)
            for (int s = 0; s < nSamples; ++s)
                out << qint32(s);
        payloads.append(bytes);
    }
    // "overlapping": the second window arrives whole while the first is
    // half sent; the host must still write them in order.
    if (mode == "overlapping") {
        line("WRITE_RECORDS");
        QTcpSocket* first = connectToHost(QIODevice::WriteOnly);
        const QByteArray& bytes = payloads.at(0);
        first->write(bytes.left(bytes.size() / 2));
        first->waitForBytesWritten(10000);
        line("WRITE_RECORDS");
        send(payloads.at(1));
        QThread::msleep(200);
        first->write(bytes.mid(bytes.size() / 2));
        endSend(first);
        payloads.clear();
    }
    for (int w = 0; w < payloads.size(); ++w) {
        // "knocked", "fed", "flooded": before the first window is announced
        // another local process connects and closes at once, sends an empty
        // window and closes, or connects and closes 200 times; the host must
        // keep the window for the worker.
        if (w == 0 && (mode == "knocked" || mode == "fed" || mode == "flooded"))
            runStranger(mode == "knocked" ? "knock" : mode == "fed" ? "feed" : "flood");
        progress(w + 1, windows[w].size());
        line("DEBUG_OUTPUT\tInit window " + QByteArray::number(windows[w].size()));
        line("WRITE_RECORDS");
        send(payloads.at(w), mode == "truncated" && w == 1);
    }
    line("MARKERS_IN_WINDOW\t0\t0");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Panel names go back to the host as the worker sends them: as bytes.
    keepPathBytes();
    mode = qgetenv("FAKEWORKER_MODE");
    if (mode == "knock" || mode == "feed" || mode == "flood") {
        for (int i = 0; i < (mode == "flood" ? 200 : 1); ++i) {
            QTcpSocket socket;
            socket.connectToHost("127.0.0.1", quint16(qEnvironmentVariableIntValue("FAKEWORKER_PORT")),
                                 QIODevice::WriteOnly);
            if (!socket.waitForConnected(10000))
                return 2;
            if (mode == "feed") {
                socket.write(QByteArray(4, '\0'));
                socket.waitForBytesWritten(10000);
            }
            socket.abort();
        }
        return 0;
    }
    if (mode == "intrude") {
        // Another process on this machine: it must get nothing.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", quint16(qEnvironmentVariableIntValue("FAKEWORKER_PORT")),
                             QIODevice::ReadOnly);
        if (!socket.waitForConnected(10000))
            return 2;
        QByteArray got;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            got += socket.readAll();
        got += socket.readAll();
        return got.isEmpty() && socket.state() != QAbstractSocket::ConnectedState ? 0 : 1;
    }
    if (!qEnvironmentVariableIsEmpty("FAKEWORKER_DUMP")) {
        dump.setFileName(qEnvironmentVariable("FAKEWORKER_DUMP"));
        dump.open(QIODevice::WriteOnly);
    }
    // "descriptors": the descriptors it was started with, then as "echo".
    if (mode == "descriptors" && dump.isOpen()) {
        for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t n = readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target);
            dump.write("fd " + fd.toLatin1() + " " + QByteArray(target, n > 0 ? int(n) : 0) + "\n");
        }
        mode = "echo";
    }
    const Options o = parse(app.arguments());
    if (port < 0)
        fatal("no port");
    line("STARTUP_COMPLETE");
    if (mode == "die")
        return 3;
    // "signal-N": killed by signal N.
    if (mode.startsWith("signal-"))
        kill(getpid(), mode.mid(7).toInt());
    // "line": the control line FAKEWORKER_LINE, then a run as "echo".
    if (mode == "line")
        line(qgetenv("FAKEWORKER_LINE"));
    if (mode == "silent-exit")
        return 0;
    if (mode == "stray") {
        // A connection nobody announced must be closed by the host unserved.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", quint16(port), QIODevice::ReadOnly);
        if (!socket.waitForConnected(10000))
            fatal("stray connection refused outright");
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
        }
        if (socket.bytesAvailable() > 0 || socket.state() == QAbstractSocket::ConnectedState)
            fatal("the host served a connection that was never announced");
    }
    if (mode == "connect-then-error") {
        // The worker's own connection, never announced, then its failure:
        // the host must not count it among other processes' connections.
        QTcpSocket* socket = connectToHost(QIODevice::ReadOnly);
        QThread::msleep(300);
        socket->abort();
        fatal("something went wrong after connecting");
    }
    if (mode == "intruder") {
        // While a transfer is announced, a connection from another process
        // must be closed and the transfer kept for the worker.
        line("READ_SAMPLES\t" + o.target);
        runStranger("intrude");
        QByteArray bytes = receive();
        if (bytes.size() < 4)
            fatal("no samples after the intruder");
        mode = "echo-after-samples";
    }
    if (mode.startsWith("flood-"))
        startFlood(mode.mid(6));
    if (mode == "unknown-path")
        readRecords("/no/such/panel.vcf");
    if (mode == "lines")
        line("a line the host does not know");
    const QList<QByteArray> samples = mode == "echo-after-samples"
        ? QList<QByteArray>({"S1", "S2", "S3"})
        : o.pedigree ? readPedigree(o.target) : readSamples(o.target);
    if (mode == "error")
        fatal("something went wrong at 20:100");
    if (mode == "hang")
        hang();
    const QList<Record> target = readRecords(o.target);
    QList<Record> reference;
    if (!o.reference.isEmpty()) {
        readSamples(o.reference);
        reference = readRecords(o.reference);
    }
    if (dump.isOpen())
        dump.write("records " + QByteArray::number(target.size()) + " " + QByteArray::number(reference.size()) + "\n");
    if (mode == "hang-in-window") {
        line("START_ITERATION\t-1\t0\t0");
        hang();
    }
    dump.close();
    output(o, target, reference, samples.size());
    return 0;
}
