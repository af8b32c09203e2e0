/*
 * Checks process-wide setup: Qt messages become tab-separated control lines on stderr, and numbers
 * are formatted in the C locale whatever locale was set before. The message handler and the locale
 * are global to the process, so the order of calls within a test matters. The fatal message is
 * tested in a child process because it ends the program.
 */
#include "impute/io/host/ProcessSetup.h"

#include <QLocale>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Runs f with file descriptor 2 sent to a temporary file; returns what was written.
template <typename F>
QByteArray capturedStderr(F f)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    // The descriptor is swapped rather than the stream, so writes that bypass stdio are caught
    // too. Flushing on both sides of f keeps earlier text out and f's own text in.
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    f();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    return file.readAll();
}

}  // namespace

TEST(ProcessSetup, QtMessagesBecomeSingleDebugLines)
{
    routeQtMessagesToControlLines();
    const QByteArray written = capturedStderr([] {
        // Tab, LF and CR turn into one space apiece, so the final CR leaves a trailing space.
        qWarning("bad\tthing\nERROR\tforged\r");
        qDebug("note");
    });
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(written, QByteArray("DEBUG_OUTPUT\tQt warning: bad thing ERROR forged \n"
                                  "DEBUG_OUTPUT\tQt debug: note\n"));
}

TEST(ProcessSetupDeathTest, FatalQtMessageEndsWithErrorLine)
{
    EXPECT_EXIT(
        {
            routeQtMessagesToControlLines();
            qFatal("broken\nstate");
        },
        testing::ExitedWithCode(1), "^ERROR\tQt fatal: broken state\n$");
}

TEST(ProcessSetup, CLocaleForNumbersKeepsCharacterType)
{
    const std::string before = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Stand-in for the environment's locale that QCoreApplication applies.
    const bool haveCommaLocale = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    useCLocale();

    // With a null locale, setlocale only reports the current setting.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    EXPECT_EQ(QLocale().name(), QLocale::c().name());
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    char text[16];
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5") << (haveCommaLocale ? "" : "(no comma locale installed)");

    setlocale(LC_ALL, before.c_str());
}
