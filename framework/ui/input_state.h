#pragma once
// Cursor position, mouse-button and key state, behind one seam that tests can replace.
// Keys use Windows virtual-key codes; key events carry modifier bits 0x2000 Ctrl, 0x4000 Alt,
// 0x8000 Shift (mask 0xE000). Main thread only.

#include "framework/core/rectangle.h"

#include <functional>
#include <optional>

inline constexpr int kModifierCtrl = 0x2000;
inline constexpr int kModifierAlt = 0x4000;
inline constexpr int kModifierShift = 0x8000;
inline constexpr int kModifierMask = 0xE000;

// The virtual-key codes the framework's own code names.
inline constexpr int kVkLeftButton = 0x01;
inline constexpr int kVkRightButton = 0x02;
inline constexpr int kVkMiddleButton = 0x04;
inline constexpr int kVkBack = 0x08;
inline constexpr int kVkTab = 0x09;
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12; // Alt
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;
inline constexpr int kVkDelete = 0x2E;

// The cursor in screen pixels.
PointI GetCursorScreenPosition();
// The screen point of the mouse press, release or move whose handlers run now (the innermost one
// while handlers dispatch further events), as the event carries it. Handlers that dispatch messages
// may move the control before they look, and the control-relative x and y of the event then
// point elsewhere. Empty outside the handling of a mouse event.
std::optional<PointI> MouseEventScreenPoint();
// True while the key or mouse button is held. Mouse buttons and the three modifiers come from
// the window system; other keys from the key presses the application has seen.
bool IsVirtualKeyDown(int virtualKey);
// The modifier bits (0xE000 mask) of the keys held now.
int CurrentModifierBits();

// Test seam: a non-empty function replaces the real source; empty ones restore it.
struct InputStateOverride {
    std::function<PointI()> cursor;
    std::function<bool(int virtualKey)> keyDown;
};
void SetInputStateForTests(InputStateOverride override);
