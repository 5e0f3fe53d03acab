#pragma once
// The colour chooser run as a user meets it, with the test acting on it while it runs.

#include "dialogs/colour_chooser.h"

#include <QTimer>

#include <functional>

// chooser.RunColourChooser(anchor, initial), with action called once the chooser is complete:
// shown and laid out. Polled: the chooser is built while messages are dispatched, so a single shot
// could run before it is complete. The action ends the run (by closing or destroying the chooser).
inline int RunColourChooserWith(ChengFengYanSeXuanZeChuangKouLei& chooser, const WindowControl& anchor,
                                uint32_t initial, const std::function<void()>& action)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!chooser.HasWindow() || !chooser.IsControlVisible() || chooser.gridGap == 0)
            return;
        poll.stop();
        action();
    });
    poll.start();
    return chooser.RunColourChooser(anchor, initial);
}
