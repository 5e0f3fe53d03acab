/*
 * Gives a form one tray icon, kept as a direct child of the form's control bridge. FindTrayIcon
 * looks it up there, and SetTrayIcon makes it on first use, then sets its picture and tip each
 * time. RemoveTrayIcon hides it and deletes it later.
 */
#include "framework/tray_icon.h"

#include "framework/control_bridge.h"
#include "framework/qt_text.h"
#include "framework/window_form.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

QSystemTrayIcon* FindTrayIcon(const WindowForm& form)
{
    ControlBridge* bridge = form.Bridge();
    return bridge ? bridge->findChild<QSystemTrayIcon*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool SetTrayIcon(WindowForm& form, const WeiTuDuiXiangLei& icon, CWConstString tip)
{
    ControlBridge* bridge = form.Bridge();
    if (bridge == nullptr || icon.IsEmpty())
        return false;
    QSystemTrayIcon* tray = FindTrayIcon(form);
    if (tray == nullptr) {
        tray = new QSystemTrayIcon(bridge);
        QPointer<ControlBridge> weakBridge = bridge;
        // The handler holds the bridge through a guarded pointer and looks up the owning form on
        // each click, so a destroyed bridge or a bridge with no form raises nothing.
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [weakBridge](QSystemTrayIcon::ActivationReason reason) {
            auto* owner = weakBridge ? dynamic_cast<WindowForm*>(weakBridge->Owner()) : nullptr;
            if (owner == nullptr)
                return;
            // Trigger is 1, DoubleClick 2 and Context 3; any other reason maps to 0 and raises no
            // event.
            const int action = reason == QSystemTrayIcon::Trigger       ? 1
                             : reason == QSystemTrayIcon::DoubleClick   ? 2
                             : reason == QSystemTrayIcon::Context       ? 3
                                                                        : 0;
            if (action != 0)
                owner->TrayIconEvent.Raise(*owner, action);
        });
    }
    tray->setIcon(QIcon(QPixmap::fromImage(*icon.Image())));
    // The tip is cut to its first kTrayTipLength characters.
    tray->setToolTip(ToQString(CWConstString(tip).substr(0, kTrayTipLength)));
    tray->show();
    return true;
}

void RemoveTrayIcon(WindowForm& form)
{
    if (QSystemTrayIcon* tray = FindTrayIcon(form)) {
        tray->hide();
        tray->deleteLater();
    }
}
