#pragma once
// Fixtures of the application's tests: a throw-away program folder that stands in for the
// launcher's directory (settings, catalogue and program folders beside it), a main window
// created hidden in it, catalogue texts, and installed programs written by the PE writer.

#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "dialogs/input_box.h"
#include "framework/system/files.h"
#include "commandset/window_commands.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/message_box.h"
#include "tests/support/pe_writer.h"
#include "tests/support/scale_guard.h"
#include "tests/support/stand_in_tools.h"
#include "tests/support/temp_folder.h"

#include "../framework/ui/ui_wait.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Points the desktop folder of the shell at a folder of the test (through user-dirs.dirs).
class DesktopGuard {
public:
    explicit DesktopGuard(const TempFolder& folder)
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        saved = hadOld ? old : "";
        const std::string desktop = folder.NativeJoin("Desktop");
        EXPECT_TRUE(CreateDirectoryTree(folder.Join(u"Desktop")));
        EXPECT_TRUE(WriteWholeFile(folder.Join(u"config/user-dirs.dirs"), ByteBuffer("XDG_DESKTOP_DIR=\"" + desktop + "\"\n")));
        ::setenv("XDG_CONFIG_HOME", folder.NativeJoin("config").c_str(), 1);
    }
    ~DesktopGuard()
    {
        if (hadOld)
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    bool hadOld = false;
    std::string saved;
};

// Closes the explanation (the input box) if it is still open after a long bound, so that a test
// whose end should have closed it fails instead of hanging; closedIt tells whether it had to.
class ExplanationWatchdog {
public:
    explicit ExplanationWatchdog(int boundMs = 60000)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            closedIt = AppInputBox.HasWindow();
            AppInputBox.DestroyInputBoxWindow();
        });
        timer.start(boundMs);
    }
    bool closedIt = false;

private:
    QTimer timer;
};

struct CatalogueProgram {
    // Copies from references: GCC 12 takes a text moved out of a by-value parameter for one that
    // may be read uninitialised (-Wmaybe-uninitialized) where the caller built it in place.
    CatalogueProgram(const CWString& name, const CWString& latestVersion = u"1.0.0.0", int type = 0,
                     const CWString& x64Address = {}, const CWString& tags = {})
        : name(name), latestVersion(latestVersion), type(type), x64Address(x64Address), tags(tags)
    {
    }
    CWString name; // without "澄枫·"
    CWString latestVersion;
    int type;
    CWString x64Address;
    CWString tags;
};

// A catalogue text: the launcher's section, then one section per program.
inline CWString CatalogueText(const std::vector<CatalogueProgram>& programs, CWConstString launcherExtra = u"")
{
    CWString text = u"[匣舟]\r\n最新版本=0.0.0.1\r\n升级线程数=2\r\n标签=工具,办公\r\n" + CWString(launcherExtra);
    for (const CatalogueProgram& program : programs) {
        text += u"[澄枫·" + program.name + u"]\r\n软件类型=" + TextFromInteger(program.type)
              + u"\r\n下载地址=http://127.0.0.1:9/soft/" + program.name + u".rar\r\n最新版本=" + program.latestVersion
              + u"\r\n软件主页=http://example.com/" + program.name + u"\r\n标签=" + program.tags + u"\r\n";
        if (!program.x64Address.empty())
            text += u"X64下载地址=" + program.x64Address + u"\r\n";
    }
    return text;
}

