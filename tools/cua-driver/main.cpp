// cua-driver: drives Chromium-family browsers for Corvane over the DevTools protocol and serves
// them to MCP hosts.
//
//   cua-driver serve --embedded --socket PATH [--grant existing-profile]
//   cua-driver mcp --embedded --socket PATH
//   cua-driver mcp
#include "Transport.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <sys/stat.h>

namespace {

int usage()
{
    std::fputs("usage: cua-driver serve --embedded --socket PATH [--grant existing-profile]\n"
               "       cua-driver mcp [--embedded --socket PATH]\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Everything the driver makes (socket, profile folders, screenshots) is the user's alone.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    QString socketPath;
    bool grantExisting = false;
    bool embedded = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == u"--embedded")
            embedded = true;
        else if (arg == u"--socket" && !args.isEmpty())
            socketPath = args.takeFirst();
        else if (arg == u"--grant" && !args.isEmpty() && args.first() == u"existing-profile")
            grantExisting = (args.takeFirst(), true);
        else
            return usage();
    }
    if (command == u"serve" && !socketPath.isEmpty())
        return corvane::cua::runDaemon(socketPath, grantExisting);
    if (command == u"mcp" && embedded && !socketPath.isEmpty())
        return corvane::cua::runRelay(socketPath);
    if (command == u"mcp" && !embedded && socketPath.isEmpty())
        return corvane::cua::runStandalone();
    return usage();
}
