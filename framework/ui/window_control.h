#pragma once
// WindowControl: the base of every control and form. It keeps the control's settings (text,
// tag text, font description, tooltip, cursor, visibility, position and size) whether or not
// its window exists; settings made before the window exists are applied when it is created.
// Windows are Qt widgets placed by pixel (no layouts); every input reaches the control's
// EventBinding cells on the main thread, with the control as sender.
//
// Lifetime: a control that created its window owns it. Destroying the window (or the control)
// hides it at once and deletes it after the current event has been dispatched, so a handler may
// destroy the control that raised its event. A copy of a control shares the window of the
// original without owning it. Moving a control moves its window along but not its event
// bindings (a binding belongs to the object it was made on), so a control with a window lives
// in stable storage. Controls are used on the main thread only, except PostControlMessage and
// RepaintControl.

#include "framework/core/event_binding.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"
#include "framework/core/rectangle.h"

#include <cstdint>
#include <memory>

class QEvent;
class QWidget;
class ControlBridge;

// System cursors by their Windows numbers (IDC_*).
inline constexpr int kCursorArrow = 32512;
inline constexpr int kCursorIBeam = 32513;
inline constexpr int kCursorWait = 32514;
inline constexpr int kCursorCross = 32515;
inline constexpr int kCursorSizeWE = 32644;
inline constexpr int kCursorSizeNS = 32645;
inline constexpr int kCursorSizeAll = 32646;
inline constexpr int kCursorNo = 32648;
inline constexpr int kCursorHand = 32649;

// MoveControl: this left or top keeps the current one; -1 keeps the width or height.
inline constexpr int kKeepPosition = static_cast<int>(0x80000000u);
inline constexpr int kKeepSize = -1;

// Window messages that reach AnyMessage.
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmMouseWheel = 0x020A;
inline constexpr uint32_t kWmUser = 0x0400;

class WindowControl : public Object<WindowControl> {
public:
    static constexpr char kClassName[] = "WindowControl";

    WindowControl();
    WindowControl(const WindowControl& other);
    WindowControl(WindowControl&& other) noexcept;
    WindowControl& operator=(const WindowControl& other);
    ~WindowControl() override;

    // ---- Window
    bool HasWindow() const;
    // Creates the window inside parent's window at a pixel rectangle. Containers call this for
    // their children (AddChildControl); false when the window exists or parent has none.
    bool CreateControlWindow(WindowControl& parent, int left, int top, int width, int height);
    // Hides the window now and deletes it (and its children's) once dispatch has unwound.
    void DestroyControlWindow();
    WindowControl* GetParentControl() const { return parentControl; }
    // The number the creating container gave (101, 102, ...); 0 before.
    int GetControlId() const { return controlId; }
    void SetControlId(int id) { controlId = id; }
    // Moves the window into another control's window (position kept as given afterwards).
    bool SetControlParent(WindowControl& newParent);

    // ---- Properties
    virtual CWString GetControlText() const;
    void SetControlText(CWConstString newText);
    CWString tagText; // free text the owner keeps with the control

    const CWString& GetControlFont() const { return fontDescription; }
    // A font description "face, size, bold, italic, underline, strike-out, angle".
    void SetControlFont(CWConstString description);
    const CWString& GetControlTip() const { return tipText; }
    // Empty removes the tooltip.
    void SetControlTip(CWConstString text);
    int GetControlCursor() const { return cursorId; }
    // A system cursor (kCursor*); shows at once when the pointer is over the control.
    void SetControlCursor(int cursor);
    // The control's own visible flag (not its parents').
    bool IsControlVisible() const;
    void SetControlVisible(bool show);
    bool IsControlEnabled() const { return enabled; }
    void SetControlEnabled(bool enable);
    bool HasTabStop() const { return tabStop; }
    void SetTabStop(bool stop);

    // Position in the parent's client area and outer size, in pixels.
    int GetControlLeft() const;
    int GetControlTop() const;
    int GetControlWidth() const;
    int GetControlHeight() const;
    void SetControlLeft(int left) { MoveControl(left, kKeepPosition, kKeepSize, kKeepSize); }
    void SetControlTop(int top) { MoveControl(kKeepPosition, top, kKeepSize, kKeepSize); }
    void SetControlWidth(int width) { MoveControl(kKeepPosition, kKeepPosition, width, kKeepSize); }
    void SetControlHeight(int height) { MoveControl(kKeepPosition, kKeepPosition, kKeepSize, height); }
    // kKeepPosition keeps left or top, kKeepSize (-1) keeps width or height.
    void MoveControl(int left, int top, int width, int height);
    // The client area (the whole window for controls without a frame); 0 without a window.
    virtual int GetClientWidth() const;
    virtual int GetClientHeight() const;
    // Outer and client rectangles in screen coordinates; all zero without a window.
    JuXingLei GetWindowScreenRect() const;
    JuXingLei GetClientScreenRect() const;
    PointI ClientToScreen(PointI point) const;
    PointI ScreenToClient(PointI point) const;

    void SetControlFocus();
    bool HasControlFocus() const;
    // Accepts files dropped from the desktop; they arrive as FilesDropped.
    void SetAcceptFiles(bool accept);
    // Puts the window above its siblings.
    void BringControlToTop();
    // Schedules a repaint of the window (from any thread).
    void RepaintControl();

