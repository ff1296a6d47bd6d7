#include "app/rules/window_arguments.h"
#include "application.h"
#include "dialogs.h"
#include "main_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

} // namespace

int main(int argc, char* argv[])
{
    // The command line is read before Qt looks for a display, so that help, the version and a
    // mistake are answered without one.
    const kartiva::WindowArguments arguments = kartiva::ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (arguments.action) {
    case kartiva::WindowArguments::Action::Help:
        std::fputs(kartiva::kWindowUsage, stdout);
        return 0;
    case kartiva::WindowArguments::Action::Version:
        std::printf("kartiva %s\n", kartiva::kApplicationVersion);
        return 0;
    case kartiva::WindowArguments::Action::Usage:
        std::fprintf(stderr, "kartiva: %s\n%s", arguments.problem.c_str(), kartiva::kWindowUsage);
        return kExitUsage;
    case kartiva::WindowArguments::Action::Run:
        break;
    }

    QApplication application(argc, argv);
    kartiva::SetUpApplication();
    kartiva::QtDialogs dialogs;
    kartiva::TmainForm form(dialogs);
    // The saved options, with what the command line says over them for this run; the options
    // dialog saves what it is left with.
    form.SetOptions(kartiva::WithArguments(kartiva::LoadSavedOptions(), arguments));
    form.SaveOptions = kartiva::SaveOptions;
    form.show();
    if (arguments.file) {
        // The open dialog gives a full path, and so does a file manager; a relative one is made
        // full the same way. The raster is rendered once the event loop runs, so that the window
        // is on the screen and shows the live preview.
        const QString fileName = QFileInfo(QFile::decodeName(arguments.file->c_str())).absoluteFilePath();
        QTimer::singleShot(0, &form, [&form, fileName] { form.OpenRdcAtStart(fileName); });
    }
    return application.exec();
}
