/*
 * AppHelpText lives in a start-up slot that ConstructAppHelpText builds and DestroyAppHelpText
 * destroys.
 */
#include "dialogs/app_help_text.h"

#include "dialogs/startup_slot.h"

namespace {
StartupSlot<CWString> appHelpTextSlot;
void DestroyAppHelpText() { appHelpTextSlot.Object().~CWString(); }
} // namespace

CWString& AppHelpText = appHelpTextSlot.Object();

void ConstructAppHelpText() { appHelpTextSlot.Construct(DestroyAppHelpText); }
