// The tag panel over the search box: one checkable button per catalogue tag; picking one
// searches for the programs that carry it.

#include "app/main_window.h"

#include "components/component_helpers.h"
#include "framework/ui/dpi.h"

#include <algorithm>
#include <cmath>

namespace {
int32_t Truncated(double value) { return static_cast<int32_t>(std::trunc(value)); }

// A tag button's width for its tag: the width for the tag's length in bytes in the system code
// page, which assumes the metrics of the face the layout was made for, widened when the title
// measured in the face really used would not keep the button's margin to either border.
int32_t TagButtonWidth(const ChengFengAnNiu1& button, const CWString& tag)
{
    const double k = static_cast<double>(SystemCodePageBytesFromText(tag).size());
    const int32_t forLength = Truncated(5 * DpiScale) + Truncated(k * 0.6 * DpiScale * 3.5 + k * 11 * 0.6 * DpiScale);
    const int32_t forTitle = MeasureTextWidth(tag, button.hiddenCanvas.GetControlFont()) + 2 * ScaleByDpi(button.margin);
    return std::max(forLength, forTitle);
}
} // namespace

void ZhuChuangKouLei::ShowTagPanel()
{
    if (tagButtons.empty() && !launcherRecord.tags.empty()) {
        const int32_t panelHeight = searchBox.GetControlHeight() - 2;
        if (!TagPanel.HasWindow()) {
            TagPanel.SetBackgroundColour(0xFFFFFF);
            // A child of the window, not of the banner: its further rows reach below the banner.
            if (!TagPanel.CreateControlWindow(*this, searchBox.GetControlLeft() + tagButton.GetControlWidth(),
                                              searchBox.GetControlTop() + 1,
                                              searchBox.GetControlWidth() - tagButton.GetControlWidth() - 1, panelHeight))
                return;
        }
        const int32_t buttonHeight = Truncated(panelHeight / 3.0 * 2);
        // The buttons' handlers hold their addresses: the array never grows once they exist.
        tagButtons.reserve(launcherRecord.tags.size());
        for (const CWString& tag : launcherRecord.tags) {
            ChengFengAnNiu1& button = tagButtons.emplace_back();
            const int32_t width = TagButtonWidth(button, tag);
            button.SetButtonTitle(tag);
            button.checkStyle = 1;
            button.backgroundColours[kButtonNormal] = 0xFFFFFF;
            button.textColours[kButtonNormal] = 0x000080;
            button.borderColours[kButtonNormal] = 0xFF0000;
            button.backgroundColours[kButtonHover] = 0xFFFF;
            button.backgroundColours[kButtonPressed] = 0xFF0090;
            button.textColours[kButtonPressed] = 0xFFFFFF;
            auto& r = receiver;
            BindThrough(button.Clicked, r, [this](ChengFengAnNiu1& sender) { return OnDownloadButton(sender, 0); });
            BindThrough(button.MouseReleased, r, [this](ChengFengAnNiu1& sender) { return OnDownloadButtonReleased(sender); });
            BindThrough(button.KeyPressed, r,
                        [this](ChengFengAnNiu1&, int key, int modifiers) { return OnSearchBoxKey(searchBox, key, modifiers); });
            BindThrough(button.MouseEntered, r,
                        [this](ChengFengAnNiu1& sender, int ex, int ey, int) { return OnButtonMouseEntered(sender, ex, ey); });
            BindThrough(button.MouseMoved, r,
                        [this](WindowControl& sender, int mx, int my, int) {
                            return TrackTagPanelHover(TagPanel, mx + sender.GetControlLeft(), my + sender.GetControlTop());
                        });
            (void)button.CreateControlWindow(TagPanel, 0, (panelHeight - buttonHeight) / 2, width, buttonHeight);
        }
        LayOutTagButtons();
        TagPanel.BringControlToTop();
        tagButton.BringControlToTop();
    }
    TagPanel.SetControlVisible(true);
    if (ResultList.IsControlVisible())
        PlaceResultList();
}

void ZhuChuangKouLei::PlaceResultList()
{
    int32_t top = banner.GetControlHeight();
    if (TagPanel.HasWindow() && TagPanel.IsControlVisible())
        top = std::max(top, TagPanel.GetControlTop() + TagPanel.GetControlHeight());
    ResultList.MoveControl(kKeepPosition, top, kKeepSize, GetClientHeight() - top);
}

void ZhuChuangKouLei::LayOutTagButtons()
{
    if (!TagPanel.HasWindow() || tagButtons.empty())
        return;
    // One row as tall as the search box; buttons that do not fit the panel's width go on to
    // further rows below it, so that every tag can be reached.
    const int32_t rowHeight = searchBox.GetControlHeight() - 2;
    const int32_t gap = Truncated(3 * DpiScale);
    const int32_t panelWidth = TagPanel.GetControlWidth();
    int32_t x = gap;
    int32_t top = 0;
    for (ChengFengAnNiu1& button : tagButtons) {
        const int32_t width = button.GetControlWidth();
        if (x > gap && x + width > panelWidth) {
            x = gap;
            top += rowHeight;
        }
        button.MoveControl(x, top + (rowHeight - button.GetControlHeight()) / 2, kKeepSize, kKeepSize);
        x += width + gap;
    }
    TagPanel.SetControlHeight(top + rowHeight);
}

void ZhuChuangKouLei::OnTagButtonClicked(ChengFengAnNiu1& sender)
{
    bool isTagButton = false;
    for (ChengFengAnNiu1& button : tagButtons) {
        const int32_t mark = &button == &sender ? 1 : 0;
        isTagButton = isTagButton || mark == 1;
        if (button.checked != mark) {
            button.checked = mark;
            button.RedrawButton();
        }
    }
    if (!isTagButton)
        return;
    tagText = sender.GetButtonTitle();
    FilterSearchList();
}
