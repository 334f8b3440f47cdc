#pragma once

#include <QString>
#include <QTest>

// A main for a test that needs a desktop or a bus of its own (`Environment`,
// with Start(QString& error)), started before the `Application` (QApplication
// or QCoreApplication, which the test includes) it sets up for.
#define STROVA_ENVIRONMENT_MAIN(Environment, TestObject, Application)                              \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        Environment environment;                                                                   \
        QString error;                                                                             \
        if (!environment.Start(error)) {                                                           \
            qCritical("%s", qPrintable(error));                                                    \
            return 1;                                                                              \
        }                                                                                          \
        Application application(argc, argv);                                                       \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
