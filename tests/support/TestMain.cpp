#include <QCoreApplication>
#include <clocale>
#include <gtest/gtest.h>

// Tests that use sockets, timers or QProcess need an application object.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    setlocale(LC_ALL, "C");
    return RUN_ALL_TESTS();
}
