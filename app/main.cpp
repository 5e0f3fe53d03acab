// The launcher's executable: writes past a file-size limit made to fail rather than end it, the
// start-up globals, then the application object, then the start-up object and its run entry; the
// message loop runs until the main window is destroyed.

#include "app/startup.h"
#include "app/startup_globals.h"
#include "framework/system/files.h"
#include "framework/ui/application.h"

#include <memory>

int main(int argc, char** argv)
{
    LetWritesPastTheFileSizeLimitFail();
    BuildStartupGlobals();
    std::unique_ptr<startup_class> startup;
    return RunWindowProgram(
        argc, argv, kMainWindowClass,
        [&] {
            startup = std::make_unique<startup_class>();
            return startup->StartupEntry();
        },
        [&] { startup.reset(); });
}
