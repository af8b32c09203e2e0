/*
 * Checks that the worker program, started without arguments, ends within ten seconds.
 */
#include <gtest/gtest.h>
#include <QProcess>

TEST(ImputeWorker, Starts)
{
    QProcess worker;
    worker.start(IMPUTEWORKER_PATH, QStringList());
    ASSERT_TRUE(worker.waitForFinished(10000));
}
