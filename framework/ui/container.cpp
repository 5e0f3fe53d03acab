/*
 * Implements the container. AddChildControl turns design rectangles into pixels and numbers
 * children. ApplyContainerLook pushes the stored background and tooltip style onto the widget
 * whenever they change or a window is created. Keys that reach the container from its children
 * stop there, except Esc.
 */
#include "framework/ui/container.h"

#include "framework/ui/dpi.h"
#include "framework/ui/qt_colour.h"

#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

int ZuJianBuJuQi::DefaultWidth() const { return DesignToPixels(500); }
int ZuJianBuJuQi::DefaultHeight() const { return DesignToPixels(350); }

int ZuJianBuJuQi::AddChildControl(WindowControl& child, int left, int top, int width, int height, WindowControl* parent)
{
    WindowControl& host = parent ? *parent : *this;
    int pixelWidth = DesignToPixels(width);
    int pixelHeight = DesignToPixels(height);
    // Only a container child takes a default size for a zero width or height; other controls keep
    // the scaled 0.
    if (auto* container = dynamic_cast<ZuJianBuJuQi*>(&child)) {
        if (width == 0)
            pixelWidth = container->DefaultWidth();
        if (height == 0)
            pixelHeight = container->DefaultHeight();
    }
    // Without a host window the child only stores its rectangle and gets no number, so nextChildId
    // does not advance.
    if (!host.HasWindow()) {
        child.MoveControl(DesignToPixels(left), DesignToPixels(top), pixelWidth, pixelHeight);
        return 0;
    }
    const int id = nextChildId++;
    child.SetControlId(id);
    child.CreateControlWindow(host, DesignToPixels(left), DesignToPixels(top), pixelWidth, pixelHeight);
    return id;
}

void ZuJianBuJuQi::SetTooltipStyle(ColorRef textColour, int margin)
{
    tipColour = textColour;
    tipMargin = margin;
    ApplyContainerLook();
}

void ZuJianBuJuQi::SetBackgroundColour(ColorRef colour)
{
    backgroundColour = colour;
    ApplyContainerLook();
}

void ZuJianBuJuQi::ApplyContainerLook()
{
    QWidget* widget = Widget();
    if (!widget)
        return;
    // kNoColour leaves the palette alone, so the window keeps its inherited background.
    if (backgroundColour != kNoColour) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, ToQColor(backgroundColour));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    // The style sheet is set only once a tip colour is given; the margin is clamped at 0, so the
    // default -1 gives 0px padding.
    if (tipColour != kNoColour) {
        // Tooltips take the style sheet of the widget they belong to, children's included.
        widget->setStyleSheet(QStringLiteral("QToolTip { color: %1; padding: %2px; }")
                                  .arg(ToQColor(tipColour).name())
                                  .arg(std::max(0, tipMargin)));
    }
}

bool ZuJianBuJuQi::FilterWindowEvent(QEvent& event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return false;
    QWidget* widget = Widget();
    // Keys arriving while the container itself has focus are handled as usual; only keys passed on
    // from a focused child are stopped here.
    if (widget == nullptr || widget->hasFocus())
        return false;
    // A key that a child left unused: as with window messages it is not the container's. Esc
    // alone goes on to the form, which may close on it.
    if (static_cast<QKeyEvent&>(event).key() == Qt::Key_Escape)
        event.ignore();
    else
        event.accept();
    // Returning true keeps the container widget from handling the key; the accept or ignore above
    // decides whether Qt passes it on to the parent.
    return true;
}

void ZuJianBuJuQi::OnWindowCreated()
{
    ApplyContainerLook();
    // Numbering restarts at 101 before CreateChildren runs, so each new window numbers its
    // children the same way.
    nextChildId = kFirstChildId;
    CreateChildren();
    BindEvents();
    // CreateChildren or BindEvents may destroy the window, and then no created event is raised.
    if (HasWindow())
        RaiseCreated();
}

void ZuJianBuJuQi::OnClientResized(int clientWidth, int clientHeight) { RaiseResized(clientWidth, clientHeight); }

void ZuJianBuJuQi::OnShownOrHidden(bool shown) { RaiseShownOrHidden(shown); }

void ZuJianBuJuQi::RaiseShownOrHidden(bool shown)
{
    if (shown)
        ContainerShown.Raise(*this);
    else
        ContainerHidden.Raise(*this);
}

template class Object<ZuJianBuJuQi, WindowControl>;
