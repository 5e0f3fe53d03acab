#include "framework/ui/tray_icon.h"

#include "framework/core/qt_text.h"
#include "framework/ui/control_bridge.h"
#include "framework/ui/notice_window.h"
#include "framework/ui/window_form.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// Qt's tray icon on X11 (the XEmbed one) is a top-level window of its own, and an
// application-modal box or form blocks clicks on it as on every other window of the program.
// Qt never blocks a window transient for the modal window: whenever a modal window blocks the
// icon's window, the icon's window is made transient for it (Qt writes no window property for
// that while the icon is shown), so that hide, show and exit work over any box.
class TrayIconUnblocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        NoteMainThreadQueueTaken(); // the event may be a worker's posted wake-up
        if (event->type() == QEvent::WindowBlocked && watched->isWidgetType()
            && watched->objectName() == QLatin1String(kQtTrayWindowName))
            KeepUnblocked(static_cast<QWidget*>(watched)->windowHandle());
        return false;
    }

private:
    static void KeepUnblocked(QWindow* trayWindow)
    {
        QWindow* modal = QGuiApplication::modalWindow();
        // A modal window transient for the icon's window would make a loop of transient parents.
        if (trayWindow == nullptr || modal == nullptr || modal == trayWindow
            || trayWindow->isAncestorOf(modal, QWindow::IncludeTransients))
            return;
        trayWindow->setTransientParent(modal);
    }
};
} // namespace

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
        static QPointer<TrayIconUnblocker> unblocker;
        if (unblocker.isNull())
            qApp->installEventFilter(unblocker = new TrayIconUnblocker(qApp));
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

void ShowFormAt(WindowForm& form, PointI clientTopLeft)
{
    QWidget* widget = form.Widget();
    if (widget != nullptr && widget->isHidden()) {
        // The widget's own record first: showing sets the window to it when they differ.
        widget->setGeometry(QRect(QPoint(clientTopLeft.x, clientTopLeft.y), widget->size()));
        if (QWindow* window = widget->windowHandle())
            window->setPosition(clientTopLeft.x, clientTopLeft.y);
    }
    form.SetControlVisible(true);
}
