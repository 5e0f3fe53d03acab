// Mouse, wheel, focus and close-timer handling of ChengFengZuGeKuang1. Coordinates are those of
// the whole open control (see combo_box.h); the canvases' bindings add their offset.
#include "dialogs/combo_box.h"

#include "commandset/window_commands.h"
#include "components/component_helpers.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/input_state.h"
#include "framework/core/text_pieces.h"

namespace {
// Poll interval of the close timer, in milliseconds. It is set when the pointer leaves an open
// control and cleared again when the pointer comes back or the list closes.
constexpr int kCloseTickMs = 50;

bool StartsWithIgnoringCase(CWConstString text, CWConstString prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}
} // namespace

int32_t ChengFengZuGeKuang1::CanvasTop(const WindowControl& canvas) const
{
    // Maps a canvas to its offset in whole-control coordinates: the list canvas gets ListTop() and
    // every other canvas FaceTop(). The hover tracker is then given y minus that offset.
    return &canvas == &listWindow.listCanvas ? ListTop() : FaceTop();
}

void ChengFengZuGeKuang1::OnComboLeftDown(int x, int y, int flags)
{
    // Taken before raising the event, because a handler may destroy the control; an expired token
    // means no member may be touched afterwards.
    const std::weak_ptr<int> alive = Alive();
    FaceMouseDown.Raise(*this, x, y, flags);
    if (alive.expired())
        return;
    // pressInside keeps the close timer from closing the list while this press lasts. pressPending
    // lets OnComboLeftUp act only on a press that began here.
    pressInside = 1;
    pressPending = 1;
}

void ChengFengZuGeKuang1::OnComboLeftUp(int x, int /*y*/, int /*flags*/)
{
    pressInside = 0;
    if (!pressPending)
        return;
    pressPending = 0;
    // While the list is open, or for a release at or right of the drop button less one scaled
    // spacing, the click only toggles the list and FaceClicked is not raised.
    if (isOpen || x >= GetDropButtonLeft() - ScaleByDpi(spacing)) {
        ToggleDropDown();
        return;
    }
    const std::weak_ptr<int> alive = Alive();
    const int64_t handled = FaceClicked.Raise(*this);
    // A FaceClicked handler that returns 1 takes the click. Otherwise the list opens, but an empty
    // list opens only when openWhenEmpty is set.
    if (alive.expired() || handled == 1)
        return;
    if (openWhenEmpty || ItemCount() > 0)
        ToggleDropDown();
}

void ChengFengZuGeKuang1::OnComboDoubleClick()
{
    const std::weak_ptr<int> alive = Alive();
    if (isOpen)
        ToggleDropDown();
    if (!alive.expired())
        DoubleClicked.Raise(*this);
}

void ChengFengZuGeKuang1::OnComboRightUp()
{
    const std::weak_ptr<int> alive = Alive();
    if (isOpen) {
        ToggleDropDown();
        if (alive.expired())
            return;
    }
    // Outside style 2 a right click pastes. A row whose text equals the clipboard text is
    // selected; if there is none, the selection and the edit box are cleared. In both cases the
    // edit box then holds the clipboard text.
    if (style != 2) {
        const CWString pasted = GetClipboardText();
        int32_t match = -1;
        for (int32_t i = 0; i < ItemCount() && match == -1; ++i)
            if (items[size_t(i)].text == pasted)
                match = i;
        if (match != -1) {
            SetCurrentItem(match);
            if (alive.expired())
                return;
        } else {
            requestedIndex = -1;
            currentIndex = -1;
            editBox.SetControlText(u"");
            RedrawComboBox();
        }
        editBox.SetControlText(pasted);
    } else if (GetCurrentIndex() != -1 && addressMode != 0) {
        const WenBenShuZuLei words = SplitText(items[size_t(GetCurrentIndex())].text, u" ", EmptyParts::Drop);
        CWString address = words.size() == 2 ? words[1] : words.size() == 1 ? words[0] : CWString();
        if (!address.empty() && !StartsWithIgnoringCase(address, u"http")) {
            if (addressMode == 2 && FindText(address, u"www.", 0, true) < 0)
                address = u"www." + address;
            address = u"http://" + address;
        }
        // Only web addresses leave through here: a row such as "httpd.conf" or "http-tool.sh"
        // starts with "http" but would otherwise be opened as a local file or program.
        if (StartsWithIgnoringCase(address, u"http://") || StartsWithIgnoringCase(address, u"https://"))
            OpenUrlInBrowser(address, u"");
    }
    if (!alive.expired())
        RightClicked.Raise(*this);
}

