/*
 * Pins the bytes of control lines and the way a fatal error ends the process. The format tests
 * capture lines in a memory buffer. The death tests run in a child process whose stderr must hold
 * exactly one ERROR line, even when several threads fail together.
 */
#include "impute/io/host/ControlLines.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QByteArray written(void (*write)(QIODevice*))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(&buffer);
    return buffer.data();
}

}  // namespace

TEST(ControlLines, LineFormats)
{
    EXPECT_EQ(written([](QIODevice* d) { sendError(d, QString()); }), QByteArray("ERROR\t\n"));
    EXPECT_EQ(written([](QIODevice* d) { sendControlKey(d, "STARTUP_COMPLETE"); }),
              QByteArray("STARTUP_COMPLETE\n"));
    EXPECT_EQ(written([](QIODevice* d) { sendDebug(d, "Received 3 samples"); }),
              QByteArray("DEBUG_OUTPUT\tReceived 3 samples\n"));
    EXPECT_EQ(written([](QIODevice* d) { writeControlLine(d, "K", {"a", "b\nc"}); }),
              QByteArray("K\ta\tb\nc\n"));
}

TEST(ControlLines, FieldsAreLocal8BitCStrings)
{
    // The expected bytes come from toLocal8Bit too, so the check follows the locale in force
    // instead of assuming UTF-8.
    const QString nonAscii = QString::fromUtf8("caf\xc3\xa9.vcf");
    EXPECT_EQ(written([](QIODevice* d) {
                  sendControlLine(d, "READ_SAMPLES", QString::fromUtf8("caf\xc3\xa9.vcf"));
              }),
              "READ_SAMPLES\t" + nonAscii.toLocal8Bit() + "\n");
    // A piece ends at its first NUL, as a C string does.
    EXPECT_EQ(written([](QIODevice* d) {
                  // The explicit length 5 keeps the NUL and the text after it in the QString;
                  // without it fromLatin1 would stop at "ab".
                  writeControlLine(d, "K", {QString::fromLatin1("ab\0cd", 5), "e"});
              }),
              QByteArray("K\tab\te\n"));
}

TEST(ControlLinesDeathTest, FatalErrorWritesOneLineAndEndsWithStatus1)
{
    EXPECT_EXIT(
        {
            QFile control;
            control.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
            setControlDevice(&control);
            exitWithError("it broke");
        },
        testing::ExitedWithCode(1), "^ERROR\tit broke\n$");
}

TEST(ControlLinesDeathTest, ConcurrentFatalErrorsGiveOneLine)
{
    // Eight threads race to end the process. The pattern is anchored at both ends, so a second
    // ERROR line would fail the test.
    EXPECT_EXIT(
        {
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([] { exitWithError(nullptr, "worker failed"); });
            for (std::thread& t : threads)
                t.join();
        },
        testing::ExitedWithCode(1), "^ERROR\tworker failed\n$");
}
