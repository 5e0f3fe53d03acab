/*
 * Keeps range and position in fields and pushes both into a QProgressBar whenever either changes.
 */
#include "framework/ui/progress_bar.h"

#include <QProgressBar>

#include <algorithm>

process_bar1::process_bar1() { SetTabStop(false); }

QWidget* process_bar1::MakeWidget(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
}

void process_bar1::SetProgressRange(int lowest, int highest)
{
    minimum = lowest;
    // A highest below lowest collapses the range: (50, 10) gives 50..50 and moves the position to
    // 50.
    maximum = std::max(lowest, highest);
    position = std::clamp(position, minimum, maximum);
    Apply();
}

void process_bar1::SetProgressPosition(int newPosition)
{
    position = std::clamp(newPosition, minimum, maximum);
    Apply();
}

void process_bar1::Apply()
{
    // Does nothing until the widget exists.
    if (auto* bar = qobject_cast<QProgressBar*>(Widget())) {
        bar->setRange(minimum, maximum);
        bar->setValue(position);
    }
}

template class Object<process_bar1, WindowControl>;
