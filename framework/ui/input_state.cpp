/*
 * Answers which keys and mouse buttons are down and where the cursor is, using virtual-key codes
 * and screen points. An application-wide event filter, installed once by InstallKeyStateTracker,
 * records key presses and releases in a set owned by the main thread, while mouse buttons and
 * Shift, Ctrl and Alt are read from Qt directly. Tests can replace the cursor and key queries
 * through SetInputStateForTests; each query copies the override out under a mutex and calls it
 * outside the lock. MouseEventScope holds the screen point of the mouse event being handled and
 * restores the outer point on exit, so scopes nest.
 */
#include "framework/ui/input_state.h"

#include "framework/ui/notice_window.h"
#include "framework/ui/qt_input.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

#include <mutex>
#include <set>
#include <utility>

namespace {
// Guards inputOverride only.
std::mutex overrideLock;
InputStateOverride inputOverride;
std::set<int> keysHeld; // main thread only
std::optional<PointI> mouseEventPoint; // main thread only

const struct {
    int qtKey;
    int virtualKey;
} kKeyTable[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},       {Qt::Key_Backtab, 0x09},    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},      {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},   {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},         {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},      {Qt::Key_Meta, 0x5B},      {Qt::Key_Menu, 0x5D},       {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},      {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},       {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},   {Qt::Key_Greater, 0xBE},    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},  {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},        {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits keep the digit key's code, as a keyboard reports them.
    {Qt::Key_Exclam, 0x31}, {Qt::Key_At, 0x32}, {Qt::Key_NumberSign, 0x33}, {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35}, {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37}, {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39}, {Qt::Key_ParenRight, 0x30},
};

class KeyStateTracker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        NoteMainThreadQueueTaken(); // the event may be a worker's posted wake-up
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            NoteKeyEvent(*static_cast<QKeyEvent*>(event));
        return false;
    }
};

bool RealKeyDown(int virtualKey)
{
    switch (virtualKey) {
    case kVkLeftButton:
        return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case kVkRightButton:
        return QGuiApplication::mouseButtons() & Qt::RightButton;
    case kVkMiddleButton:
        return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    case kVkShift:
        return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case kVkControl:
        return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case kVkMenu:
        return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default:
        // Keys not listed above come only from the tracker, so a key already held when the tracker
        // was installed reads as up until it is pressed again.
        return keysHeld.count(virtualKey) != 0;
    }
}
} // namespace

int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Letters map to consecutive codes, so Qt::Key_C gives 0x41 + 2 = 0x43.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? 0x60 + (qtKey - Qt::Key_0) : 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    for (const auto& entry : kKeyTable)
        if (entry.qtKey == qtKey)
            return entry.virtualKey;
    return 0;
}

int ModifierBitsFromQt(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= kModifierCtrl;
    if (modifiers & Qt::AltModifier)
        bits |= kModifierAlt;
    if (modifiers & Qt::ShiftModifier)
        bits |= kModifierShift;
    return bits;
}

void NoteKeyEvent(const QKeyEvent& event)
{
    const int virtualKey = VirtualKeyFromQtKey(event.key(), event.modifiers());
    if (virtualKey == 0)
        return;
    if (event.type() == QEvent::KeyPress)
        keysHeld.insert(virtualKey);
    else if (!event.isAutoRepeat())
        keysHeld.erase(virtualKey);
}

// std::exchange stores the enclosing point in outer and makes this event's point current until the
// destructor puts outer back.
MouseEventScope::MouseEventScope(PointI point) : outer(std::exchange(mouseEventPoint, point)) {}

MouseEventScope::~MouseEventScope() { mouseEventPoint = outer; }

std::optional<PointI> MouseEventScreenPoint() { return mouseEventPoint; }

void InstallKeyStateTracker()
{
    static KeyStateTracker* tracker = nullptr;
    // The static pointer makes later calls no-ops; a call made before the application exists
    // installs nothing, so a later call can still install the tracker.
    if (tracker != nullptr || QCoreApplication::instance() == nullptr)
        return;
    // Parented to the application object, the tracker is deleted along with it.
    tracker = new KeyStateTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

PointI GetCursorScreenPosition()
{
    std::function<PointI()> cursor;
    {
        std::lock_guard guard(overrideLock);
        cursor = inputOverride.cursor;
    }
    // The copied function runs without the lock held, so it may itself call SetInputStateForTests.
    if (cursor)
        return cursor();
    const QPoint position = QCursor::pos();
    return {position.x(), position.y()};
}

bool IsVirtualKeyDown(int virtualKey)
{
    std::function<bool(int)> keyDown;
    {
        std::lock_guard guard(overrideLock);
        keyDown = inputOverride.keyDown;
    }
    if (keyDown)
        return keyDown(virtualKey);
    return RealKeyDown(virtualKey);
}

int CurrentModifierBits()
{
    int bits = 0;
    // Goes through IsVirtualKeyDown so that test overrides apply here too, unlike
    // ModifierBitsFromQt, which reads the modifiers a Qt event carries.
    if (IsVirtualKeyDown(kVkControl))
        bits |= kModifierCtrl;
    if (IsVirtualKeyDown(kVkMenu))
        bits |= kModifierAlt;
    if (IsVirtualKeyDown(kVkShift))
        bits |= kModifierShift;
    return bits;
}

void SetInputStateForTests(InputStateOverride override)
{
    std::lock_guard guard(overrideLock);
    inputOverride = std::move(override);
}
