// The super edit box: its menu's items, their states for the box's state, each command's effect,
// and the right-button path from a real press to the command.
#include "dialogs/super_edit_box.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/window_form.h"

#include "../framework/ui/ui_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {
// A form holding a single box, so every fixture test has a real window to press on and to read
// text, selection and menu state from.
class SuperEditForm : public Object<SuperEditForm, WindowForm> {
public:
    static constexpr char kClassName[] = "SuperEditForm";
    ChengFengChaoJiBianJiKuang1 box;

protected:
    // Places the box at 5,5 with a 200 by 100 size; the fixture's presses at (20,20) of the box's
    // viewport fall well inside that area.
    void CreateChildren() override { AddChildControl(box, 5, 5, 200, 100); }
};

// Records what the pop-up offered and answers with one id (0: nothing chosen).
class MenuChooser {
public:
    // Installs the test hook, so a pop-up calls this lambda instead of showing a real menu. The
    // lambda captures this, and the destructor clears the hook, so copying is deleted: a copy's
    // destructor would clear a hook still pointing at the original.
    explicit MenuChooser(int answer = 0)
    {
        SetPopupMenuChooserForTests([this, answer](const std::vector<PopupMenuItem>& items) {
            offered = items;
            ++shown;
            return answer;
        });
    }
    // Clearing the hook here lets later code, such as the real pop-up case, get the ordinary menu
    // again; tests keep one chooser alive across the presses they check.
    ~MenuChooser() { SetPopupMenuChooserForTests(nullptr); }
    MenuChooser(const MenuChooser&) = delete;
    MenuChooser& operator=(const MenuChooser&) = delete;

    // Maps each non-separator id to its enabled flag so a whole menu state compares against a
    // table in one expectation; separators all carry id 0 and are skipped so they cannot collide.
    std::map<int, bool> EnabledById() const
    {
        std::map<int, bool> enabled;
        for (const PopupMenuItem& item : offered)
            if (!item.separator)
                enabled[item.id] = item.enabled;
        return enabled;
    }

    // Holds only the items from the latest showing, since each call overwrites it; shown counts
    // every showing.
    std::vector<PopupMenuItem> offered;
    int shown = 0;
};

class SuperEditBoxTest : public ::testing::Test {
protected:
    // Each test gets a freshly created window; if creation fails, the test stops before any press.
    void SetUp() override { ASSERT_TRUE(form.CreateFormWindow()); }
    // Destroys the window and then settles, so nothing left over from this test runs against the
    // next test's form.
    void TearDown() override
    {
        form.DestroyControlWindow();
        Settle();
    }

    // Mouse input in a QPlainTextEdit arrives at its viewport, so presses are sent there rather
    // than to the edit itself.
    QWidget* Viewport() { return qobject_cast<QPlainTextEdit*>(form.box.Widget())->viewport(); }
    // Settling after the press lets the press's menu handling finish before the test reads the
    // chooser; the release needs no wait because nothing is checked on it.
    void PressRightButton()
    {
        QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        Settle();
    }
    void ReleaseRightButton() { QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20)); }
    // The selection is applied last, after the text it indexes into; with "hello", the range (1,4)
    // covers "ell".
    void Prepare(CWConstString text, int start, int end, bool readOnly)
    {
        form.box.SetReadOnly(readOnly);
        form.box.SetControlText(text);
        form.box.SetSelection(start, end);
    }
    // Starting at -1 makes an unfilled result show up as (-1,-1) instead of a plausible range.
    std::pair<int, int> Selection() const
    {
        int start = -1, end = -1;
        form.box.GetSelection(start, end);
        return {start, end};
    }

    SuperEditForm form;
};

// The template is a flat list with levels: one level-0 top item with id 9000, then the edit items
// at level 1 with ids 9001 to 9006 in order, and two separators with id 0. Index 5 is the item
// with id 9004.
TEST(SuperEditMenu, TemplateGivesTheEditItemsUnderTheTopItem)
{
    ChaoJiBianJiKuangYouJianCaiChanLei menu;
    const std::vector<PopupMenuItem>& items = menu.Items();
    const struct {
        int level;
        const char16_t* caption;
        int id;
        bool separator;
    } expected[] = {
        {0, u"顶级菜单", 9000, false}, {1, u"撤销(&U)", 9001, false}, {1, u"", 0, true},
        {1, u"剪切(&C)", 9002, false}, {1, u"复制(&O)", 9003, false}, {1, u"粘贴(&P)", 9004, false},
        {1, u"删除(&D)", 9005, false}, {1, u"", 0, true},             {1, u"全选(&A)", 9006, false},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].level, expected[i].level) << i;
        EXPECT_EQ(items[i].caption, expected[i].caption) << i;
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].separator, expected[i].separator) << i;
    }
    // Captions without their access-key mark are the items' names.
    EXPECT_EQ(items[5].name, u"粘贴");
}

