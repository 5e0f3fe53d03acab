/*
 * label1 shows its text in a plain-text QLabel and pushes the stored colours, frame and alignment
 * onto it. Each setter stores its field and calls ApplyLook, which returns early while no widget
 * exists, so OnWindowCreated reapplies everything set before creation.
 */
#include "framework/ui/label.h"

#include "framework/ui/qt_colour.h"
#include "framework/core/qt_text.h"

#include <QLabel>

label1::label1() { SetTabStop(false); }

QWidget* label1::MakeWidget(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain-text format shows any markup characters in the text literally instead of rendering
    // them.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void label1::ApplyText()
{
    if (auto* label = qobject_cast<QLabel*>(Widget()))
        label->setText(ToQString(text));
}

void label1::SetTextColour(ColorRef colour)
{
    textColour = colour;
    ApplyLook();
}

void label1::SetBackgroundColour(ColorRef colour)
{
    backgroundColour = colour;
    ApplyLook();
}

void label1::SetStaticEdge(bool edge)
{
    staticEdge = edge;
    ApplyLook();
}

void label1::SetPlainBorder(bool frame)
{
    plainBorder = frame;
    ApplyLook();
}

void label1::SetAlignment(int newAlignment)
{
    alignment = newAlignment;
    ApplyLook();
}

void label1::ApplyLook()
{
    auto* label = qobject_cast<QLabel*>(Widget());
    if (label == nullptr)
        return;
    QPalette palette = label->palette();
    // kNoColour leaves the palette's inherited colour untouched.
    if (textColour != kNoColour)
        palette.setColor(QPalette::WindowText, ToQColor(textColour));
    if (backgroundColour != kNoColour) {
        palette.setColor(QPalette::Window, ToQColor(backgroundColour));
        // Without auto-fill, a QLabel does not paint its Window colour.
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);
    // A static edge takes precedence over a plain border when both are set.
    if (staticEdge)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else
        label->setFrameStyle(plainBorder ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    // Any value other than centre or right gives left alignment, for example 5 gives left;
    // vertical centring always applies.
    const Qt::Alignment horizontal =
        alignment == kAlignCentre ? Qt::AlignHCenter : (alignment == kAlignRight ? Qt::AlignRight : Qt::AlignLeft);
    label->setAlignment(horizontal | Qt::AlignVCenter);
}

template class Object<label1, WindowControl>;
