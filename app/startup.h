#pragma once
// startup_class: the root of the application. The application's start creates it (which
// constructs the main window) and calls StartupEntry, which runs StartApplication: one launcher
// per executable path, the self-upgrade copy's work, the application's name and help text, the
// brand file, the settings file, and the main window. Main thread.

#include "app/main_window.h"

// The start-up object the application created (set by its constructor), or null.
class startup_class;
extern startup_class* StartupObject;

class startup_class : public Object<startup_class> {
public:
    static constexpr char kClassName[] = "startup_class";

    startup_class();
    ~startup_class() override;

    // StartApplication under the exception handling of the run entry: a RuntimeException or any
    // other exception is shown in a message box and the process ends with exit code -1.
    int StartupEntry();
    // Always 1; whether the launcher runs is told by whether the main window exists afterwards. A
    // later start that the running launcher did not answer sets the exit status 1.
    int StartApplication();

    ZhuChuangKouLei mainWindow;
};
extern template class Object<startup_class>;

// The help text of the banner's explanation link (lines joined by "\r\n").
CWString BuildAppHelpText();
// The settings file beside the launcher.
inline constexpr char16_t kSettingsFileName[] = u"软件配置.ini";
