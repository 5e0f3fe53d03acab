// Menus built from the template text, item states and the command they send.
#include "framework/core/event_receiver.h"
#include "framework/ui/popup_menu.h"
#include "framework/ui/window_form.h"

#include <gtest/gtest.h>

namespace {
// The fields are separated by newlines. The parse test expects five items: ids 9000 and 9001, a
// separator, then 9002 and 9006, with 9000 at level 0.
const char16_t kEditMenu[] =
    u"1\n0\n顶级菜单\n顶级菜单\n9000\n\n\n0\n0\n0\n0\n0\n1\n撤销(&U)\n撤销\n9001\n\n\n0\n0\n0\n0\n0\n1\n\n\n0\n\n\n0\n0\n1\n0\n0\n1\n"
    u"剪切(&C)\n剪切\n9002\n\n\n0\n0\n0\n0\n0\n1\n全选(&A)\n全选\n9006\n\n\n0\n0\n0\n0\n0";

TEST(PopupMenuTest, TemplateGivesLevelsCaptionsIdsAndSeparators)
{
    const std::vector<PopupMenuItem> items = ParseMenuTemplate(kEditMenu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].level, 0);
    EXPECT_EQ(items[0].id, 9000);
    EXPECT_EQ(items[1].caption, u"撤销(&U)");
    EXPECT_EQ(items[1].id, 9001);
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[4].id, 9006);
}

TEST(PopupMenuTest, ChosenItemReachesTheOwnerAsACommandAndCopiesShareTheMenu)
{
    CaiChanLei menu;
    menu.templateText = kEditMenu;
    CaiChanLei copy = menu;
    // Disabling an item through the original shows in the copy, because both refer to one menu.
    menu.EnableMenuItem(9002, false);
    EXPECT_FALSE(copy.IsMenuItemEnabled(9002));
    EXPECT_TRUE(copy.SharesMenuWith(menu));

    WindowForm owner;
    ASSERT_TRUE(owner.CreateFormWindow());
    std::vector<intptr_t> commands;
    // Collects the wParam of each kWmCommand the owner receives, which carries the chosen id.
    BindHandler(owner.AnyMessage, [&](WindowControl&, uint32_t message, intptr_t wParam, intptr_t) {
        if (message == kWmCommand)
            commands.push_back(wParam);
    });
    std::vector<PopupMenuItem> offered;
    // The test chooser records the offered items and picks 9006 without waiting for a user. It is
    // reset to nullptr straight after, so later code gets the usual chooser back.
    SetPopupMenuChooserForTests([&](const std::vector<PopupMenuItem>& items) {
        offered = items;
        return 9006;
    });
    EXPECT_EQ(menu.ShowPopupMenu(owner, 10, 10), 9006);
    SetPopupMenuChooserForTests(nullptr);
    ASSERT_EQ(offered.size(), 4u); // the items under the top item
    // Under the top item the order is 9001, the separator, 9002 and 9006, so index 2 is the item
    // disabled above.
    EXPECT_FALSE(offered[2].enabled);
    // Choosing sends exactly one command to the owner, carrying 9006.
    EXPECT_EQ(commands, (std::vector<intptr_t>{9006}));
}
} // namespace
