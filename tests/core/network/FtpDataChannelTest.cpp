/*
 * Exercises QFtpDTP, the data side of the FTP client, through a QFtpPI that runs the commands
 * around each transfer. Uploads go to a real pyftpdlib server, so the stored file can be compared
 * with the source, while downloads and listings mainly use a scripted peer that controls when
 * bytes, replies and closes arrive. The source or target is set on the data channel before the
 * batch is sent, because the transfer takes it up as soon as the data connection and the replies
 * allow.
 */
#include "core/network/FtpControlChannel.h"
#include "tests/core/network/FtpTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using Progress = std::vector<std::pair<qint64, qint64>>;

// A pipe-like device: bytes become readable as the test feeds them.
class FeedDevice : public QIODevice
{
public:
    FeedDevice() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // The base class counts bytes that QIODevice has already pulled into its own buffer, so both
    // parts are needed for the full amount.
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    void feed(const QByteArray& bytes)
    {
        // The bytes are appended before the signal, because a directly connected slot reads from
        // the device while the signal is still being emitted.
        m_pending += bytes;
        emit readyRead();
    }
    void finish()
    {
        // The flag is set first, so that a read made from within the signal already sees the end
        // and not just a pause.
        m_finished = true;
        emit readChannelFinished();
    }

protected:
    // Returns 0 when nothing is there yet and -1 once the feed has ended; the sender depends on
    // that difference to know whether to wait or to close. With 3000 bytes pending and room for
    // 16384 it hands out 3000, and the next call gives 0.
    qint64 readData(char* data, qint64 maxlen) override
    {
        if (m_pending.isEmpty())
            return m_finished ? -1 : 0;
        const qint64 n = qMin<qint64>(maxlen, m_pending.size());
        memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_pending;
    bool m_finished = false;
};

// Byte i holds i modulo 256, so byte 300 is 44. The pattern contains zeros, carriage returns and
// line feeds, so a transfer that stops at a zero or converts line ends changes the result.
QByteArray allByteValues(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 256);
    return bytes;
}

// A control channel logged in to pyftpdlib as alice.
struct PySession
{
    // Any step that fails leaves ok false, which the tests check first. The progress connection is
    // made before connecting, so no early signal is missed.
    explicit PySession(const QString& fault = QStringLiteral("none"))
        : recorder(pi)
    {
        if (!server.start(QStringLiteral("127.0.0.1"), fault))
            return;
        QObject::connect(&pi.dataChannel, &QFtpDTP::dataTransferProgress,
                         [this](qint64 done, qint64 total) { progress.emplace_back(done, total); });
        pi.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        if (!waitFor([this] { return recorder.finished.size() == 1; }))
            return;
        pi.sendCommands({QStringLiteral("USER alice\r\n"), QStringLiteral("PASS secret\r\n")});
        ok = waitFor([this] { return recorder.finished.size() == 2; }) && recorder.errors.empty();
    }
    // Sends the lines and waits until they are done or failed.
    bool run(const QStringList& lines)
    {
        // Both counts are taken before sending, because a batch can fail while sendCommands is
        // still running.
        const int before = recorder.finished.size();
        const size_t errorsBefore = recorder.errors.size();
        pi.sendCommands(lines);
        return waitFor([&] { return recorder.finished.size() > before || recorder.errors.size() > errorsBefore; });
    }
    QStringList upload(const QString& name)
    {
        return {QStringLiteral("TYPE I\r\n"), QStringLiteral("PASV\r\n"), QStringLiteral("STOR %1\r\n").arg(name)};
    }

    // The order of these members counts: the recorder is constructed from pi and so must follow
    // it, and the server, declared first, is destroyed last.
    PyFtpServer server;
    QFtpPI pi;
    PiRecorder recorder;
    Progress progress;
    bool ok = false;
};

TEST(FtpDataChannelTest, DeviceUploadGoesInBlocks)
{
    PySession s;
    ASSERT_TRUE(s.ok);
    const QByteArray bytes = allByteValues(40000);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    s.pi.dataChannel.setDevice(&device);
    // The batch has no command that tells the channel the size, so the total shown in the progress
    // signals has to be set here.
    s.pi.dataChannel.setBytesTotal(device.size());
    ASSERT_TRUE(s.run(s.upload(QStringLiteral("up.bin"))));
    EXPECT_TRUE(s.recorder.errors.empty());
    EXPECT_EQ(s.server.readFile(QStringLiteral("up.bin")), bytes);
    // Blocks are 16384 bytes: two full ones reach 32768 and the last carries the remaining 7232.
    // The leading pair with 0 is the signal given before any data has gone out.
    const Progress expected{{0, 40000}, {16384, 40000}, {32768, 40000}, {40000, 40000}};
    EXPECT_EQ(s.progress, expected);
}

