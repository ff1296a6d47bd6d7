#include "application.h"
#include "dialogs.h"
#include "main_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: kartiva [FILE.rdc]\n"
    "Opens the Kartiva window. With FILE.rdc, the IDRISI raster is opened and rendered at once,\n"
    "as if it had been chosen with \"...\".\n"
    "\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken too. See kartiva(1).\n";

} // namespace

int main(int argc, char* argv[])
{
    // Help and version are answered before Qt looks for a display, so they work without one.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kartiva %s\n", kartiva::kApplicationVersion);
            return 0;
        }
    }

    // QApplication takes its own options out of the arguments; what remains is ours.
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (!arguments.isEmpty() && arguments.front() == QStringLiteral("--"))
        arguments.removeFirst();
    else if (!arguments.isEmpty() && arguments.front().startsWith('-')) {
        std::fprintf(stderr, "kartiva: unknown option '%s'\n%s", qPrintable(arguments.front()), kUsage);
        return kExitUsage;
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "kartiva: one file at most\n%s", kUsage);
        return kExitUsage;
    }

    kartiva::SetUpApplication();
    kartiva::QtDialogs dialogs;
    kartiva::TmainForm form(dialogs);
    form.show();
    if (!arguments.isEmpty()) {
        // The open dialog gives a full path, and so does a file manager; a relative one is made
        // full the same way. The raster is rendered once the event loop runs, so that the window
        // is on the screen and shows the live preview.
        const QString fileName = QFileInfo(arguments.front()).absoluteFilePath();
        QTimer::singleShot(0, &form, [&form, fileName] { form.OpenRdcAtStart(fileName); });
    }
    return application.exec();
}
