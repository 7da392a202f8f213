// corvane-demo: the application against a local web service with a demo account, the practice
// pages and our browser driver, in practice mode. Nothing leaves this computer.
#include "DemoLauncher.h"
#include "Platform/TerminationRequests.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    QString problem;
    const std::optional<corvane::demo::DemoLauncher::Options> options
        = corvane::demo::DemoLauncher::parse(app.arguments(), &problem);
    if (!options) {
        std::fprintf(
            stderr, "corvane-demo: %s\n%s", qPrintable(problem), qPrintable(corvane::demo::DemoLauncher::usage()));
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(corvane::demo::DemoLauncher::usage()), stdout);
        return 0;
    }
    corvane::demo::DemoLauncher launcher(*options);
    // Ctrl+C in the terminal ends the application by its own quit steps, then the demo.
    corvane::TerminationRequests termination;
    QObject::connect(
        &termination, &corvane::TerminationRequests::requested, &launcher, &corvane::demo::DemoLauncher::stop);
    int code = 1;
    [](corvane::demo::DemoLauncher& running, int& result) -> QCoro::Task<void> {
        result = co_await running.run();
        QMetaObject::invokeMethod(
            qApp, [result] { QCoreApplication::exit(result); }, Qt::QueuedConnection);
    }(launcher, code);
    app.exec();
    return code;
}
