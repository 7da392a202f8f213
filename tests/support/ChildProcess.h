#pragma once

// Store tests prove that a value survives a real restart: the test runs its own executable again
// with "--child" and a task name, the child writes through the store and exits, and the parent
// reads what is on disk.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace corvane::test {

// Runs this executable as `<exe> --child <args...>` and returns its exit code (-1 when it did not
// finish normally). Output of the child is passed through for diagnosis.
inline int runChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{ QStringLiteral("--child") } + args);
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

} // namespace corvane::test

// main() for a test with a child mode: `childMain(QStringList args)` returns the exit code.
#define CORVANE_TEST_MAIN_WITH_CHILD(TestObject, childMain)                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        const QStringList args = app.arguments();                                                                      \
        if (args.size() >= 2 && args.at(1) == QStringLiteral("--child"))                                               \
            return childMain(args.mid(2));                                                                             \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
