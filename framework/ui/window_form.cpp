#include "framework/ui/window_form.h"

#include "framework/ui/application.h"
#include "framework/ui/control_bridge.h"
#include "framework/ui/input_state.h"
#include "framework/ui/qt_input.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
WindowForm* mainForm = nullptr;
bool mainFormGone = false;

Qt::WindowFlags FlagsFor(const WindowForm& form)
{
    if (form.popupWindow)
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    if (!form.titleBar)
        return Qt::Window | Qt::FramelessWindowHint;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form.systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (form.maximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    if (form.IsTopmost())
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}
} // namespace

void InitWindowFramework()
{
    static bool done = false;
    if (done || QApplication::instance() == nullptr)
        return;
    done = true;
    // Forms end the program through the main form, not through Qt's last-window rule (a main
    // window hidden to the tray must keep the loop running).
    QApplication::setQuitOnLastWindowClosed(false);
    InstallKeyStateTracker();
    // Qt's own menus and buttons speak the language of the program's windows.
    (void)InstallToolkitTranslation();
}

void SetApplicationMainForm(WindowForm* form)
{
    mainForm = form;
    mainFormGone = form == nullptr || !form->HasWindow();
}

WindowForm* GetApplicationMainForm() { return mainForm; }

int RunMessageLoop()
{
    if (QApplication::instance() == nullptr || mainFormGone)
        return 0;
    return QApplication::exec();
}

WindowForm::WindowForm() { SetTabStop(false); }

WindowForm::~WindowForm()
{
    if (mainForm == this)
        mainForm = nullptr;
}

QWidget* WindowForm::MakeWidget(QWidget* parent)
{
    auto* widget = new QWidget(parent, FlagsFor(*this));
    if (popupWindow)
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setObjectName(QString::fromStdU16String(windowClassName));
    return widget;
}

bool WindowForm::CreateFormWindow(WindowForm* owner)
{
    InitWindowFramework();
    if (HasWindow())
        return false;
    const int width = GetControlWidth() > 0 ? GetControlWidth() : DefaultWidth();
    const int height = GetControlHeight() > 0 ? GetControlHeight() : DefaultHeight();
    if (!CreateTopLevelWindow(width, height, owner ? owner->Widget() : nullptr) || !HasWindow())
        return false;
    QWidget* widget = Widget();
    if (!resizable)
        widget->setFixedSize(widget->size());
    if (modalRequested)
        widget->setWindowModality(Qt::ApplicationModal);
    if (StoredVisible())
        widget->show();
    return HasWindow();
}

int WindowForm::ShowFormModal(WindowForm* owner)
{
    if (HasWindow())
        return -1;
    formResult = 0;
    modalRequested = true;
    const bool created = CreateFormWindow(owner);
    modalRequested = false;
    if (!created)
        return HasWindow() ? -1 : formResult;
    QEventLoop loop;
    modalLoop = &loop;
    if (HasWindow())
        loop.exec();
    modalLoop = nullptr;
    return formResult;
}

void WindowForm::EndFormModal(int result)
{
    formResult = result;
    DestroyFormWindow();
}

bool WindowForm::CloseForm()
{
    if (!HasWindow())
        return false;
    if (FormCloseQuery.Raise(*this) != 0)
        return false;
    DestroyFormWindow();
    return true;
}

void WindowForm::DestroyFormWindow()
{
    if (!HasWindow())
        return;
    FormDestroyed.Raise(*this);
    DestroyControlWindow();
}

void WindowForm::OnWindowDetached()
{
    shownRaised = false;
    if (modalLoop)
        modalLoop->quit();
    if (mainForm == this) {
        mainFormGone = true;
        if (QCoreApplication::instance())
            QCoreApplication::exit(0);
    }
}

bool WindowForm::FilterWindowEvent(QEvent& event)
{
    switch (event.type()) {
    case QEvent::Close:
        // The form decides and destroys the window itself.
        event.ignore();
        CloseForm();
        return true;
    case QEvent::WindowActivate:
        RaiseFirstShown();
        if (HasWindow())
            FormActivated.Raise(*this);
        return false;
    case QEvent::WindowDeactivate:
        FormDeactivated.Raise(*this);
        return false;
    default:
        return false; // keys reach a form whichever child left them unused
    }
}

void WindowForm::RaiseShownOrHidden(bool shown)
{
    if (!shown || shownRaised)
        return;
    // The first activation normally follows the showing; where the window system activates no
    // window (another program keeps the focus) the form still counts as shown once the event
    // loop has settled.
    QPointer<ControlBridge> bridge = Bridge();
    QTimer::singleShot(0, bridge, [bridge] {
        if (bridge)
            if (auto* form = dynamic_cast<WindowForm*>(bridge->Owner()))
                form->RaiseFirstShown();
    });
}

void WindowForm::RaiseFirstShown()
{
    if (shownRaised || !HasWindow())
        return;
    shownRaised = true;
    FormShown.Raise(*this);
}

void WindowForm::AfterKeyDown(int virtualKey, int /*modifiers*/)
{
    if (escCloses && virtualKey == kVkEscape)
        CloseForm();
}

void WindowForm::SetTopmost(bool onTop)
{
    topmost = onTop;
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    const bool wasVisible = widget->isVisible();
    widget->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        widget->show();
}

int WindowForm::GetWindowShowState() const
{
    QWidget* widget = Widget();
    if (widget == nullptr)
        return 1;
    if (widget->isMinimized())
        return 2;
    return widget->isMaximized() ? 3 : 1;
}

void WindowForm::ShowFormNormal()
{
    if (QWidget* widget = Widget())
        widget->showNormal();
}

void WindowForm::MinimizeForm()
{
    if (QWidget* widget = Widget())
        widget->showMinimized();
}

void WindowForm::BringFormToFront()
{
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    if (widget->isMinimized())
        // Back to the state it had before it was minimised: a maximised window comes back
        // maximised (showNormal would also drop that). Leaving the minimised state maps the
        // window again, which a window manager takes as the request to restore it.
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    else if (!widget->isVisible())
        widget->show();
    widget->raise();
    widget->activateWindow();
}

bool WindowForm::IsFormActive() const
{
    QWidget* widget = Widget();
    return widget != nullptr && widget->isActiveWindow();
}

template class Object<WindowForm, ZuJianBuJuQi>;
