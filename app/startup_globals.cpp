#include "app/startup_globals.h"

#include "commandset/random_seeding.h"
#include "dialogs/app_help_text.h"
#include "dialogs/input_box.h"
#include "dialogs/startup_slot.h"
#include "framework/core/clock.h"

#include <cstdlib>

namespace {
StartupSlot<CWString> appNameSlot;

WenBenShuZuLei& BuiltNames()
{
    static WenBenShuZuLei names;
    return names;
}

void DestroyAppName() { appNameSlot.Object().~CWString(); }

// Runs one global's construction and notes its name.
void Construct(CWConstString name, void (*construct)())
{
    construct();
    BuiltNames().emplace_back(name);
}

// What each static clock's construction did: mark the generator seeded and seed it with the tick.
void SeedAsStaticClock(CWConstString name)
{
    RandomSeeded = 1;
    std::srand(static_cast<unsigned>(GetTickCount64Ms()));
    BuiltNames().emplace_back(name);
}
} // namespace

CWString& AppName = appNameSlot.Object();

void BuildStartupGlobals()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    Construct(u"AppName", [] { appNameSlot.Construct(DestroyAppName); });
    Construct(u"AppInputBox", ConstructAppInputBox);
    Construct(u"AppHelpText", ConstructAppHelpText);
    SeedAsStaticClock(u"static clock 1");
    SeedAsStaticClock(u"static clock 2");
    SeedAsStaticClock(u"static clock 3");
}

const WenBenShuZuLei& StartupGlobalsBuilt() { return BuiltNames(); }