// A copy shares the underlying menu, so disabling Copy through menu is seen through copy, while a
// menu made separately keeps its own state. Equality compares that shared menu, and AssignObject
// makes the target share it too.
TEST(SuperEditMenu, CopiesShareTheMenuObjectAndOnlyThoseAreEqual)
{
    ChaoJiBianJiKuangYouJianCaiChanLei menu;
    ChaoJiBianJiKuangYouJianCaiChanLei copy = menu;
    ChaoJiBianJiKuangYouJianCaiChanLei other;
    menu.EnableMenuItem(kEditMenuCopy, false);
    EXPECT_FALSE(copy.IsMenuItemEnabled(kEditMenuCopy));
    EXPECT_TRUE(other.IsMenuItemEnabled(kEditMenuCopy));
    EXPECT_TRUE(copy == menu);
    EXPECT_FALSE(other == menu);
    ChaoJiBianJiKuangYouJianCaiChanLei assigned;
    EXPECT_TRUE(assigned.AssignObject(menu));
    EXPECT_TRUE(assigned.SharesMenuWith(menu));
}

// A copied box shares the source's menu and gets its own RightButtonDown and AnyMessage handlers
// bound; a newly built box never shares.
TEST(SuperEditBoxObject, DefaultFontAndCopiesShareTheMenu)
{
    ChengFengChaoJiBianJiKuang1 box;
    EXPECT_EQ(box.GetControlFont(), u"微软雅黑, 11, 0, 0, 0, 0, 0");
    EXPECT_TRUE(box.IsMultiLine());
    ChengFengChaoJiBianJiKuang1 copy(box);
    EXPECT_TRUE(copy.editMenu.SharesMenuWith(box.editMenu));
    EXPECT_TRUE(copy.RightButtonDown.IsBound());
    EXPECT_TRUE(copy.AnyMessage.IsBound());
    ChengFengChaoJiBianJiKuang1 assigned;
    assigned.CopySuperEditBox(box);
    EXPECT_TRUE(assigned.editMenu.SharesMenuWith(box.editMenu));
    EXPECT_FALSE(ChengFengChaoJiBianJiKuang1().editMenu.SharesMenuWith(box.editMenu));
}

// Equality is identity: a copy, a CopySuperEditBox target and a clone all compare unequal to the
// box in both directions, even though their text matches.
TEST(SuperEditBoxObject, OnlyTheSameBoxIsEqual)
{
    ChengFengChaoJiBianJiKuang1 box;
    box.SetControlText(u"abc");
    const ChengFengChaoJiBianJiKuang1 copy(box);
    ChengFengChaoJiBianJiKuang1 assigned;
    assigned.CopySuperEditBox(box);
    const std::unique_ptr<ObjectBase> clone = box.CloneObject();
    EXPECT_TRUE(box == box);
    for (const ObjectBase* other : std::initializer_list<const ObjectBase*>{&copy, &assigned, clone.get()}) {
        EXPECT_FALSE(box.EqualsObject(*other));
        EXPECT_FALSE(other->EqualsObject(box));
    }
}

// Without a window, the press returns 0 and no pop-up appears, yet item states are still
// recomputed from the box's state.
TEST(SuperEditBoxObject, WithoutAWindowOnlySelectAllIsOfferedAndNothingShows)
{
    MenuChooser chooser;
    ChengFengChaoJiBianJiKuang1 box;
    box.SetControlText(u"abc");
    box.SetSelection(0, 2);
    EXPECT_EQ(box.RightButtonDown.Raise(box, 1, 1, 0), 0);
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_FALSE(box.editMenu.IsMenuItemEnabled(kEditMenuUndo));
    EXPECT_FALSE(box.editMenu.IsMenuItemEnabled(kEditMenuPaste));
    EXPECT_TRUE(box.editMenu.IsMenuItemEnabled(kEditMenuCut)); // the stored selection counts
    EXPECT_TRUE(box.editMenu.IsMenuItemEnabled(kEditMenuSelectAll));
}

