#include "framework/ui/application.h"

#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "framework/ui/qt_font.h"
#include "framework/ui/svg_render.h"
#include "framework/core/qt_text.h"
#include "framework/ui/window_form.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
int startExitStatus = 0;

std::vector<CWString>& Arguments()
{
    static std::vector<CWString> arguments;
    return arguments;
}
} // namespace

const std::vector<CWString>& ProgramArguments() { return Arguments(); }

void SetStartExitStatus(int status) { startExitStatus = status; }

bool InstallToolkitTranslation()
{
    static QTranslator* installed = nullptr;
    if (installed != nullptr)
        return true;
    if (QCoreApplication::instance() == nullptr)
        return false;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = translator.release(); // owned by the application object
    return true;
}

std::string ChooseWindowingPlatform(const std::function<const char*(const char*)>& environment)
{
    const auto isSet = [&](const char* name) {
        const char* value = environment(name);
        return value != nullptr && *value != '\0';
    };
    const char* sessionType = environment("XDG_SESSION_TYPE");
    const bool waylandSession = isSet("WAYLAND_DISPLAY") || (sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0);
    if (isSet("QT_QPA_PLATFORM") || !waylandSession || !isSet("DISPLAY"))
        return {};
    return "xcb";
}

int RunWindowProgram(int argc, char** argv, CWConstString windowClass, const std::function<int()>& start,
                     const std::function<void()>& finish)
{
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    for (int i = 1; i < argc; ++i)
        Arguments().push_back(TextFromUtf8(argv[i]));
    RecordMainThreadId();
    // Qt reads "-platform NAME" from the command line it is given; nothing reaches the environment.
    std::string platform = ChooseWindowingPlatform([](const char* name) { return std::getenv(name); });
    std::string platformSwitch = "-platform";
    std::vector<char*> qtArguments(argv, argv + argc);
    if (!platform.empty() && argc > 0)
        qtArguments.insert(qtArguments.begin() + 1, {platformSwitch.data(), platform.data()});
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgumentCount, qtArguments.data());
    // Ended before the application object, however the run ends: the SVG renderer's text layout
    // uses the font configuration that the application object releases, so the renderer finishes
    // the picture in hand and drops the pictures asked ahead and never taken.
    struct SvgRenderingEnd {
        ~SvgRenderingEnd() { FinishSvgRendering(); }
    } svgRenderingEnd;
    // The windows draw SVG pictures as soon as they are made: their renderer loads meanwhile.
    // (Not sooner: Qt loads its platform plugin while it starts, and the two loads would queue.)
    OpenSvgRendererInBackground();
    // Qt's X11 windows take their WM_CLASS class from the application name.
    QCoreApplication::setApplicationName(ToQString(windowClass));
    UseCjkFamilyForToolkitTexts();
    InitWindowFramework();
    InitDpiScale();
    startExitStatus = 0;
    const int result = start();
    WindowForm* mainForm = GetApplicationMainForm();
    const int exitCode = (result == 0 || mainForm == nullptr || !mainForm->HasWindow()) ? startExitStatus : RunMessageLoop();
    finish();
    // Windows destroyed by finish are deleted once dispatch unwinds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
