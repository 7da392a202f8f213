// The application's model serving MCP the way the application does, for the end-to-end test with
// the official MCP SDK client: the model over the local web service with the demo account, the
// real bridge and the real Claude Code workspace in a temporary support folder. Prints
// "ready <support folder>" once the server listens, and "dialog <message>" for each approval
// dialog it shows; reads "answer <button>" lines on standard input to answer them.
#include "Assistant/Assistant.h"
#include "BridgeRig.h"
#include "DemoAccount.h"
#include "Model/NoticeState.h"
#include "Model/Prefs.h"
#include "Model/StartupController.h"
#include "Posting/ClaudeDriver.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <cstdio>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

class LinePrompter : public HeldPrompter {
protected:
    QCoro::Task<int> present(PromptQuestion question) override
    {
        std::printf("dialog %s\n", qPrintable(question.message));
        std::fflush(stdout);
        const int button = co_await HeldPrompter::present(std::move(question));
        co_return button;
    }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ModelRig rig;
    demo::DemoAccount::seed(*rig.account, rig.clock->now());
    auto prompter = std::make_shared<LinePrompter>();
    rig.services.prompter = prompter;
    const QString supportDir = AppModel::supportFolder(rig.services.dataRoot, rig.services.profile);
    rig.services.assistant = std::make_shared<Assistant>(
        supportDir, ClaudeDriver::terminal(ClaudeDriver::makeContext(rig.services, supportDir, URLPolicy())));
    const quint16 port = freePort();
    rig.joinPosting(std::make_shared<ActionsFake>(rig));
    AppModel& model = rig.make();
    model.updatePrefs([port](Prefs& prefs) {
        prefs.mcpEnabled = true;
        prefs.mcpPort = port;
    });
    rig.signInAndRefresh();
    model.startupController().startMCP();
    if (!model.mcpServer()) {
        std::fprintf(stderr, "assistant-host: %s\n", qPrintable(model.notices().mcpError().value_or(QString())));
        return 1;
    }

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("answer ") && prompter->open() > 0)
                prompter->answer(line.mid(7).toInt());
        }
    });
    std::printf("ready %s\n", qPrintable(model.supportDir()));
    std::fflush(stdout);
    return app.exec();
}
