#pragma once
// A form holding one drawn button, created and shown, for the button's tests.

#include "components/component_helpers.h"
#include "components/drawn_button.h"
#include "framework/ui/window_form.h"

#include "../framework/ui/ui_wait.h"
#include "tests/support/scale_guard.h"

#include <gtest/gtest.h>

class ButtonTestForm : public Object<ButtonTestForm, WindowForm> {
public:
    static constexpr char kClassName[] = "ButtonTestForm";
    ChengFengAnNiu1 button;
    int buttonWidth = 204;
    int buttonHeight = 38;

protected:
    void CreateChildren() override { AddChildControl(button, 10, 10, buttonWidth, buttonHeight); }
};

// Creates the form and waits for the button's first shown event (painting starts there).
inline bool ShowButtonForm(ButtonTestForm& form)
{
    return form.CreateFormWindow() && WaitUntil([&] { return form.button.shown != 0; });
}

inline ByteBuffer SquareSvg(const char* fill)
{
    return ByteBuffer(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                                  "viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"")
                      + fill + "\"/></svg>");
}
