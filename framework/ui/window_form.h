#pragma once
// WindowForm: a top-level form. Its class gives the default size and the two container slots
// (create children, bind events); creating the window runs both and raises FormCreated. The
// first activation raises FormShown and every activation FormActivated (so FormShown is followed
// by FormActivated), deactivation FormDeactivated. Closing through the close box, Alt+F4, Esc
// (when EscCloses) or CloseForm asks FormCloseQuery: nonzero refuses. FormDestroyed is raised
// while the window is being destroyed, its controls still in place.
//
// The application's main form (SetApplicationMainForm): destroying its window ends the message
// loop. Main thread only.

#include "framework/ui/container.h"

#include <memory>

class QEventLoop;

class WindowForm : public Object<WindowForm, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "WindowForm";

    WindowForm();
    ~WindowForm() override;

    // ---- Settings (applied at creation; the title is the control text)
    CWString windowClassName;
    bool resizable = true;
    bool systemMenu = true;
    bool minimizeBox = true;
    bool maximizeBox = true;
    bool escCloses = true;
    // false: no title bar and no frame (border style 0).
    bool titleBar = true;
    // A pop-up beside another window (drop-down lists): no frame, no taskbar entry; it takes
    // neither activation nor the keyboard focus, so the window under it stays active.
    bool popupWindow = false;
    void SetTopmost(bool onTop);
    bool IsTopmost() const { return topmost; }

    // ---- Life
    // Creates the window without blocking, at the default place and size (the stored size when
    // one was set); true when it exists afterwards. owner: the form stays above it.
    bool CreateFormWindow(WindowForm* owner = nullptr);
    // Shows the form modally and returns its result (EndFormModal), -1 when it could not be shown.
    int ShowFormModal(WindowForm* owner = nullptr);
    void EndFormModal(int result);
    int GetFormResult() const { return formResult; }
    // Asks to close as the close box does; true when the window was destroyed.
    bool CloseForm();
    // Destroys the window without asking.
    void DestroyFormWindow();

    // ---- Window state
    // 1 normal, 2 minimised, 3 maximised (Windows show numbers).
    int GetWindowShowState() const;
    void ShowFormNormal();
    void MinimizeForm();
    // Restores it when minimised, to the state it had before (maximised stays maximised), shows it
    // when hidden, puts it above other windows and activates it.
    void BringFormToFront();
    bool IsFormActive() const;
    bool WasShown() const { return shownRaised; }

    EventBinding<WindowForm&> FormCreated;
    EventBinding<WindowForm&, int, int> FormResized; // client width, height
    EventBinding<WindowForm&> FormCloseQuery;         // nonzero refuses
    EventBinding<WindowForm&> FormShown;
    EventBinding<WindowForm&> FormActivated;
    EventBinding<WindowForm&> FormDeactivated;
    EventBinding<WindowForm&> FormDestroyed;
    // 1 left button released, 2 left double click, 3 right button released or context-menu key.
    EventBinding<WindowForm&, int> TrayIconEvent;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(WindowForm, windowClassName), CF_FIELD(WindowForm, resizable),
                          CF_FIELD(WindowForm, systemMenu),      CF_FIELD(WindowForm, minimizeBox),
                          CF_FIELD(WindowForm, maximizeBox),     CF_FIELD(WindowForm, escCloses),
                          CF_FIELD(WindowForm, titleBar),        CF_FIELD(WindowForm, popupWindow),
                          CF_FIELD(WindowForm, topmost)};
    }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    bool FilterWindowEvent(QEvent& event) override;
    void AfterKeyDown(int virtualKey, int modifiers) override;
    void OnWindowDetached() override;
    void RaiseCreated() override { FormCreated.Raise(*this); }
    void RaiseResized(int clientWidth, int clientHeight) override { FormResized.Raise(*this, clientWidth, clientHeight); }
    void RaiseShownOrHidden(bool shown) override;

private:
    void RaiseFirstShown();

    bool topmost = false;
    bool shownRaised = false;
    bool modalRequested = false;
    int formResult = 0;
    QEventLoop* modalLoop = nullptr;
};
extern template class Object<WindowForm, ZuJianBuJuQi>;

// The form whose window's destruction ends the message loop.
void SetApplicationMainForm(WindowForm* form);
WindowForm* GetApplicationMainForm();
// Runs the message loop until the main form's window is destroyed (or the loop is quit);
// returns at once when the main form's window is already gone.
int RunMessageLoop();
// Application-wide settings the window layer needs; run once after the application object
// exists (forms also make sure of it when created).
void InitWindowFramework();
