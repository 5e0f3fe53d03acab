#pragma once
// The help text the banner's explanation link shows in the read-only input box. It lives here,
// below the application, because the input box reads it; the application's start-up constructs
// it in its place among the other start-up globals and sets its text.

#include "framework/core/text.h"

// Empty until the start-up sets it. Usable only after ConstructAppHelpText.
extern CWString& AppHelpText;

// Builds AppHelpText (empty) and registers its destruction at process end. Called once, by the
// start-up, on the main thread.
void ConstructAppHelpText();
