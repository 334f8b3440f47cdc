#pragma once

#include <QString>
#include <QTest>

// A main for a test that needs a desktop of its own (`Environment`, with
// Start(QString& error)), started before the QApplication it sets up for.
// The test includes QApplication itself: some users of the environments
// have no widgets.
#define STROVA_ENVIRONMENT_MAIN(Environment, TestObject)                                           \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        Environment environment;                                                                   \
        QString error;                                                                             \
        if (!environment.Start(error)) {                                                           \
            qCritical("%s", qPrintable(error));                                                    \
            return 1;                                                                              \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