// Each row gives a selection, the read-only flag, whether the clipboard holds text, and the
// expected states by id. For row three, (1,4) read-only with a filled clipboard, Cut and Delete
// are off, Copy is on, and Paste stays on. Undo is off in every row because nothing was typed, and
// Select All is always on.
TEST_F(SuperEditBoxTest, ItemsFollowSelectionReadOnlyAndClipboard)
{
    const struct {
        int start, end;
        bool readOnly;
        bool clipboardFilled;
        std::map<int, bool> enabled;
    } cases[] = {
        {2, 2, false, true, {{9001, false}, {9002, false}, {9003, false}, {9004, true}, {9005, false}, {9006, true}}},
        {1, 4, false, true, {{9001, false}, {9002, true}, {9003, true}, {9004, true}, {9005, true}, {9006, true}}},
        {1, 4, true, true, {{9001, false}, {9002, false}, {9003, true}, {9004, true}, {9005, false}, {9006, true}}},
        {1, 4, true, false, {{9001, false}, {9002, false}, {9003, true}, {9004, false}, {9005, false}, {9006, true}}},
        {0, 0, false, false, {{9001, false}, {9002, false}, {9003, false}, {9004, false}, {9005, false}, {9006, true}}},
    };
    for (const auto& c : cases) {
        if (c.clipboardFilled)
            ASSERT_TRUE(SetClipboardText(u"x"));
        else
            QApplication::clipboard()->clear();
        Prepare(u"hello", c.start, c.end, c.readOnly);
        // A chooser is made per row, so its destructor clears the hook at the end of each
        // iteration.
        MenuChooser chooser;
        PressRightButton();
        ASSERT_EQ(chooser.shown, 1);
        EXPECT_EQ(chooser.EnabledById(), c.enabled) << c.start << "-" << c.end << " ro " << c.readOnly << " clip "
                                                     << c.clipboardFilled;
        // Releasing the button lets the next row start from a fresh press.
        ReleaseRightButton();
    }
}

// Qt merges consecutive typing into one undo step, so a single Undo chosen from the menu takes
// "ab" back to empty.
TEST_F(SuperEditBoxTest, UndoIsOfferedAfterAnEditAndTakesItBack)
{
    Prepare(u"", 0, 0, false);
    form.box.SetControlFocus();
    QTest::keyClicks(form.box.Widget(), "ab");
    ASSERT_EQ(form.box.GetControlText(), u"ab");
    MenuChooser chooser(kEditMenuUndo);
    PressRightButton();
    EXPECT_TRUE(chooser.EnabledById().at(kEditMenuUndo));
    EXPECT_EQ(form.box.GetControlText(), u"");
}

// Each row starts from "hello" with "ell" (1,4) selected and "12" on the clipboard. Cut leaves
// "ho" with the caret at 1. Paste gives "h"+"12"+"o" = "h12o" with the caret at 3. Delete removes
// the selection without touching the clipboard. In read-only rows only Copy has an effect.
TEST_F(SuperEditBoxTest, EachCommandActsOnTextSelectionAndClipboard)
{
    const struct {
        int id;
        bool readOnly;
        const char16_t* text;
        const char16_t* clipboard;
        std::pair<int, int> selection;
    } cases[] = {
        {kEditMenuCut, false, u"ho", u"ell", {1, 1}},
        {kEditMenuCopy, false, u"hello", u"ell", {1, 4}},
        {kEditMenuPaste, false, u"h12o", u"12", {3, 3}},
        {kEditMenuDelete, false, u"ho", u"12", {1, 1}},
        {kEditMenuSelectAll, false, u"hello", u"12", {0, 5}},
        // A read-only box keeps its text whatever arrives.
        {kEditMenuCut, true, u"hello", u"12", {1, 4}},
        {kEditMenuPaste, true, u"hello", u"12", {1, 4}},
        {kEditMenuDelete, true, u"hello", u"12", {1, 4}},
        {kEditMenuCopy, true, u"hello", u"ell", {1, 4}},
    };
    for (const auto& c : cases) {
        // The clipboard is refilled every row because Cut and Copy overwrite it.
        ASSERT_TRUE(SetClipboardText(u"12"));
        Prepare(u"hello", 1, 4, c.readOnly);
        MenuChooser chooser(c.id);
        PressRightButton();
        ReleaseRightButton();
        EXPECT_EQ(chooser.shown, 1);
        EXPECT_EQ(form.box.GetControlText(), c.text) << c.id << " ro " << c.readOnly;
        EXPECT_EQ(GetClipboardText(), c.clipboard) << c.id << " ro " << c.readOnly;
        EXPECT_EQ(Selection(), c.selection) << c.id << " ro " << c.readOnly;
    }
}

