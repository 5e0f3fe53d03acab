#pragma once
// ChengFengChaoJiBianJiKuang1: the multi-line plain-text box with a default font and an edit menu
// on the right mouse button (undo, cut, copy, paste, delete, select all). The menu opens on the
// press of the button, 3 pixels right of and below the cursor; its items are enabled for the
// box's state at that moment. Chosen commands arrive as WM_COMMAND on the box's own AnyMessage
// and then go on to the box's normal handling. Main thread only.

#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/popup_menu.h"
#include "framework/core/rectangle.h"

#include <cstdint>

// Command ids of the edit menu.
inline constexpr int kEditMenuTop = 9000;
inline constexpr int kEditMenuUndo = 9001;
inline constexpr int kEditMenuCut = 9002;
inline constexpr int kEditMenuCopy = 9003;
inline constexpr int kEditMenuPaste = 9004;
inline constexpr int kEditMenuDelete = 9005;
inline constexpr int kEditMenuSelectAll = 9006;

// The edit menu: its template text is fixed; copies share one menu object.
class ChaoJiBianJiKuangYouJianCaiChanLei : public Object<ChaoJiBianJiKuangYouJianCaiChanLei, CaiChanLei> {
public:
    static constexpr char kClassName[] = "ChaoJiBianJiKuangYouJianCaiChanLei";

    static CWString GetEditMenuTemplate();
    CWString GetMenuTemplate() const override { return GetEditMenuTemplate(); }

    static constexpr auto Fields() { return std::tuple{}; }

protected:
    // Two menus are equal only when they share the menu object (their item states with it), and
    // assigning one makes both share it.
    bool FieldsEqual(const ObjectBase& other) const override;
    void CopyFieldsFrom(const ObjectBase& other) override;
};
extern template class Object<ChaoJiBianJiKuangYouJianCaiChanLei, CaiChanLei>;

class ChengFengChaoJiBianJiKuang1 : public Object<ChengFengChaoJiBianJiKuang1, ChaoJiBianJiKuang> {
public:
    static constexpr char kClassName[] = "ChengFengChaoJiBianJiKuang1";

    ChengFengChaoJiBianJiKuang1() { InitSuperEditBox(); }
    // A copy shares the window and the menu object and has its own event bindings.
    ChengFengChaoJiBianJiKuang1(const ChengFengChaoJiBianJiKuang1& other);
    // Keeps this box's own event bindings.
    ChengFengChaoJiBianJiKuang1& operator=(const ChengFengChaoJiBianJiKuang1& other) = default;
    ~ChengFengChaoJiBianJiKuang1() override { receiver.Detach(); }

    void CopySuperEditBox(const ChengFengChaoJiBianJiKuang1& other) { *this = other; }
    // The box receives no event from here on; its window is destroyed.
    void DestroySuperEditBox();

    // Right-button press: enables the items for the current state and shows the menu; 0.
    int ShowSuperEditMenu(WindowControl& sender, int x, int y, int modifiers);
    // Carries out the menu commands; 0, so every message goes on to the normal handling.
    int OnSuperEditMessage(WindowControl& sender, uint32_t message, intptr_t wParam, intptr_t lParam);

    // Where the menu opens for a cursor at this screen point.
    static PointI EditMenuPoint(PointI cursor) { return {cursor.x + 3, cursor.y + 3}; }

    ChaoJiBianJiKuangYouJianCaiChanLei editMenu;

    static constexpr auto Fields() { return std::tuple{CF_FIELD(ChengFengChaoJiBianJiKuang1, editMenu)}; }

protected:
    // A copy shares the window and the menu with its original, yet two boxes are equal only when
    // they are the same object.
    bool FieldsEqual(const ObjectBase& other) const override { return this == &other; }

private:
    void InitSuperEditBox();
    void UpdateEditMenuItems();
    int SelectionLength() const;

    EventReceiverRef receiver;
};
extern template class Object<ChengFengChaoJiBianJiKuang1, ChaoJiBianJiKuang>;