TEST(FtpDataChannelTest, EmptyUploadsSignalProgressOnceAndClose)
{
    PySession s;
    ASSERT_TRUE(s.ok);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    s.pi.dataChannel.setDevice(&empty);
    ASSERT_TRUE(s.run(s.upload(QStringLiteral("empty1"))));
    QByteArray none;
    // The second upload takes its bytes from an array instead of a device. An empty array is still
    // a valid source, and it has to give the same single signal of 0 out of 0.
    s.pi.dataChannel.setData(&none);
    ASSERT_TRUE(s.run(s.upload(QStringLiteral("empty2"))));
    EXPECT_TRUE(s.recorder.errors.empty());
    EXPECT_EQ(s.progress, (Progress{{0, 0}, {0, 0}}));
    EXPECT_TRUE(QFileInfo::exists(s.server.root() + "/empty1"));
    EXPECT_TRUE(QFileInfo::exists(s.server.root() + "/empty2"));
    EXPECT_EQ(s.server.readFile(QStringLiteral("empty2")), QByteArray());
}

TEST(FtpDataChannelTest, SequentialDeviceIsSentAsItBecomesReadable)
{
    PySession s;
    ASSERT_TRUE(s.ok);
    FeedDevice device;
    QObject::connect(&device, &QIODevice::readyRead, &s.pi.dataChannel, &QFtpDTP::dataReadyRead);
    // The end of the feed goes to the same slot as new data. The read it triggers returns -1,
    // which is what closes the upload; without this connection the command would never finish.
    QObject::connect(&device, &QIODevice::readChannelFinished, &s.pi.dataChannel, &QFtpDTP::dataReadyRead);
    s.pi.dataChannel.setDevice(&device);
    s.pi.dataChannel.setBytesTotal(0);
    s.pi.sendCommands(s.upload(QStringLiteral("fed.bin")));
    ASSERT_TRUE(waitFor([&] { return s.pi.dataChannel.state() == QAbstractSocket::ConnectedState; }));
    // The pause lets the upload start while the device is still empty, so a read of 0 bytes must
    // be taken as "wait" and not as the end.
    settle(100);
    QByteArray sent;
    for (int i = 0; i < 5; ++i) {
        // The chunks are 3000, 8000, 13000, 18000 and 23000 bytes, 65000 in total. The last two
        // are larger than one 16384-byte block, so a single readyRead has to lead to more than one
        // write.
        const QByteArray chunk = allByteValues(3000 + i * 5000);
        sent += chunk;
        device.feed(chunk);
        settle(30);
    }
    device.finish();
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 3; }));
    EXPECT_TRUE(s.recorder.errors.empty());
    EXPECT_EQ(s.server.readFile(QStringLiteral("fed.bin")), sent);
    EXPECT_EQ(s.progress.back().first, sent.size());
}

TEST(FtpDataChannelTest, MissingDirectoryTextInTheDataIsAnError)
{
    PySession s(QStringLiteral("missing-dir-in-data"));
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.run({QStringLiteral("TYPE A\r\n"), QStringLiteral("PASV\r\n"), QStringLiteral("LIST\r\n")}));
    ASSERT_EQ(s.recorder.errors.size(), 1u);
    EXPECT_EQ(s.recorder.errors[0].code, int(FtpError::UnknownError));
    // The server's commands succeed here; the failure is recognised from the listing text itself,
    // which is passed on whole, line end included.
    EXPECT_EQ(s.recorder.errors[0].text, QStringLiteral("ls: /nowhere: No such file or directory\r\n"));
    // Once reported, the error no longer stays in the data channel, so it cannot be charged to a
    // later command.
    EXPECT_FALSE(s.pi.dataChannel.hasError());
    EXPECT_TRUE(s.recorder.entries.isEmpty());
}

// A passive download from the scripted peer; returns the data connection.
QTcpSocket* startScriptedRetr(ScriptedSession& s)
{
    // The steps depend on each other: the listener supplies the port for the 227, and RETR goes
    // out only after that reply. Null is returned if PASV, the data connection or RETR does not
    // appear. Setting a device is left to the caller.
    const quint16 dataPort = s.peer.listenForData();
    s.pi.sendCommands({QStringLiteral("PASV\r\n"), QStringLiteral("RETR f\r\n")});
    if (s.peer.waitForLine("PASV").isEmpty())
        return nullptr;
    s.peer.send(QStringLiteral("227 ok (127,0,0,1,%1,%2)\r\n").arg(dataPort / 256).arg(dataPort % 256).toLatin1());
    QTcpSocket* data = s.peer.waitForDataClient();
    if (!data || s.peer.waitForLine("RETR f").isEmpty())
        return nullptr;
    s.peer.send("150 sending\r\n");
    return data;
}

