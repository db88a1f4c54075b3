// Client: the workstation program that locks the PC until a customer opens a session.
// `Client --windowed` (or ZRV_PLATFORM=none) runs it in an ordinary window on one's own desktop;
// `--server HOST[:PORT]` sets the server it connects to; `--enrol CODE` enrols it with that server
// (the code `zrv2server link code` prints, or the dashboard shows).
#include "Client.h"

#include "ZRVPlatform.h"
#ifdef ZRV_HAVE_X11
#include "x11/ZRVX11Platform.h"
#endif

#include <QApplication>

#include <cstdio>

namespace {

// The desktop session's backend when there is one to hold; otherwise the kernel keeps `none`.
void ChoosePlatform(bool aWindowed) {
#ifdef ZRV_HAVE_X11
    if (aWindowed || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // The lock screen's grab goes through the connection of Qt's windows, which then get the keys.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (auto platform = CreateX11Platform(x11 ? x11->connection() : nullptr))
        SetPlatform(std::move(platform));
#else
    Q_UNUSED(aWindowed);
#endif
}

const char c_Help[] =
    "Usage: Client [options] [clINSTALL | clUNINSTALL | showbrowser]\n"
    "The café's workstation program: it locks the PC until a customer logs in.\n\n"
    "Options:\n"
    "  --server HOST[:PORT]  the café's server (stored in the workstation's settings; port 12345)\n"
    "  --enrol CODE          the one-time code that enrols this workstation with the server\n"
    "                        (zrv2server link code, or the dashboard's \"Enrôler un poste\")\n"
    "  --windowed            runs in an ordinary window on one's own desktop, installing nothing\n"
    "  --help                shows this help\n\n"
    "  clINSTALL             installs the program as the session's lock\n"
    "  clUNINSTALL           removes it and lifts every restriction\n\n"
    "It needs a display: an X session (DISPLAY), or Xvfb (xvfb-run) with --windowed.\n";

// Qt's default platform needs an X server (or Wayland); without one it aborts, so the program says
// so first. Another platform plug-in chosen by hand (offscreen, for one) needs none.
bool DisplayMissing() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool needsDisplay = platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) ||
                              platform.startsWith(QLatin1String("wayland"));
    return needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(c_Help, stdout);
        return 0;
    }
    if (DisplayMissing()) {
        std::fputs("Client: no display to lock: run it in an X session (DISPLAY is not set), or under Xvfb "
                   "with --windowed\n",
                   stderr);
        return 1;
    }
    const bool windowed = arguments.removeAll(TZRVClientProgram::WindowedOption()) > 0 ||
                          qEnvironmentVariable("ZRV_PLATFORM") == QStringLiteral("none");
    if (!TakeServerOption(arguments)) {
        std::fprintf(stderr, "Client: --server takes HOST or HOST:PORT\n");
        return 2;
    }
    const qsizetype enrol = arguments.indexOf(QStringLiteral("--enrol"));
    const QString code = enrol < 0 ? QString() : arguments.value(enrol + 1);
    if (enrol >= 0 && code.isEmpty()) {
        std::fprintf(stderr, "Client: --enrol takes the code the server's operator gives\n");
        return 2;
    }
    if (enrol >= 0)
        arguments.remove(enrol, 2);
    const auto app = MakeApplication(argc, argv, arguments);
    ChoosePlatform(windowed);
    return ClientMain(arguments, windowed, code);
}