void ChengFengZuGeKuang1::OnComboWheel(int delta)
{
    if (scrollBar && scrollBar->IsControlVisible()) {
        scrollBar->SetScrollPosition(scrollBar->position + (delta > 0 ? -1 : 1));
        return;
    }
    if (!mouseInside)
        return;
    const int32_t count = ItemCount();
    const int32_t step = delta > 0 ? 1 : -1;
    int32_t row = GetCurrentIndex();
    // Separator rows and rows with a state cannot be chosen by a click, nor by the wheel.
    for (int32_t tries = 0; tries < (count > 0 ? count : 1); ++tries) {
        int32_t next = row - step;
        if (next < 0)
            next = count - 1;
        row = next <= count - 1 ? next : 0;
        if (count == 0 || items[size_t(row)].IsChoosable()) {
            const std::weak_ptr<int> alive = Alive();
            SetCurrentItem(row);
            if (!alive.expired())
                RaiseSelectionChanged();
            return;
        }
    }
}

void ChengFengZuGeKuang1::OnComboMouseMoved(WindowControl& canvas, int x, int y, int flags)
{
    // Tracked first: moving between the face and the list window leaves one canvas for the other,
    // and that leave must not wipe the hover row found below.
    bool repaint = false;
    // TrackMouseHover returning 1 marks an entry into the control: the pointer counts as inside
    // again and any pending close timer is stopped.
    if (hoverTracker.TrackMouseHover(canvas, x, y - CanvasTop(canvas)) == 1) {
        mouseInside = 1;
        repaint = true;
        closeTimer.SetTimerInterval(0);
    }
    const int32_t listTop = opensUpward ? 0 : faceHeight;
    // Finds the row under the pointer, measured from the top of the list band less half the
    // spacing. With a scaled spacing of 4, row height 20, the list band at 24 and y 71: d = 71 - 2
    // - 24 = 45, so the hover row is 2 + firstVisibleRow. Above the band, or below it when the
    // list opens upward, there is no hover row (-1).
    const int32_t d = y - ScaleByDpi(spacing) / 2 - listTop;
    hoverRow = d < 0 || (opensUpward && d > listHeight) ? -1 : d / GetRowHeight() + firstVisibleRow;
    if (hoverRow != lastHoverRow) {
        lastHoverRow = hoverRow;
        repaint = true;
    }
    // The face is the bottom band when the list opens upward and the top band otherwise.
    const bool inFace = opensUpward ? y > ComboClientHeight() - faceHeight : y < faceHeight;
    const int32_t onButton = x >= GetDropButtonLeft() && inFace ? 1 : 0;
    if (onButton != dropButtonHot) {
        dropButtonHot = onButton;
        repaint = true;
    }
    const std::weak_ptr<int> alive = Alive();
    if (repaint)
        RedrawComboBox();
    if (!alive.expired())
        ListMouseMoved.Raise(*this, x, y, flags);
}

void ChengFengZuGeKuang1::OnComboMouseLeft()
{
    mouseInside = 0;
    dropButtonHot = 0;
    hoverRow = -1;
    lastHoverRow = -1;
    RedrawComboBox();
    if (isOpen)
        closeTimer.SetTimerInterval(kCloseTickMs);
}

void ChengFengZuGeKuang1::OnCloseTimerTick()
{
    IsVirtualKeyDown(kVkLeftButton);
    // On each tick: with the left button up, the press is over and polling goes on. With it down
    // for a press that began in the face or the scroll bar, nothing happens. With it down for a
    // press anywhere else, the timer stops and the list closes, and focus goes back to the face if
    // the face had it.
    const bool down = IsVirtualKeyDown(kVkLeftButton);
    if (!down) {
        pressInside = 0;
        return;
    }
    if (pressInside)
        return;
    closeTimer.SetTimerInterval(0);
    if (isOpen) {
        isOpen = 0;
        if (faceFocused && faceCanvas.HasWindow())
            faceCanvas.SetControlFocus();
        RedrawComboBox();
    }
}

void ChengFengZuGeKuang1::OnFaceFocusChanged(bool focused)
{
    if (focused) {
        faceFocused = 1;
        return;
    }
    faceFocused = 0;
    // Losing focus closes the list at once; the redraw applies the change.
    isOpen = 0;
    RedrawComboBox();
}
