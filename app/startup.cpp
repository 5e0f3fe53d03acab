#include "app/startup.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "commandset/single_instance.h"
#include "framework/ui/application.h"
#include "framework/ui/message_box.h"
#include "framework/core/runtime_exception.h"

#include <cstdlib>
#include <cstdio>

startup_class* StartupObject = nullptr;

startup_class::startup_class() { StartupObject = this; }

startup_class::~startup_class()
{
    if (StartupObject == this)
        StartupObject = nullptr;
}

CWString BuildAppHelpText()
{
    static const CWString text = [] {
        const CWString lines[] = {
            u"澄枫软件(" + CWString(kMakerWebHost) + u")出品的旗下系列软件快速下载、升级和打开工具。",
            u"",
            u"按住Alt键点击软件名称：在桌面创建该软件的快捷方式",
            u"右击软件名称：打开软件所在目录",
            u"左击全部下载按钮：默认是全部下载和升级，右击按钮则仅升级已经下载的软件",
            CWString(84, u'-'),
            u"",
            u"本匣舟系澄枫软件专门为旗下数十款收费和免费软件提供下载或升级服务的程序。",
            u"",
            u"在匣舟里你可以一键下载或升级单款软件，也可以一键自动下载或升级全部澄枫软件，还可以快捷启动已经下载好的软件或观看教程，操作超级简单。",
            u"",
            u"本匣舟作为在线更新程序，需要访问网络，如果有杀毒软件拦截，请选择信任放行才能正确使用本匣舟。",
            u"",
            u"在下载时，你可以随时点击停止。如果出现下载失败等情况，可以重试或关掉程序重开下载，一般就可以了。",
        };
        CWString joined;
        for (const CWString& line : lines) {
            if (!joined.empty() || &line != &lines[0])
                joined += u"\r\n";
            joined += line;
        }
        return joined;
    }();
    return text;
}

int startup_class::StartApplication()
{
    // The system functions the Windows build loads by name are linked directly here.
    if (HandleSelfUpgradeArguments())
        return 1;
    // A later start only asks the running launcher to come forward; when it does not answer (it is
    // stopped or hangs), the start says so and ends with status 1, still without a second window.
    if (const int32_t instance = ActivateRunningInstance(kMainWindowClass); instance != 1) {
        if (instance < 0) {
            std::fputs("澄枫·软件匣舟已在运行，但它没有应答：未能把它的窗口调到前面。\n", stderr);
            SetStartExitStatus(1);
        }
        return 1;
    }
    // Only the instance that holds the lock may clear what an earlier run left half-done.
    RemoveUnfinishedUnpacking();
    AppName = u"澄枫·软件匣舟";
    LoadOemBrandingFile(true, AppName);
    AppHelpText = BuildAppHelpText();
    AppSettings.LoadConfigFile(ProgramDirectoryText() + kSettingsFileName);
    if (mainWindow.CreateFormWindow())
        SetApplicationMainForm(&mainWindow);
    return 1;
}

int startup_class::StartupEntry()
{
    try {
        return StartApplication();
    } catch (const RuntimeException& exception) {
        CWString text = u"俘获到异常,代码值为: " + TextFromInteger(exception.code) + u", 描述为: " + exception.description;
        ShowMessageBox(nullptr, text, u"运行时异常", kMbIconError);
    } catch (...) {
        ShowMessageBox(nullptr, u"程序在运行时抛出了未被管理的异常", u"运行时异常", kMbIconError);
    }
    std::exit(-1);
}

template class Object<startup_class>;
