#pragma once
// A form holding one drawn combo box (directly, or inside a nested panel), for the combo box's
// tests, with a cursor seam that puts the cursor where a test moves the mouse.

#include "components/component_helpers.h"
#include "dialogs/combo_box.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"
#include "framework/ui/window_form.h"

#include "../framework/ui/ui_wait.h"
#include "tests/support/scale_guard.h"

#include <gtest/gtest.h>

class ComboPanel : public Object<ComboPanel, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "ComboPanel";
    ChengFengZuGeKuang1* combo = nullptr;

protected:
    void CreateChildren() override { AddChildControl(*combo, 10, 10, 240, 28); }
};

class ComboTestForm : public Object<ComboTestForm, WindowForm> {
public:
    static constexpr char kClassName[] = "ComboTestForm";
    ChengFengZuGeKuang1 combo;
    ComboPanel panel;
    bool nested = false;
    int comboTop = 20;
    int formHeight = 300;

    int DefaultWidth() const override { return DesignToPixels(400); }
    int DefaultHeight() const override { return DesignToPixels(formHeight); }

protected:
    void CreateChildren() override
    {
        if (nested) {
            panel.combo = &combo;
            AddChildControl(panel, 20, comboTop - 10, 300, 60);
        } else {
            AddChildControl(combo, 20, comboTop, 240, 28);
        }
    }
};

inline bool ShowComboForm(ComboTestForm& form)
{
    return form.CreateFormWindow() && WaitUntil([&] { return form.combo.shown != 0; });
}

// Moves the mouse to (x, y) of the whole open control over the canvas that shows that point, with
// the cursor seam following, so that hover tracking sees the cursor there.
inline void MoveOver(ChengFengZuGeKuang1& combo, int x, int y)
{
    const bool onList = combo.openApplied && (combo.opensUpward ? y < combo.listHeight : y >= combo.faceHeight);
    WindowControl& canvas = onList ? static_cast<WindowControl&>(combo.listWindow.listCanvas) : combo.faceCanvas;
    const int canvasY = y - (onList ? combo.ListTop() : combo.FaceTop());
    const PointI screen = canvas.ClientToScreen({x, canvasY});
    SetInputStateForTests({[screen] { return screen; }, {}});
    combo.OnComboMouseMoved(canvas, x, y, 0);
}

// A click (press and release) at (x, y) of the whole open control.
inline void ClickAt(ChengFengZuGeKuang1& combo, int x, int y)
{
    MoveOver(combo, x, y);
    combo.OnComboLeftDown(x, y, 0);
    combo.OnComboLeftUp(x, y, 0);
}

// The y of the middle of list row i (downward list).
inline int RowMiddle(const ChengFengZuGeKuang1& combo, int row)
{
    return combo.faceHeight + ScaleByDpi(combo.spacing) / 2 + (row - combo.firstVisibleRow) * combo.GetRowHeight()
           + combo.GetRowHeight() / 2;
}