// One chooser spans both presses, so its count shows that the release adds no showing and the
// second press adds one.
TEST_F(SuperEditBoxTest, MenuOpensOnThePressNotTheRelease)
{
    Prepare(u"hello", 0, 5, false);
    MenuChooser chooser;
    PressRightButton();
    EXPECT_EQ(chooser.shown, 1);
    ReleaseRightButton();
    EXPECT_EQ(chooser.shown, 1);
    // The next press opens it again.
    PressRightButton();
    EXPECT_EQ(chooser.shown, 2);
}

// The hook records whether the menu is attached while it shows. The first press attaches it only
// for the showing. After an explicit attach, the second press leaves it attached.
TEST_F(SuperEditBoxTest, TheMenuBelongsToTheBoxWindowWhileItShows)
{
    // Not the window's own menu: lent for the pop-up only.
    std::vector<bool> attachedWhileShown;
    SetPopupMenuChooserForTests([&](const std::vector<PopupMenuItem>&) {
        attachedWhileShown.push_back(form.box.editMenu.IsAttachedTo(form.box));
        return 0;
    });
    PressRightButton();
    EXPECT_FALSE(form.box.editMenu.IsAttachedTo(form.box));
    // The window's own menu already: it stays attached afterwards.
    form.box.editMenu.AttachMenuToWindow(form.box);
    PressRightButton();
    EXPECT_TRUE(form.box.editMenu.IsAttachedTo(form.box));
    form.box.editMenu.DetachMenuFromWindow();
    SetPopupMenuChooserForTests(nullptr);
    EXPECT_EQ(attachedWhileShown, (std::vector<bool>{true, true}));

    // The real pop-up: its items are the window's actions while it shows, and only then.
    qsizetype actionsWhileShown = -1;
    // The zero-delay timer fires while the real pop-up is open. It records the widget's action
    // count, then closes the pop-up so the press returns.
    QTimer::singleShot(0, [&] {
        actionsWhileShown = form.box.Widget()->actions().size();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    PressRightButton();
    // The level-0 top item does not become an action.
    EXPECT_EQ(actionsWhileShown, 8); // six commands and two separators
    EXPECT_TRUE(form.box.Widget()->actions().isEmpty());
}

// Only kWmCommand with a wParam exactly equal to a command id acts. The top item 9000, the unused
// 9007, Select All with 0x10000 set, and a command id sent under kWmUser all leave "hello" and
// (1,4) unchanged. The plain Select All command then selects (0,5).
TEST_F(SuperEditBoxTest, OtherMessagesAndIdsPassUnchanged)
{
    Prepare(u"hello", 1, 4, false);
    ASSERT_TRUE(SetClipboardText(u"12"));
    const struct {
        uint32_t message;
        intptr_t wParam;
    } cases[] = {{kWmCommand, 9000}, {kWmCommand, 9007}, {kWmCommand, 0x10000 | kEditMenuSelectAll}, {kWmUser, kEditMenuDelete}};
    for (const auto& c : cases) {
        EXPECT_EQ(form.box.SendControlMessage(c.message, c.wParam, 0), 0);
        EXPECT_EQ(form.box.GetControlText(), u"hello") << c.message << " " << c.wParam;
        EXPECT_EQ(Selection(), std::make_pair(1, 4)) << c.message << " " << c.wParam;
    }
    EXPECT_EQ(form.box.SendControlMessage(kWmCommand, kEditMenuSelectAll, 0), 0);
    EXPECT_EQ(Selection(), std::make_pair(0, 5));
}

// Destroying the box drops its window and replaces its menu, so the menu held earlier no longer
// shares with it. Neither event reaches the box afterwards: both return 0, no pop-up shows, and
// the chooser's Delete answer never applies, so the text stays "hello".
TEST_F(SuperEditBoxTest, AfterDestructionNoEventReachesTheBox)
{
    Prepare(u"hello", 1, 4, false);
    ChengFengChaoJiBianJiKuang1& box = form.box;
    const ChaoJiBianJiKuangYouJianCaiChanLei heldMenu = box.editMenu;
    MenuChooser chooser(kEditMenuDelete);
    box.DestroySuperEditBox();
    EXPECT_FALSE(box.HasWindow());
    EXPECT_FALSE(box.editMenu.SharesMenuWith(heldMenu));
    EXPECT_EQ(box.RightButtonDown.Raise(box, 1, 1, 0), 0);
    EXPECT_EQ(box.AnyMessage.Raise(box, kWmCommand, kEditMenuDelete, 0), 0);
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_EQ(box.GetControlText(), u"hello");
}
} // namespace