// A Windows program file with a version resource and a one-image icon group of one colour.
inline PeImageSpec ProgramImage(CWConstString version, ColorRef iconColour = 0x3366CC)
{
    PeImageSpec spec;
    spec.version = SimpleVersionSpec({{u"FileVersion", CWString(version)}});
    const ByteBuffer png = WeiTuDuiXiangLei::Filled(32, 32, iconColour).ToPngBytes();
    spec.iconFile = WriteIcoFile({IcoImageSpec{32, 32, 32, png}});
    return spec;
}

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildStartupGlobals();
        SetProgramDirectoryForTests(folder.Path());
        AppSettings.LoadConfigFile(SettingsPath());
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return boxAnswer;
        });
        ASSERT_TRUE(CreateHiddenWindow());
    }
    void TearDown() override
    {
        window->DestroyFormWindow();
        window.reset();
        Settle();
        MainWindowPointer = nullptr;
        SavedMainWindowTitle.clear();
        AppSettings.LoadConfigFile(u"");
        SetMessageBoxHandlerForTests({});
        SetProgramDirectoryForTests(u"");
    }

    // A new main window in place of the one there is, created without the first showing and its
    // start-up work.
    bool CreateHiddenWindow()
    {
        if (window)
            window->DestroyFormWindow();
        window = std::make_unique<ZhuChuangKouLei>();
        window->SetControlVisible(false);
        return window->CreateFormWindow();
    }
    CWString SettingsPath() const { return folder.Join(u"软件配置.ini"); }
    // The local catalogue copy and a fetch a day ago: the first showing reads no network.
    void PrepareLocalCatalogue(const CWString& text)
    {
        ByteBuffer bytes = SystemCodePageBytesFromText(text);
        bytes.push_back(0);
        ASSERT_TRUE(WriteWholeFile(folder.Join(u"box.txt"), bytes));
        AppSettings.currentSection = u"主界面";
        SetConfigText(u"上次读取配置时间", DoubleToText(CurrentDate() - 1));
    }
    // A new main window, created (at this outer size when given) and shown: catalogue, table,
    // tray, shortcut. True once its table is ready.
    bool ShowFreshWindow(int width = 0, int height = 0)
    {
        window->DestroyFormWindow();
        window = std::make_unique<ZhuChuangKouLei>();
        if (width > 0 && height > 0)
            window->MoveControl(kKeepPosition, kKeepPosition, width, height);
        if (!window->CreateFormWindow())
            return false;
        return WaitUntil([&] { return window->tableReady == 1 || !window->HasWindow(); }) && window->HasWindow();
    }
    // Installs program name (folder name; "64" for the 64-bit variant) with the exe named exeName.
    CWString Install(CWConstString folderName, CWConstString exeName, CWConstString version, ColorRef colour = 0x3366CC)
    {
        const CWString path = folder.Join(CWString(folderName) + u"/" + CWString(exeName) + u".exe");
        EXPECT_TRUE(WritePeImageFile(path, ProgramImage(version, colour)));
        return path;
    }
    void LoadCatalogue(const CWString& text)
    {
        window->Catalogue.LoadConfigFile(u"");
        window->Catalogue.ParseConfigText(text);
    }
    // Moves the cursor to the middle of zone of row (the zone edges of the last painted row).
    void Hover(int row, int zone)
    {
        const auto [x, y] = ZonePoint(row, zone);
        window->OnListMouseMove(window->ListSurface, x, y);
    }
    // Hover, then the left button pressed and released there.
    void Click(int row, int zone)
    {
        Hover(row, zone);
        window->OnListMouseDown(window->ListSurface);
        const auto [x, y] = ZonePoint(row, zone);
        window->OnListClick(window->ListSurface, x, y);
    }
    // The middle of zone of row on the list surface (the zone edges of the last painted row).
    std::pair<int, int> ZonePoint(int row, int zone) const
    {
        const int x = zone < 0 ? 1 : (window->zoneLeft[zone] + window->zoneRight[zone]) / 2;
        return {x, row * window->RowPitch() + window->RowPitch() / 2};
    }
    const RuanJianXinXi* Record(CWConstString name, bool x64 = false) const
    {
        for (const RuanJianXinXi& record : window->programTable)
            if (record.name == name && (record.isX64 == 1) == x64)
                return &record;
        return nullptr;
    }

    // Whatever a test clicks, no program of the machine runs (wine, a browser).
    StandInTools standInTools;
    TempProgramFolder folder;
    std::unique_ptr<ZhuChuangKouLei> window;
    std::vector<CWString> boxes;
    int boxAnswer = kIdOk;
};
