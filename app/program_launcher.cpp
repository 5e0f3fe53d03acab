/*
 * Turns an installed program's path into the command this system runs it by, then either starts
 * that command or writes it into a desktop shortcut. When CommandForProgram finds no way to run
 * it, each function stops before acting and passes on the command's missing text, as a message box
 * or as reason.
 */
#include "app/program_launcher.h"

#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/program_runner.h"
#include "framework/system/shell.h"

bool LaunchProgramFile(const CWString& exePath)
{
    const ProgramCommand command = CommandForProgram(exePath);
    const CWString shown = PathFromNative(NativePath(exePath));
    if (command.way == ProgramCommand::Way::None) {
        ShowMessageBox(nullptr, u"无法打开：" + shown + u"\r\n\r\n" + command.missing, u"信息:", kMbIconInformation);
        return false;
    }
    if (StartProgramCommand(command) > 0)
        return true;
    ShowMessageBox(nullptr, u"打开失败：" + shown + u"\r\n\r\n无法启动 " + PathFromNative(NativePath(command.program)),
                   u"信息:", kMbIconInformation);
    return false;
}

bool MakeProgramShortcut(const CWString& exePath, const CWString& name, CWString& reason)
{
    reason.clear();
    const ProgramCommand command = CommandForProgram(exePath);
    if (command.way == ProgramCommand::Way::None) {
        reason = command.missing;
        return false;
    }
    const CWString desktop = GetSpecialFolderPath(kSpecialFolderDesktop);
    // An empty desktop path fails with reason left empty, as a failed write does.
    return !desktop.empty() && CreateCommandShortcut(desktop + name + u".lnk", command);
}
