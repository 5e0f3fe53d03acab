#pragma once
// Clipboard text. Main thread only.

#include "framework/core/text.h"

// The clipboard's text; empty when it holds none.
CWString GetClipboardText();
// Puts text on the clipboard; false without an application object.
bool SetClipboardText(CWConstString text);
