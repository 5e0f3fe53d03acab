#include "app/startup_globals.h"

#include "commandset/random_seeding.h"
#include "framework/clock.h"

#include <cstdlib>
#include <new>

namespace {
// Storage for a global that is constructed by BuildStartupGlobals rather than by the order in
// which static objects happen to be initialised.
template <class T>
struct GlobalSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T& Object() { return *std::launder(reinterpret_cast<T*>(bytes)); }
};

GlobalSlot<CWString> appNameSlot;
GlobalSlot<CWString> appHelpTextSlot;

WenBenShuZuLei& BuiltNames()
{
    static WenBenShuZuLei names;
    return names;
}

void DestroyAppHelpText() { appHelpTextSlot.Object().~CWString(); }
void DestroyAppName() { appNameSlot.Object().~CWString(); }

template <class T>
void Construct(GlobalSlot<T>& slot, CWConstString name, void (*destroy)())
{
    new (slot.bytes) T();
    std::atexit(destroy); // exit handlers run in reverse order of registration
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
CWString& AppHelpText = appHelpTextSlot.Object();

void BuildStartupGlobals()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    Construct(appNameSlot, u"AppName", DestroyAppName);
    Construct(appHelpTextSlot, u"AppHelpText", DestroyAppHelpText);
    SeedAsStaticClock(u"static clock 1");
    SeedAsStaticClock(u"static clock 2");
    SeedAsStaticClock(u"static clock 3");
}

const WenBenShuZuLei& StartupGlobalsBuilt() { return BuiltNames(); }
