/*
 * Checks the submit template whole, so that a changed, missing or added line fails the test.
 */
#include "vudi/CondorTemplate.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(CondorTemplate, FourteenLineFeedEndedLines)
{
    const QString text = condorSubmitTemplate();
    ASSERT_TRUE(text.endsWith(QLatin1String("${job_queue}\n")));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting after the final line feed leaves one empty string at the end; taking it off brings
    // the list to the fourteen lines expected below.
    ASSERT_EQ(lines.takeLast(), QString()); // the last line ends with a line feed too
    const QStringList expected = {
        "#",
        "#Vantorel Condor Job",
        "#",
        "Executable = ${exec_name}",
        "Universe   = vanilla",
        "Error      = err.$(Process).txt",
        "Log        = ${log}",
        "",
        "initialdir = ${initial_dir}",
        "",
        "should_transfer_files = YES",
        "when_to_transfer_output = ON_EXIT_OR_EVICT",
        "",
        "${job_queue}",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
}
