#include "framework/ui/tray_icon.h"

#include "framework/ui/control_bridge.h"
#include "framework/core/qt_text.h"
#include "framework/ui/window_form.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

QSystemTrayIcon* FindTrayIcon(const WindowForm& form)
{
    ControlBridge* bridge = form.Bridge();
    return bridge ? bridge->findChild<QSystemTrayIcon*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CWString TrayTipText(CWConstString tip)
{
    size_t length = std::min(tip.size(), static_cast<size_t>(kTrayTipLength));
    // A high surrogate as the last unit kept would stand alone once its partner is cut off.
    if (length < tip.size() && length > 0 && tip[length - 1] >= 0xD800 && tip[length - 1] <= 0xDBFF
        && tip[length] >= 0xDC00 && tip[length] <= 0xDFFF)
        --length;
    return CWString(tip.substr(0, length));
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
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [weakBridge](QSystemTrayIcon::ActivationReason reason) {
            auto* owner = weakBridge ? dynamic_cast<WindowForm*>(weakBridge->Owner()) : nullptr;
            if (owner == nullptr)
                return;
            const int action = reason == QSystemTrayIcon::Trigger       ? 1
                             : reason == QSystemTrayIcon::DoubleClick   ? 2
                             : reason == QSystemTrayIcon::Context       ? 3
                                                                        : 0;
            if (action != 0)
                owner->TrayIconEvent.Raise(*owner, action);
        });
    }
    tray->setIcon(QIcon(QPixmap::fromImage(*icon.Image())));
    tray->setToolTip(ToQString(TrayTipText(tip)));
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
