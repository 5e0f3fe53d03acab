#pragma once
// A form holding one brand banner, as the main window holds it, for the banner's tests; with a
// search box inside the banner that limits the logo's slide when asked for.

#include "app/brand_banner.h"
#include "app/brand_file.h"
#include "app/startup_globals.h"
#include "framework/ui/dpi.h"
#include "framework/ui/message_box.h"
#include "framework/system/shell.h"
#include "framework/ui/window_form.h"
#include "tests/components/button_test_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline constexpr char16_t kHostTitle[] = u"澄枫·软件匣舟 v[版本名称]";

class BannerHostForm : public Object<BannerHostForm, WindowForm> {
public:
    static constexpr char kClassName[] = "BannerHostForm";

    BannerHostForm() { SetControlText(kHostTitle); }
    int DefaultWidth() const override { return DesignToPixels(1120); }
    int DefaultHeight() const override { return DesignToPixels(120); }

    ChengFengPinPaiHengFuLei1 banner;
    label1 searchBox;
    bool withSearchBox = false;
    int searchBoxLeft = 820; // design pixels in the banner

protected:
    void CreateChildren() override
    {
        if (withSearchBox)
            BindHandler(banner.BannerCreated,
                        [this](ChengFengPinPaiHengFuLei1& sender) { sender.slideLimitControl = WeakControlRef(searchBox); });
        AddChildControl(banner, 0, 0, 0, 0);
        if (withSearchBox) {
            searchBox.SetBackgroundColour(0xE0E0E0);
            searchBox.SetControlText(u"搜索");
            AddChildControl(searchBox, searchBoxLeft, 30, 200, 30, &banner);
        }
    }
};

// Creates and shows the form; true once the banner's buttons paint.
inline bool ShowBannerForm(BannerHostForm& form)
{
    return form.CreateFormWindow()
           && WaitUntil([&] { return form.banner.explanationButton.shown != 0 && form.banner.contactButton.shown != 0; });
}

// Brand values, help text, the shell and message boxes as a test wants them; all put back after.
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildStartupGlobals();
        ClearBrandValues();
        logoMovingLeft = false;
        AppHelpText = u"澄枫软件(www.chengfengsoft.example)出品的旗下系列软件快速下载、升级和打开工具。";
        SetShellHandlerForTests([this](const ShellRequest& request) {
            opened.push_back(request.target);
            return true;
        });
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return kIdOk;
        });
    }
    void TearDown() override
    {
        SetShellHandlerForTests(nullptr);
        SetMessageBoxHandlerForTests(nullptr);
        ClearBrandValues();
        AppHelpText.clear();
        logoMovingLeft = false;
        Settle();
    }

    std::vector<CWString> opened;
    std::vector<MessageBoxRequest> boxes;
};
