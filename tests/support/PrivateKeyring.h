#pragma once

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <unistd.h>
#include <vector>

// main() for a widget test whose cases need a working Secret Service: it always runs inside a
// D-Bus session of its own with a fresh unlocked gnome-keyring (tests/Core/with-keyring.sh), never
// against whatever session bus and keyring happen to be around. Started any other way, even by
// hand, it starts itself again through that script, which marks the run as inside.
#define CORVANE_TEST_MAIN_WITH_KEYRING(TestObject)                                                                     \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("CORVANE_PRIVATE_KEYRING")) {                                                  \
            std::vector<char*> command{ const_cast<char*>(CORVANE_WITH_KEYRING) };                                     \
            command.insert(command.end(), argv, argv + argc);                                                          \
            command.push_back(nullptr);                                                                                \
            ::execv(CORVANE_WITH_KEYRING, command.data());                                                             \
            std::perror("with-keyring.sh");                                                                            \
            return 1;                                                                                                  \
        }                                                                                                              \
        QTest::Internal::callInitMain<TestObject>();                                                                   \
        QTEST_MAIN_SETUP()                                                                                             \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
