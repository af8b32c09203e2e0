#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

namespace {

const QStringList optionSetClasses = {"MarkerMap",          "VudiDataOptions", "VudiPhenoOptions",
                                      "VudiCnvPhenoOptions", "VudiCompOptions", "VudiCnvCompOptions",
                                      "VudiDesignOptions",   "NetHttpOptions",  "NetFtpOptions"};

} // namespace

// The probe is linked as vudirunner is and calls nothing but the registry:
// every class it finds was built and registered before main.
TEST(VudiStartUp, EveryOptionSetClassIsRegisteredBeforeMain)
{
    QProcess probe;
    probe.start(QStringLiteral(VUDI_OPTION_CLASS_PROBE_PATH), optionSetClasses);
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(QString::fromLatin1(probe.readAllStandardOutput()), optionSetClasses.join('\n') + '\n');
}

// The program itself carries the units of the network option sets, which
// nothing on its own path calls.
TEST(VudiStartUp, TheRunnerHoldsTheNetworkOptionSets)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {"-C", "--defined-only", QStringLiteral(VUDIRUNNER_PATH)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().constData();
    const QByteArray symbols = nm.readAllStandardOutput();
    for (const char* symbol : {"NetHttpOptionsMeta::instance()", "NetFtpOptionsMeta::instance()",
                               "MarkerMapMeta::instance()", "VudiDesignOptionsMeta::instance()"})
        EXPECT_TRUE(symbols.contains(symbol)) << symbol;
}
