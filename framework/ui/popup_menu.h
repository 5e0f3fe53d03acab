#pragma once
// CaiChanLei: a menu built from a template text, shown as a pop-up at a screen point. The
// template: a header field "1", then per item eleven fields separated by "\n": level, caption,
// name, command id, two empty fields and five flags, the third flag marking a separator. The
// items under the first top-level item (level 0) form the pop-up. Copies share the menu object.
// Choosing an item raises AnyMessage(WM_COMMAND, id, 0) on the owner control. Main thread only.

#include "framework/core/object_base.h"
#include "framework/core/text.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class WindowControl;

struct PopupMenuItem {
    int level = 0;
    CWString caption;
    CWString name;
    int id = 0;
    bool separator = false;
    bool enabled = true;
};

// Parses a template; items that lack fields at the end are dropped.
std::vector<PopupMenuItem> ParseMenuTemplate(CWConstString templateText);

class CaiChanLei : public Object<CaiChanLei> {
public:
    static constexpr char kClassName[] = "CaiChanLei";

    // The template slot: derived menus give their own text.
    virtual CWString GetMenuTemplate() const { return templateText; }
    CWString templateText;

    // Builds the items from the template on first use.
    const std::vector<PopupMenuItem>& Items() const;
    void EnableMenuItem(int id, bool enable);
    bool IsMenuItemEnabled(int id) const;
    // Shows the pop-up at a screen point; the chosen item's id (also sent to owner as
    // WM_COMMAND), 0 when nothing was chosen.
    int ShowPopupMenu(WindowControl& owner, int screenX, int screenY);
    bool SharesMenuWith(const CaiChanLei& other) const { return menu == other.menu; }

    // The window whose own menu this is: while attached, each pop-up's items are the window's
    // actions too (Qt's form of a window menu), so they belong to that window while it shows.
    // One window at a time; attaching to another detaches from the first.
    void AttachMenuToWindow(WindowControl& window);
    void DetachMenuFromWindow();
    bool IsAttachedTo(const WindowControl& window) const;

    static constexpr auto Fields() { return std::tuple{CF_FIELD(CaiChanLei, templateText)}; }

private:
    struct MenuObject {
        bool built = false;
        std::vector<PopupMenuItem> items;
        QPointer<QWidget> window;
    };
    std::shared_ptr<MenuObject> menu = std::make_shared<MenuObject>();
};
extern template class Object<CaiChanLei>;

// Test seam: chooses in place of the user from the pop-up's items (enabled flags set); returns
// the id chosen or 0.
void SetPopupMenuChooserForTests(std::function<int(const std::vector<PopupMenuItem>&)> chooser);
