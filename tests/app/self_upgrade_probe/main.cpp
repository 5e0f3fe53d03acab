// A stand-in launcher for the self-upgrade tests: it handles the self-upgrade arguments as the
// start-up does, then "starts normally" by writing a line to marker.log beside itself. When its
// folder holds version.txt "1" and upgrade-address.txt, it upgrades itself from that address
// (once: the address file is removed first), with a fetch time noted in its settings as the
// launcher's start notes it. brand-name.txt stands in for a brand file.
// Message boxes and opened pages are answered without showing anything and logged too.
#include "app/brand_file.h"
#include "app/self_upgrade.h"
#include "commandset/configuration.h"
#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/process.h"
#include "framework/system/shell.h"

#include <QApplication>

#include <fstream>

namespace {

CWString FolderFile(CWConstString name) { return GetModuleDirectory() + CWString(name); }

void Log(CWConstString line)
{
    std::ofstream out(NativePath(FolderFile(u"marker.log")), std::ios::app | std::ios::binary);
    out << Utf8FromText(line) << '\n';
}

CWString FileText(CWConstString name) { return TextFromUtf8(ReadFileToBuffer(FolderFile(name)).View()); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    RecordMainThreadId();
    SetMessageBoxHandlerForTests([](const MessageBoxRequest& request) {
        Log(u"message " + request.title + u": " + request.text);
        return kIdOk;
    });
    SetShellHandlerForTests([](const ShellRequest& request) {
        Log(u"open " + request.target);
        return true;
    });
    BrandName = FileText(u"brand-name.txt");

    const CWString ownName = GetFileNamePart(GetExecutablePath());
    if (HandleSelfUpgradeArguments()) {
        Log(u"helper " + ownName);
        return 0;
    }
    CWString line = u"start " + ownName + u" version " + FileText(u"version.txt");
    for (const CWString& argument : GetProgramArguments())
        line += u" [" + argument + u"]";
    Log(line);

    const CWString address = FileText(u"upgrade-address.txt");
    if (FileText(u"version.txt") == u"1" && !address.empty()) {
        (void)FsDeleteFile(FolderFile(u"upgrade-address.txt"));
        // As the launcher's start does: the settings loaded, the catalogue's fetch time noted
        // (not saved) before the upgrade is offered.
        AppSettings.LoadConfigFile(FolderFile(u"软件配置.ini"));
        AppSettings.currentSection = u"主界面";
        SetConfigText(u"上次读取配置时间", u"46000.5");
        StartSelfUpgrade(address, u"fallback.example/download");
        Log(u"upgrade failed");
    }
    return 0;
}
