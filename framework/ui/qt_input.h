#pragma once
// Qt input at the toolkit's edge (framework/ only): keys as Windows virtual-key codes,
// modifiers as the bits 0x2000 Ctrl, 0x4000 Alt, 0x8000 Shift.

#include "framework/core/rectangle.h"

#include <Qt>

#include <optional>

class QKeyEvent;

int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
int ModifierBitsFromQt(Qt::KeyboardModifiers modifiers);
// Records presses and releases so that IsVirtualKeyDown knows keys beyond the modifiers.
void NoteKeyEvent(const QKeyEvent& event);
// Watches every key event of the application (installed once, on the main thread).
void InstallKeyStateTracker();

// Makes point the MouseEventScreenPoint while the object lives; the one before it comes back after.
class MouseEventScope {
public:
    explicit MouseEventScope(PointI point);
    ~MouseEventScope();
    MouseEventScope(const MouseEventScope&) = delete;
    MouseEventScope& operator=(const MouseEventScope&) = delete;

private:
    std::optional<PointI> outer;
};
