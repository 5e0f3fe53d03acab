#include "commandset/single_instance.h"

#include "commandset/window_commands.h"
#include "framework/system/instance_lock.h"
#include "framework/ui/message_box.h"

namespace {
std::function<void()> activationHandler;

void ComeForward()
{
    if (activationHandler) {
        activationHandler();
        return;
    }
    if (WindowForm* main = MainWindowPointer.get()) {
        main->SetControlVisible(true);
        BringWindowToFront(*main);
        // The boxes open over the window stay above it.
        BringModalWindowToFront();
    }
}
} // namespace

int32_t ActivateRunningInstance(CWConstString windowClass)
{
    if (AcquireInstanceLock(windowClass, ComeForward))
        return 1;
    // Another start of this executable holds the instance; whether or not it answers in time,
    // this start must not run beside it.
    return RequestInstanceActivation(windowClass) ? 0 : -1;
}

void SetInstanceActivationHandler(std::function<void()> handler) { activationHandler = std::move(handler); }
