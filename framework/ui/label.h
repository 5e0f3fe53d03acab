#pragma once
// label1: a static text. Text and background colours are COLORREF values (kNoColour keeps the
// default); a static edge draws a sunken frame around it.

#include "framework/core/colour.h"
#include "framework/ui/window_control.h"

class label1 : public Object<label1, WindowControl> {
public:
    static constexpr char kClassName[] = "label1";

    enum Alignment : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

    label1();
    void SetTextColour(ColorRef colour);
    void SetBackgroundColour(ColorRef colour);
    void SetStaticEdge(bool edge);
    // A plain one-pixel frame in the text colour's place (WS_BORDER).
    void SetPlainBorder(bool frame);
    void SetAlignment(int alignment);
    ColorRef GetTextColour() const { return textColour; }
    ColorRef GetBackgroundColour() const { return backgroundColour; }

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(label1, textColour), CF_FIELD(label1, backgroundColour), CF_FIELD(label1, staticEdge),
                          CF_FIELD(label1, alignment), CF_FIELD(label1, plainBorder)};
    }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyText() override;
    void OnWindowCreated() override { ApplyLook(); }
    virtual void ApplyLook();

    ColorRef textColour = kNoColour;
    ColorRef backgroundColour = kNoColour;
    bool staticEdge = false;
    bool plainBorder = false;
    int alignment = kAlignLeft;
};
extern template class Object<label1, WindowControl>;
