/*
 * The values live in the control rather than the widget, so they can be set before a window
 * exists; OnWindowCreated then pushes them into it.
 */
#pragma once
// process_bar1: a progress bar with a range (0 to 100 unless set) and a position.

#include "framework/ui/window_control.h"

class process_bar1 : public Object<process_bar1, WindowControl> {
public:
    static constexpr char kClassName[] = "process_bar1";

    process_bar1();
    void SetProgressRange(int lowest, int highest);
    void SetProgressPosition(int newPosition);
    // Returns the stored, already clamped value, not one read back from the widget.
    int GetProgressPosition() const { return position; }
    int GetProgressMinimum() const { return minimum; }
    int GetProgressMaximum() const { return maximum; }

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(process_bar1, minimum), CF_FIELD(process_bar1, maximum),
                          CF_FIELD(process_bar1, position)};
    }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void OnWindowCreated() override { Apply(); }

private:
    void Apply();

    // The setters keep minimum <= position <= maximum.
    int minimum = 0;
    int maximum = 100;
    int position = 0;
};
extern template class Object<process_bar1, WindowControl>;
