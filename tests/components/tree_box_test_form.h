/*
 * Gives the tree/list box tests a shown box and a record of its events. TreeBoxTestForm adds one
 * ChengFengShuXingKuang1 at (10, 10) when its children are created, sized from boxWidth and
 * boxHeight, so those must be set before ShowTreeBoxForm. ShowTreeBoxForm creates the window, then
 * waits until the box is shown with a row height above zero. TreeBoxEventLog binds a handler to
 * each event it covers, and each handler appends one formatted line; Take hands the lines over and
 * empties the log. Its veto, keep and replacement fields are read each time a handler runs, so a
 * test sets them before the action they should affect.
 */
#pragma once
// A form holding one tree/list box, created and shown, and an event log of the box for the
// box's behaviour tests.

#include "components/tree_box.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/input_state.h"
#include "framework/ui/window_form.h"
#include "tests/components/tree_box_test_trees.h"

#include "../framework/ui/ui_wait.h"

#include <string>
#include <vector>

class TreeBoxTestForm : public Object<TreeBoxTestForm, WindowForm> {
public:
    static constexpr char kClassName[] = "TreeBoxTestForm";
    ChengFengShuXingKuang1 box;
    int boxWidth = 300;
    int boxHeight = 200;

protected:
    void CreateChildren() override { AddChildControl(box, 10, 10, boxWidth, boxHeight); }
};

// Creates and shows the form; true once the box has painted.
inline bool ShowTreeBoxForm(TreeBoxTestForm& form)
{
    return form.CreateFormWindow() && WaitUntil([&] { return form.box.WindowShown != 0 && form.box.RowHeight > 0; });
}

// Every event of the box as one line each, in the order raised.
class TreeBoxEventLog {
public:
    // Every handler holds `this`, so the log must stay alive as long as the box can raise these
    // events.
    explicit TreeBoxEventLog(ChengFengShuXingKuang1& box)
    {
        auto add = [this](std::string line) { lines.push_back(std::move(line)); };
        auto n = [](int64_t value) { return std::to_string(value); };
        BindHandler(box.CurrentRowChanged, [=](ChengFengShuXingKuang1&, int32_t item, int32_t cause, int32_t same) {
            add("CurrentRowChanged(" + n(item) + "," + n(cause) + "," + n(same) + ")");
            return 0;
        });
        BindHandler(box.RowClicked, [=](ChengFengShuXingKuang1&, int32_t item) { add("RowClicked(" + n(item) + ")"); });
        BindHandler(box.RowRightClicked, [=](ChengFengShuXingKuang1&) { add("RowRightClicked"); });
        BindHandler(box.KeyPressed, [=](ChengFengShuXingKuang1&, int32_t key, int32_t modifiers) {
            add("KeyPressed(" + n(key) + "," + n(modifiers) + ")");
        });
        // `vetoExpand` is read through `this` when the event is raised, not copied when the
        // handler is bound, so a later change still takes effect.
        BindHandler(box.BeforeExpandToggle, [=, this](ChengFengShuXingKuang1&, int32_t item) {
            add("BeforeExpandToggle(" + n(item) + ")");
            return vetoExpand;
        });
        BindHandler(box.ExpandToggled, [=](ChengFengShuXingKuang1&, int32_t item) { add("ExpandToggled(" + n(item) + ")"); });
        BindHandler(box.BeforeCheck, [=, this](ChengFengShuXingKuang1&, int32_t item) {
            add("BeforeCheck(" + n(item) + ")");
            return vetoCheck;
        });
        BindHandler(box.CheckChanged, [=](ChengFengShuXingKuang1&, int32_t item) { add("CheckChanged(" + n(item) + ")"); });
        BindHandler(box.HoverTipNeeded, [=](ChengFengShuXingKuang1&, int32_t item) { add("HoverTipNeeded(" + n(item) + ")"); });
        // The line logs the text the box passed in, before any replacement; an empty
        // replacementEditText leaves the text as it is.
        BindHandler(box.BeforeEdit, [=, this](ChengFengShuXingKuang1&, int32_t item, CWString& text) {
            add("BeforeEdit(" + n(item) + "," + Utf8FromText(text) + ")");
            if (!replacementEditText.empty())
                text = replacementEditText;
            return vetoEdit;
        });
        BindHandler(box.EditFinished, [=, this](ChengFengShuXingKuang1&, int32_t item, const CWString& before,
                                                const CWString& edited) {
            add("EditFinished(" + n(item) + "," + Utf8FromText(before) + "," + Utf8FromText(edited) + ")");
            return keepOldText;
        });
    }

    // The lines logged since the last call.
    std::vector<std::string> Take()
    {
        // Swapping leaves `lines` empty, so the next call returns only the events raised after
        // this one.
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }

    int vetoExpand = 0;
    int vetoCheck = 0;
    int vetoEdit = 0;
    int keepOldText = 0;
    CWString replacementEditText;

private:
    std::vector<std::string> lines;
};
