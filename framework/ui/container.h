#pragma once
// ZuJianBuJuQi: a component container. Its class gives a default size and two slots, one that
// creates the children and one that binds their events; the framework runs both each time the
// container's window is created, then raises ContainerCreated. Children are placed at design
// pixels times DpiScale (rounded to the nearest pixel) and numbered 101, 102, ... in creation
// order, counted afresh for every window of the container.

#include "framework/core/colour.h"
#include "framework/ui/window_control.h"

inline constexpr int kFirstChildId = 101;

class ZuJianBuJuQi : public Object<ZuJianBuJuQi, WindowControl> {
public:
    static constexpr char kClassName[] = "ZuJianBuJuQi";

    // Default size in pixels: 500 x 350 design pixels, scaled and rounded.
    virtual int DefaultWidth() const;
    virtual int DefaultHeight() const;

    // Places child in parent's window (this container's when parent is null) at a design
    // rectangle, gives it the next child number and creates its window when the parent has one.
    // A width or height of 0 takes a container child's default size. Returns the child number,
    // or 0 when the parent has no window yet (the rectangle is then only stored).
    int AddChildControl(WindowControl& child, int left, int top, int width, int height, WindowControl* parent = nullptr);
    // Tooltips of this container's controls: text colour and margins in pixels.
    void SetTooltipStyle(ColorRef textColour, int margin);
    // The window's own background; kNoColour leaves the default.
    ColorRef GetBackgroundColour() const { return backgroundColour; }
    void SetBackgroundColour(ColorRef colour);

    EventBinding<ZuJianBuJuQi&> ContainerCreated;       // after children and bindings exist
    EventBinding<ZuJianBuJuQi&, int, int> ContainerResized; // client width, height
    EventBinding<ZuJianBuJuQi&> ContainerShown;
    EventBinding<ZuJianBuJuQi&> ContainerHidden;

    static constexpr auto Fields() { return std::tuple{CF_FIELD(ZuJianBuJuQi, backgroundColour)}; }

protected:
    virtual void CreateChildren() {}
    virtual void BindEvents() {}
    // Forms raise their own events in place of the container ones.
    virtual void RaiseCreated() { ContainerCreated.Raise(*this); }
    virtual void RaiseResized(int clientWidth, int clientHeight) { ContainerResized.Raise(*this, clientWidth, clientHeight); }
    virtual void RaiseShownOrHidden(bool shown);

    bool FilterWindowEvent(QEvent& event) override;
    void OnWindowCreated() override;
    void OnClientResized(int clientWidth, int clientHeight) override;
    void OnShownOrHidden(bool shown) override;
    void ApplyContainerLook();

    ColorRef backgroundColour = kNoColour;

private:
    int nextChildId = kFirstChildId;
    ColorRef tipColour = kNoColour;
    int tipMargin = -1;
};
extern template class Object<ZuJianBuJuQi, WindowControl>;
