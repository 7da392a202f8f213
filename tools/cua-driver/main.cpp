// cua-driver: drives Chromium-family browsers for Corvane over the DevTools protocol and serves
// them to MCP hosts.
//
//   cua-driver serve --embedded --socket PATH [--grant existing-profile]
//   cua-driver mcp --embedded --socket PATH
//   cua-driver mcp                          (the installed driver: relays to this user's daemon)
#include "Transport.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

// Picks the GUI platform whose clipboard the desktop's applications share: X11 where there is a
// display (under Wayland too, where XWayland carries the clipboard across and a windowless client
// could not set the Wayland one), Wayland where there is only that, else an off-screen one whose
// clipboard only the driver sees. A platform the user chose is left alone, and the choice is not
// handed down to the browsers the driver starts.
class DesktopPlatform {
public:
    DesktopPlatform()
    {
        if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            return;
        m_chosen = true;
        if (qEnvironmentVariableIsSet("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        else if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
        else
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void restoreEnvironment() const
    {
        if (m_chosen)
            qunsetenv("QT_QPA_PLATFORM");
    }

private:
    bool m_chosen = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Everything the driver makes (socket, profile folders, screenshots) is the user's alone.
    ::umask(077);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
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
    if (command == u"serve" && !socketPath.isEmpty()) {
        // The daemon holds the desktop's clipboard for clipboard_write, so it is a GUI application,
        // though it shows no window.
        const DesktopPlatform platform;
        QGuiApplication app(argc, argv);
        platform.restoreEnvironment();
        return corvane::cua::runDaemon(socketPath, grantExisting);
    }
    QCoreApplication app(argc, argv);
    if (command == u"mcp" && embedded && !socketPath.isEmpty())
        return corvane::cua::runRelay(socketPath);
    if (command == u"mcp" && !embedded && socketPath.isEmpty())
        return corvane::cua::runInstalled(QCoreApplication::applicationFilePath());
    return usage();
}
