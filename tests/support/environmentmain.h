#pragma once

#include <QString>
#include <QTest>

#include <dlfcn.h>
#include <link.h>

// Keeps every module loaded now mapped until the process ends. Qt unloads
// its platform plugins (and the libraries only they use) at exit, before
// the leak check runs: what such a module keeps for its whole life would
// then read as a leak from an unknown module, which no suppression names.
inline void KeepLoadedModules()
{
    dl_iterate_phdr(
        [](dl_phdr_info* module, size_t, void*) {
            if (module->dlpi_name && *module->dlpi_name)
                ::dlopen(module->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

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
        const int result = QTest::qExec(&test, argc, argv);                                        \
        KeepLoadedModules();                                                                       \
        return result;                                                                             \
    }
