/*
 * Runs the window program: the arguments after the program name go into a function-local list, the
 * main thread is recorded, and the Qt application object is built and named. The framework and
 * DpiScale are then set up, and the caller's start decides whether the message loop runs; finish
 * always runs afterwards.
 */
#include "framework/application.h"

#include "framework/dpi.h"
#include "framework/process.h"
#include "framework/qt_text.h"
#include "framework/window_form.h"

#include <QApplication>

#include <cstdlib>
#include <vector>

namespace {
std::vector<CWString>& Arguments()
{
    static std::vector<CWString> arguments;
    return arguments;
}
} // namespace

const std::vector<CWString>& ProgramArguments() { return Arguments(); }

int RunWindowProgram(int argc, char** argv, CWConstString windowClass, const std::function<int()>& start,
                     const std::function<void()>& finish)
{
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    for (int i = 1; i < argc; ++i)
        Arguments().push_back(TextFromUtf8(argv[i]));
    RecordMainThreadId();
    QApplication application(argc, argv);
    // Qt's X11 windows take their WM_CLASS class from the application name.
    QCoreApplication::setApplicationName(ToQString(windowClass));
    InitWindowFramework();
    InitDpiScale();
    const int result = start();
    WindowForm* mainForm = GetApplicationMainForm();
    // The loop runs only when start returned nonzero and left a main form with a live window; e.g.
    // start returning 1 with no main form gives exit code 0.
    const int exitCode = (result == 0 || mainForm == nullptr || !mainForm->HasWindow()) ? 0 : RunMessageLoop();
    finish();
    // Windows destroyed by finish are deleted once dispatch unwinds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