TEST(FtpDataChannelTest, UnreadBytesAreKeptAfterTheClose)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    int readySignals = 0;
    QObject::connect(&s.pi.dataChannel, &QFtpDTP::readyRead, [&] { ++readySignals; });
    QTcpSocket* data = startScriptedRetr(s);
    ASSERT_NE(data, nullptr);
    data->write(allByteValues(700));
    data->disconnectFromHost();
    s.peer.send("226 done\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    // TCP may deliver the 700 bytes in one piece or several, so the number of signals has only a
    // lower bound.
    EXPECT_GE(readySignals, 1);
    // No device was set, so the bytes wait in the channel for the caller. They must outlive the
    // socket: 100 are read first, the other 600 next, and then nothing is left.
    EXPECT_EQ(s.pi.dataChannel.bytesAvailable(), 700);
    char first[100];
    EXPECT_EQ(s.pi.dataChannel.read(first, 100), 100);
    EXPECT_EQ(QByteArray(first, 100), allByteValues(100));
    EXPECT_EQ(s.pi.dataChannel.readAll(), allByteValues(700).mid(100));
    EXPECT_EQ(s.pi.dataChannel.readAll(), QByteArray());
}

TEST(FtpDataChannelTest, DataOutsideACommandOrDuringAbortIsNotDelivered)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    QBuffer download;
    download.open(QIODevice::WriteOnly);
    s.pi.dataChannel.setDevice(&download);
    QTcpSocket* data = startScriptedRetr(s);
    ASSERT_NE(data, nullptr);
    // The two replies are the 227 and the 150. Aborting before the 150 has been handled would test
    // a different state.
    ASSERT_TRUE(waitFor([&] { return s.recorder.replies.size() == 2; }));
    s.pi.abort();
    ASSERT_FALSE(s.peer.waitForLine("ABOR").isEmpty());
    data->write("discarded");
    data->flush();
    settle();
    EXPECT_EQ(download.size(), 0);

    // Once no command runs, arriving data closes the data connection.
    s.peer.send("426 aborted\r\n");
    s.peer.send("226 abort done\r\n");
    ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
    settle();
    EXPECT_TRUE(s.pi.currentCommand().isEmpty());
    // The client may have closed the connection already as part of the abort. Both outcomes are
    // accepted, and only a connection that is still open can be tested with late data.
    if (data->state() == QAbstractSocket::ConnectedState) {
        data->write("late");
        data->flush();
        ASSERT_TRUE(waitFor([&] { return data->state() == QAbstractSocket::UnconnectedState; }));
    }
    EXPECT_EQ(download.size(), 0);
}

TEST(FtpDataChannelTest, OverlongListingLineFails)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    const quint16 dataPort = s.peer.listenForData();
    s.pi.sendCommands({QStringLiteral("PASV\r\n"), QStringLiteral("LIST\r\n")});
    ASSERT_FALSE(s.peer.waitForLine("PASV").isEmpty());
    s.peer.send(QStringLiteral("227 ok (127,0,0,1,%1,%2)\r\n").arg(dataPort / 256).arg(dataPort % 256).toLatin1());
    QTcpSocket* data = s.peer.waitForDataClient();
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(s.peer.waitForLine("LIST").isEmpty());
    s.peer.send("150 listing\r\n");
    data->write("-rw-r--r-- 1 a b 5 Mar 05  2019 ok\r\n");
    // The oversized piece has no line end, so the limit must apply to the unfinished line held in
    // memory.
    data->write(QByteArray(int(QFtpDTP::kMaxListingLine) + 100, 'x'));
    data->flush();
    ASSERT_TRUE(waitFor([&] { return s.pi.dataChannel.state() == QAbstractSocket::UnconnectedState; }));
    // The server reports success after the channel has given up, and the stored listing error must
    // win over that 226. The entry parsed before the bad line stays reported.
    s.peer.send("226 done\r\n");
    ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
    EXPECT_EQ(s.recorder.errors[0].text, QStringLiteral("Listing line too long"));
    EXPECT_EQ(s.recorder.entries, QStringList{QStringLiteral("ok")});
}

} // namespace
