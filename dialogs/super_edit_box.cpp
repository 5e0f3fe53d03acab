/*
 * Gives the super edit box a font and a right-click menu with undo, cut, copy, paste, delete and
 * select all, built from a text template. InitSuperEditBox binds right-button-down to
 * ShowSuperEditMenu and every message to OnSuperEditMessage. Just before the menu pops up, its
 * items are enabled from the selection, the read-only state and the clipboard. A chosen item then
 * arrives as a command message whose wParam selects the action. DestroySuperEditBox detaches the
 * receiver before it resets the menu and destroys the window.
 */
#include "dialogs/super_edit_box.h"

#include "framework/ui/input_state.h"

#include <algorithm>

namespace {
constexpr char16_t kEditMenuTemplate[] =
    u"1\n0\n顶级菜单\n顶级菜单\n9000\n\n\n0\n0\n0\n0\n0\n1\n撤销(&U)\n撤销\n9001\n\n\n0\n0\n0\n0\n0\n1\n\n\n0\n\n\n0\n0\n1\n0\n0\n1\n"
    u"剪切(&C)\n剪切\n9002\n\n\n0\n0\n0\n0\n0\n1\n复制(&O)\n复制\n9003\n\n\n0\n0\n0\n0\n0\n1\n粘贴(&P)\n粘贴\n9004\n\n\n0\n0\n0\n0\n0\n1\n"
    u"删除(&D)\n删除\n9005\n\n\n0\n0\n0\n0\n0\n1\n\n\n0\n\n\n0\n0\n1\n0\n0\n1\n全选(&A)\n全选\n9006\n\n\n0\n0\n0\n0\n0";

constexpr char16_t kSuperEditFont[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";
} // namespace

CWString ChaoJiBianJiKuangYouJianCaiChanLei::GetEditMenuTemplate() { return kEditMenuTemplate; }

bool ChaoJiBianJiKuangYouJianCaiChanLei::FieldsEqual(const ObjectBase& other) const
{
    // Besides the base fields, both boxes must pass SharesMenuWith for them to count as equal.
    return Object::FieldsEqual(other) && SharesMenuWith(static_cast<const ChaoJiBianJiKuangYouJianCaiChanLei&>(other));
}

void ChaoJiBianJiKuangYouJianCaiChanLei::CopyFieldsFrom(const ObjectBase& other)
{
    Object::CopyFieldsFrom(other);
    // The CaiChanLei base part is assigned from other as well, not only the listed fields.
    CaiChanLei::operator=(static_cast<const CaiChanLei&>(other));
}

ChengFengChaoJiBianJiKuang1::ChengFengChaoJiBianJiKuang1(const ChengFengChaoJiBianJiKuang1& other)
    : Object(other), editMenu(other.editMenu)
{
    // The handlers are bound anew because their lambdas capture this, which must be the new box
    // and not other.
    InitSuperEditBox();
}

void ChengFengChaoJiBianJiKuang1::InitSuperEditBox()
{
    SetControlFont(kSuperEditFont);
    BindThrough(RightButtonDown, receiver,
                [this](WindowControl& sender, int x, int y, int modifiers) { return ShowSuperEditMenu(sender, x, y, modifiers); });
    BindThrough(AnyMessage, receiver, [this](WindowControl& sender, uint32_t message, intptr_t wParam, intptr_t lParam) {
        return OnSuperEditMessage(sender, message, wParam, lParam);
    });
}

void ChengFengChaoJiBianJiKuang1::DestroySuperEditBox()
{
    // Detaching first stops the handlers, which capture this, from receiving messages while the
    // menu is reset and the window destroyed.
    receiver.Detach();
    editMenu = ChaoJiBianJiKuangYouJianCaiChanLei();
    DestroyControlWindow();
}

int ChengFengChaoJiBianJiKuang1::SelectionLength() const
{
    int start = 0, end = 0;
    GetSelection(start, end);
    // The result is clamped at zero, so a reversed pair such as start 5, end 3 gives 0 rather than
    // -2.
    return std::max(0, end - start);
}

void ChengFengChaoJiBianJiKuang1::UpdateEditMenuItems()
{
    const bool selected = SelectionLength() != 0;
    const bool window = HasWindow();
    // Undo also needs a window, cut and delete need a selection in a writable box, copy needs only
    // a selection, and select all is always on.
    editMenu.EnableMenuItem(kEditMenuUndo, window && CanUndo());
    editMenu.EnableMenuItem(kEditMenuCut, selected && !IsReadOnly());
    editMenu.EnableMenuItem(kEditMenuCopy, selected);
    // Pasting into a read-only box does nothing, but the item follows the clipboard only.
    editMenu.EnableMenuItem(kEditMenuPaste, window && CanPaste());
    editMenu.EnableMenuItem(kEditMenuDelete, selected && !IsReadOnly());
    editMenu.EnableMenuItem(kEditMenuSelectAll, true);
}

int ChengFengChaoJiBianJiKuang1::ShowSuperEditMenu(WindowControl&, int, int, int)
{
    UpdateEditMenuItems();
    SetControlFocus();
    if (!HasWindow())
        return 0;
    const PointI at = EditMenuPoint(GetCursorScreenPosition());
    // A box whose window has not got this menu as its own lends it for the time of the pop-up.
    // The copy shares the menu object and outlives a box destroyed while the pop-up shows.
    ChaoJiBianJiKuangYouJianCaiChanLei menu = editMenu;
    const bool lent = !menu.IsAttachedTo(*this);
    if (lent)
        menu.AttachMenuToWindow(*this);
    menu.ShowPopupMenu(*this, at.x, at.y);
    if (lent)
        menu.DetachMenuFromWindow();
    return 0;
}

int ChengFengChaoJiBianJiKuang1::OnSuperEditMessage(WindowControl&, uint32_t message, intptr_t wParam, intptr_t)
{
    // Any other message, or any message after the window is gone, returns 0. A wParam matching no
    // item id is ignored.
    if (message != kWmCommand || !HasWindow())
        return 0;
    switch (wParam) {
    case kEditMenuUndo:
        Undo();
        break;
    case kEditMenuCut:
        Cut();
        break;
    case kEditMenuCopy:
        Copy();
        break;
    case kEditMenuPaste:
        Paste();
        break;
    case kEditMenuDelete:
        ClearSelection();
        break;
    case kEditMenuSelectAll:
        SelectAllText();
        break;
    default:
        break;
    }
    return 0;
}

// These are the explicit instantiations of the Object template for both classes defined in this
// file.
template class Object<ChaoJiBianJiKuangYouJianCaiChanLei, CaiChanLei>;
template class Object<ChengFengChaoJiBianJiKuang1, ChaoJiBianJiKuang>;
