#include "app/pending_parts.h"

#include "app/main_window.h"

// ---- Input box: filled in by the input box window.
void DestroyInputBoxWindow() {}

