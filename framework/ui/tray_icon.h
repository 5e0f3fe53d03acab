#pragma once
// The notification-area icon of a form. Activations raise the form's TrayIconEvent:
// 1 left click, 2 double click, 3 right click or context-menu key, also while a modal box or
// form is open. The icon goes with the form's window. Main thread only.

#include "framework/core/rectangle.h"
#include "framework/core/text.h"
#include "framework/ui/bitmap.h"

class WindowForm;
class QSystemTrayIcon;

inline constexpr int kTrayTipLength = 126;

// The tip as the icon shows it: at most 126 UTF-16 units, cut before a character that would not
// fit whole (a surrogate pair is never split).
CWString TrayTipText(CWConstString tip);
// Shows or updates the icon with its TrayTipText. False without a window or icon.
bool SetTrayIcon(WindowForm& form, const WeiTuDuiXiangLei& icon, CWConstString tip);
void RemoveTrayIcon(WindowForm& form);
// Shows the form's hidden window with its client area's top-left at clientTopLeft (screen pixels,
// as GetClientScreenRect gives them). The place goes to the window system with the window, as one
// the window manager keeps to: a window mapped again is otherwise placed anew wherever the window
// manager likes (the tray's hide and show), and a move after the showing is left out by Qt while
// it still takes the window to be at its old place.
void ShowFormAt(WindowForm& form, PointI clientTopLeft);
// framework/ and tests: the tray object of the form, or nullptr.
QSystemTrayIcon* FindTrayIcon(const WindowForm& form);
// Tests: the object name of the window Qt shows the icon in on X11; once an icon was set, a
// window of that name stays open to clicks while a modal box or form is open.
inline constexpr char kQtTrayWindowName[] = "QSystemTrayIconSys";
