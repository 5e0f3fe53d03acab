/*
 * Implements the hyperlink label. A left press that the handler leaves unhandled opens the address
 * through the shell, and Enter/Leave events and a successful open set the hover and visited flags.
 * Those flags choose the text colour, which label1's ApplyLook then applies.
 */
#include "framework/ui/hyperlink.h"

#include "framework/system/shell.h"

#include <QEvent>

ChaoJiLianJieKuang::ChaoJiLianJieKuang() { SetControlCursor(kCursorHand); }

void ChaoJiLianJieKuang::SetLinkColours(ColorRef normal, ColorRef visitedLink, ColorRef hover)
{
    normalColour = normal;
    visitedColour = visitedLink;
    hoverColour = hover;
    ApplyLook();
}

bool ChaoJiLianJieKuang::AfterLeftButtonDown(int handlerResult)
{
    if (handlerResult != 0 || address.empty())
        return handlerResult != 0;
    const CWString target = webAddressMode || address.rfind(u"mailto:", 0) == 0 ? address : u"mailto:" + address;
    if (OpenWithShell(target, {}, 5)) {
        // Visited is set only when the shell reports success; the press counts as handled either
        // way.
        visited = true;
        ApplyLook();
    }
    return true;
}

bool ChaoJiLianJieKuang::FilterWindowEvent(QEvent& event)
{
    if (event.type() == QEvent::Enter || event.type() == QEvent::Leave) {
        hovered = event.type() == QEvent::Enter;
        ApplyLook();
    }
    // Returning false lets Enter and Leave carry on to the label's normal handling.
    return false;
}

void ChaoJiLianJieKuang::ApplyLook()
{
    textColour = hovered ? hoverColour : (visited ? visitedColour : normalColour);
    label1::ApplyLook();
}

template class Object<ChaoJiLianJieKuang, label1>;
