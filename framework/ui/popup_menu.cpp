/*
 * Turns a menu template into items and shows the pop-up part as a QMenu. The enabled flags live in
 * the menu object that copies share. Items() parses on first use, and the enable calls and
 * ShowPopupMenu all go through it. A chosen id is returned and sent to the owner as a command
 * message. When a test chooser is set, it replaces the QMenu.
 */
#include "framework/ui/popup_menu.h"

#include "framework/core/qt_text.h"
#include "framework/ui/window_control.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
// When set, every later ShowPopupMenu calls this instead of showing a QMenu, until it is replaced.
std::function<int(const std::vector<PopupMenuItem>&)> testChooser;

// Each newline starts a new field, so empty text gives one empty field and a trailing newline
// gives a final empty one.
std::vector<CWString> SplitMenuFields(CWConstString text)
{
    std::vector<CWString> fields;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(u'\n', start);
        fields.emplace_back(text.substr(start, end == CWConstString::npos ? CWConstString::npos : end - start));
        if (end == CWConstString::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// Surrounding spaces are ignored; text that is no number gives 0.
int ToInt(const CWString& field) { return QString::fromStdU16String(field).trimmed().toInt(); }

// The pop-up's items: those after the first level-0 item, up to the next level-0 item.
std::vector<PopupMenuItem> PopupItems(const std::vector<PopupMenuItem>& all)
{
    std::vector<PopupMenuItem> popup;
    bool inside = false;
    for (const PopupMenuItem& item : all) {
        if (item.level == 0) {
            if (inside)
                break;
            inside = true;
            continue;
        }
        if (inside)
            popup.push_back(item);
    }
    return popup;
}
} // namespace

std::vector<PopupMenuItem> ParseMenuTemplate(CWConstString templateText)
{
    constexpr size_t kItemFields = 11;
    const std::vector<CWString> fields = SplitMenuFields(templateText);
    std::vector<PopupMenuItem> items;
    // Field 0 is the header, so item k starts at field 1 + 11k. With 23 fields, items start at 1
    // and 12, and 23 + 11 > 23 ends the loop; 22 fields give only one item.
    for (size_t i = 1; i + kItemFields <= fields.size(); i += kItemFields) {
        PopupMenuItem item;
        item.level = ToInt(fields[i]);
        item.caption = fields[i + 1];
        item.name = fields[i + 2];
        item.id = ToInt(fields[i + 3]);
        // Field i+8 is the third of the five flags that follow the two empty fields.
        item.separator = ToInt(fields[i + 8]) != 0;
        items.push_back(std::move(item));
    }
    return items;
}

const std::vector<PopupMenuItem>& CaiChanLei::Items() const
{
    // Parsed once per shared menu object, after which a change of templateText is not read again.
    // The const method can fill it because the object sits behind the pointer.
    if (!menu->built) {
        menu->items = ParseMenuTemplate(GetMenuTemplate());
        menu->built = true;
    }
    return menu->items;
}

void CaiChanLei::EnableMenuItem(int id, bool enable)
{
    Items();
    // Every non-separator item with this id changes, and copies see the change too.
    for (PopupMenuItem& item : menu->items)
        if (item.id == id && !item.separator)
            item.enabled = enable;
}

bool CaiChanLei::IsMenuItemEnabled(int id) const
{
    for (const PopupMenuItem& item : Items())
        if (item.id == id && !item.separator)
            return item.enabled;
    return false;
}

int CaiChanLei::ShowPopupMenu(WindowControl& owner, int screenX, int screenY)
{
    // A copy, so the items stay fixed while exec runs its own event loop.
    const std::vector<PopupMenuItem> popup = PopupItems(Items());
    if (popup.empty())
        return 0;
    int chosen = 0;
    if (testChooser) {
        chosen = testChooser(popup);
    } else {
        QMenu qmenu(owner.Widget());
        for (const PopupMenuItem& item : popup) {
            if (item.separator) {
                qmenu.addSeparator();
                continue;
            }
            QAction* action = qmenu.addAction(ToQString(item.caption));
            action->setEnabled(item.enabled);
            action->setData(item.id);
        }
        // The window that has this menu as its own carries the items as its actions while they show.
        const QPointer<QWidget> window = menu->window;
        // The QPointer drops to null if the window is destroyed during exec, so it is not touched
        // afterwards.
        if (window && window == owner.Widget())
            window->addActions(qmenu.actions());
        if (QAction* picked = qmenu.exec(QPoint(screenX, screenY)))
            chosen = picked->data().toInt();
        if (window)
            for (QAction* action : qmenu.actions())
                window->removeAction(action);
    }
    // Id 0 also means nothing was chosen, so an item with id 0 sends no command. The owner may
    // have lost its window during exec.
    if (chosen != 0 && owner.HasWindow())
        owner.SendControlMessage(kWmCommand, chosen, 0);
    return chosen;
}

void CaiChanLei::AttachMenuToWindow(WindowControl& window) { menu->window = window.Widget(); }

void CaiChanLei::DetachMenuFromWindow() { menu->window = nullptr; }

bool CaiChanLei::IsAttachedTo(const WindowControl& window) const
{
    return menu->window && menu->window == window.Widget();
}

void SetPopupMenuChooserForTests(std::function<int(const std::vector<PopupMenuItem>&)> chooser)
{
    testChooser = std::move(chooser);
}

template class Object<CaiChanLei>;
