#pragma once
// Message boxes: a title, a text, an icon and a button set, with Windows flag and result numbers.
// ShowMessageBox is modal (the keyboard focus goes back to the widget that had it); OpenMessageBox
// shows a box and returns at once. Main thread only.

#include "framework/core/text.h"

#include <cstdint>
#include <functional>

class WindowControl;

inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr uint32_t kMbSystemModal = 0x1000;
inline constexpr uint32_t kMbTaskModal = 0x2000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows the box owned by owner's window (none when owner is null or has no window) and returns
// the button chosen: kIdOk, kIdCancel, kIdYes or kIdNo. Closing the box counts as Cancel (as OK
// for a box with OK alone, as No for Yes/No). Once the application's main form has lost its
// window the program is ending and nobody could answer a box: none is shown, and the answer is
// that of a closed box.
int ShowMessageBox(const WindowControl* owner, CWConstString text, CWConstString title, uint32_t flags);

// Shows the same box without a loop of its own and returns at once: whatever called it goes on
// while the box is open, and answered runs later on the main thread with the button chosen (the
// results of ShowMessageBox). The box blocks no other window unless the flags ask for a system-
// or task-modal one. A box without an owner is a window of its own, kept above the application's
// main window (a window manager keeps it there), so that the window clicked never hides it.
// Returns the box's number for CloseMessageBox; 0 when the test seam answered it, or the main
// form's window is gone and it was answered as a closed box (answered has run).
uint64_t OpenMessageBox(const WindowControl* owner, CWConstString text, CWConstString title, uint32_t flags,
                        std::function<void(int)> answered);
// Closes a box that OpenMessageBox opened, as the title bar's close does (answered runs); nothing
// when it is closed already.
void CloseMessageBox(uint64_t box);
// Closes every box ShowMessageBox or OpenMessageBox has open, each answered as its close button
// answers; the code that asked for one goes on once the dispatch that runs now has returned to
// it. (The program's exit confirmed over other boxes closes them.)
void CloseMessageBoxes();
// Puts the open boxes of OpenMessageBox and then the modal box or form on top, the one window
// that takes input while it is open, above the program's other windows and activates it; nothing
// when none is open. (A window brought to the front would cover it, and the program would seem
// to hang.) Called after the main window was shown again: the open boxes kept above it are shown
// again after it, where they were, for a window manager to keep them above it once more. A main
// window on its way back from the minimised state is waited for (a bounded time, with messages
// flowing: the boxes come back from a later dispatch), and boxes minimised with it leave that
// state.
void BringModalWindowToFront();

// Puts the open boxes of OpenMessageBox titled title on top and activates them; false when none
// is open.
bool BringOpenMessageBoxToFront(CWConstString title);

// With CF_MESSAGE_LOG naming a file in the environment, every box shown is first appended to it
// as one UTF-8 line: the title, a tab, the text and a line end, where a backslash, tab, carriage
// return and line feed inside the title or text are written "\\", "\t", "\r" and "\n". A
// driver outside the process reads what the user was told from it. A box answered by the test
// seam below is not shown and not logged; a log that cannot be written is passed over.
inline constexpr char kMessageLogVariable[] = "CF_MESSAGE_LOG";

// Test seam: answers boxes without showing them. An empty function restores real boxes.
struct MessageBoxRequest {
    CWString text;
    CWString title;
    uint32_t flags = 0;
    bool hasOwner = false;
};
void SetMessageBoxHandlerForTests(std::function<int(const MessageBoxRequest&)> handler);
