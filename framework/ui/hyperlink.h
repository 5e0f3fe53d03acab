#pragma once
// ChaoJiLianJieKuang: a hyperlink label. A left press raises LeftButtonDown; unless the handler
// returns nonzero, the link opens its address through the shell (a web address in the browser,
// a mail address with "mailto:") and counts as visited. Its colour follows normal, visited and
// hover states.

#include "framework/ui/label.h"

class ChaoJiLianJieKuang : public Object<ChaoJiLianJieKuang, label1> {
public:
    static constexpr char kClassName[] = "ChaoJiLianJieKuang";

    ChaoJiLianJieKuang();

    const CWString& GetLinkAddress() const { return address; }
    void SetLinkAddress(CWConstString newAddress) { address = CWString(newAddress); }
    // true: the address is a web address; false: a mail address.
    void SetWebAddressMode(bool web) { webAddressMode = web; }
    void SetLinkColours(ColorRef normal, ColorRef visitedColour, ColorRef hover);
    bool IsVisited() const { return visited; }
    bool IsHovered() const { return hovered; }

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChaoJiLianJieKuang, address),      CF_FIELD(ChaoJiLianJieKuang, webAddressMode),
                          CF_FIELD(ChaoJiLianJieKuang, normalColour), CF_FIELD(ChaoJiLianJieKuang, visitedColour),
                          CF_FIELD(ChaoJiLianJieKuang, hoverColour),  CF_FIELD(ChaoJiLianJieKuang, visited)};
    }

protected:
    bool AfterLeftButtonDown(int handlerResult) override;
    bool FilterWindowEvent(QEvent& event) override;
    void ApplyLook() override;

private:
    CWString address;
    bool webAddressMode = true;
    ColorRef normalColour = 0xFF0000; // blue
    ColorRef visitedColour = 0x800080;
    ColorRef hoverColour = 0x0000FF;
    bool visited = false;
    bool hovered = false;
};
extern template class Object<ChaoJiLianJieKuang, label1>;
