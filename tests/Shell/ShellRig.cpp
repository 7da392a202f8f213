#include "ShellRig.h"

#include <QCoreApplication>
#include <QTest>

namespace corvane::test {

ShellRig::ShellRig()
{
    account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Inbox Zero")));
    account->addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
    account->addLead(FakeAccount::lead(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("hn")));
    account->addLead(FakeAccount::lead(QStringLiteral("c"), QStringLiteral("p2"), QStringLiteral("reddit")));
    account->addLead(FakeAccount::lead(
        QStringLiteral("sent"), QStringLiteral("p1"), QStringLiteral("reddit"), QStringLiteral("sent")));
    account->addLead(FakeAccount::lead(
        QStringLiteral("skipped"), QStringLiteral("p2"), QStringLiteral("hn"), QStringLiteral("skipped")));
}

ShellRig::~ShellRig()
{
    m_shell.reset();
}

Shell& ShellRig::makeShell(Screens screens)
{
    // The screens reach posting through the model's ports, as in the application.
    joinPosting(posting);
    make();
    m_shell = std::make_unique<Shell>(model(), std::move(screens), [this] { ++exits; });
    settleViews();
    return *m_shell;
}

void ShellRig::signIn()
{
    signInAndRefresh();
    settleViews();
}

void ShellRig::settleViews()
{
    // Two turns: a reload that changes the model schedules the reloads that depend on it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace corvane::test