    // ---- Messages
    // Delivers AnyMessage(message, wParam, lParam) on the main thread; callable from any thread.
    // Dropped when the window is gone by the time it would run. Messages arrive in posting order.
    void PostControlMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    // Raises AnyMessage now (main thread) and returns its result.
    int SendControlMessage(uint32_t message, intptr_t wParam, intptr_t lParam);

    // ---- Events (sender first; x and y in the control's client pixels; modifiers 0xE000 bits)
    EventBinding<WindowControl&, int, int, int> LeftButtonDown;   // x, y, modifiers
    EventBinding<WindowControl&, int, int, int> LeftButtonUp;
    EventBinding<WindowControl&, int, int, int> LeftDoubleClick;  // the second press of a double click
    EventBinding<WindowControl&, int, int, int> RightButtonDown;
    EventBinding<WindowControl&, int, int, int> RightButtonUp;
    EventBinding<WindowControl&, int, int, int> MouseMoved;
    // delta (120 per notch, positive away from the user), x, y, modifiers; bound = consumed.
    EventBinding<WindowControl&, int, int, int, int> MouseWheelTurned;
    EventBinding<WindowControl&> GotFocus;
    EventBinding<WindowControl&> LostFocus;
    EventBinding<WindowControl&, int, int> KeyDown; // virtual-key code, modifiers
    EventBinding<WindowControl&, int, int> KeyUp;
    // One UTF-16 code unit typed; a result below 0 swallows the key.
    EventBinding<WindowControl&, int> CharTyped;
    // message, wParam, lParam; a nonzero result consumes the message.
    EventBinding<WindowControl&, uint32_t, intptr_t, intptr_t> AnyMessage;
    EventBinding<WindowControl&, const WenBenShuZuLei&> FilesDropped; // full paths

    // ---- Framework internals
    QWidget* Widget() const;
    ControlBridge* Bridge() const;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(WindowControl, text),        CF_FIELD(WindowControl, tagText),
                          CF_FIELD(WindowControl, fontDescription), CF_FIELD(WindowControl, tipText),
                          CF_FIELD(WindowControl, cursorId),    CF_FIELD(WindowControl, visible),
                          CF_FIELD(WindowControl, enabled),     CF_FIELD(WindowControl, tabStop),
                          CF_FIELD(WindowControl, left),        CF_FIELD(WindowControl, top),
                          CF_FIELD(WindowControl, width),       CF_FIELD(WindowControl, height)};
    }

protected:
    // The Qt widget of this kind of control; nullptr for controls without a widget (timers).
    virtual QWidget* MakeWidget(QWidget* parent);
    // Puts the stored text into the window.
    virtual void ApplyText();
    // After the window exists and the stored settings are applied.
    virtual void OnWindowCreated() {}
    // The window is going away (the object stays); no event may be raised from here.
    virtual void OnWindowDetached() {}
    // The client size changed (also while hidden).
    virtual void OnClientResized(int /*width*/, int /*height*/) {}
    virtual void OnShownOrHidden(bool /*shown*/) {}
    // A left press was raised with this handler result; true when the control acted on it.
    virtual bool AfterLeftButtonDown(int /*handlerResult*/) { return false; }
    // After KeyDown was raised for a key pressed in this window.
    virtual void AfterKeyDown(int /*virtualKey*/, int /*modifiers*/) {}
    // Sees every event of the window before the common input handling; true consumes it.
    virtual bool FilterWindowEvent(QEvent& /*event*/) { return false; }
    // Qt focus policy for the tab-stop setting (edit boxes take a click focus without it).
    virtual int FocusPolicyFor(bool stop) const;
    // Makes a top-level window (forms); children use CreateControlWindow.
    bool CreateTopLevelWindow(int width, int height, QWidget* owner);

    // The visible flag as set, whatever the window shows now (a new top-level window is hidden
    // until shown).
    bool StoredVisible() const { return visible; }

    CWString text;

private:
    friend class ControlBridge;
    friend class WeakControlRef;
    void ApplyAllSettings();
    void DetachWindow();
    void NoteClientSize(int width, int height);
    void TakeFreshLink();

    CWString fontDescription;
    CWString tipText;
    int cursorId = 0;
    bool visible = true;
    bool enabled = true;
    bool tabStop = true;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int controlId = 0;
    WindowControl* parentControl = nullptr;
    bool acceptFiles = false;
    bool ownsWindow = false;
    int lastClientWidth = -1;
    int lastClientHeight = -1;
    // Shared with copies that share the window: the owning object and the window's bridge.
    std::shared_ptr<struct ControlLink> link;
};
extern template class Object<WindowControl>;

// A weak reference to a control: empty once the control object is gone. Main thread only.
class WeakControlRef {
public:
    WeakControlRef() = default;
    explicit WeakControlRef(const WindowControl& control);
    // The control while its object exists, else nullptr.
    WindowControl* Get() const;
    // The control while it has a window, else nullptr.
    WindowControl* GetWithWindow() const;
    void Reset() { link.reset(); }
    bool IsSet() const { return !link.expired(); }
    bool operator==(const WeakControlRef& other) const
    {
        return !link.owner_before(other.link) && !other.link.owner_before(link);
    }

private:
    std::weak_ptr<ControlLink> link;
};
