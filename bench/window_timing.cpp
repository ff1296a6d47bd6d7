// Drives the real window on an X display: opens a raster with "..." as a person would (the open
// dialog answered with the given path), and times from the chosen file to the final image shown
// in the view. Prints the seconds and the process's peak resident memory.
//   window_timing PATH.rdc
// bench/window_bench.sh runs it under Xvfb beside `kartiva-cli render` on the same raster.

#include "app/qt/application.h"
#include "app/qt/dialogs.h"
#include "app/qt/main_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The open dialog answers with the raster's path; nothing else is asked.
class AnsweringDialogs : public kartiva::QtDialogs {
public:
    explicit AnsweringDialogs(QString path) : m_path(std::move(path)) {}
    std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override { return m_path; }
    void Error(QWidget*, const QString& text, const QString&) override { m_errors += text + '\n'; }
    QString m_errors;

private:
    QString m_path;
};

// VmHWM of this process in KiB: the peak resident memory.
long PeakKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Counts the view's paint events.
class PaintWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_timing PATH.rdc\n");
        return 2;
    }
    kartiva::SetUpApplication();
    AnsweringDialogs dialogs(QFile::decodeName(argv[1]));
    kartiva::TmainForm form(dialogs);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 30000)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    QTest::qWait(500);

    PaintWatcher watcher;
    form.Image1->installEventFilter(&watcher);
    QElapsedTimer timer;
    timer.start();
    form.cmd_RST->click();  // the dialog answers at once: the clock starts with the chosen file
    // The command has run to its end (the window's repaint before painting included); the view
    // shows its picture at the next repaint, once the event loop runs again.
    watcher.painted = false;
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    if (!dialogs.m_errors.isEmpty() || !form.Image1->HasPicture()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(dialogs.m_errors));
        return 1;
    }
    std::printf("%.3f %ld\n", seconds, PeakKib());
    return 0;
}
