#pragma once
// ChengFengXiangMu: one row of the drawn combo box, and the item text that fills a combo box at
// once: one row per line (CR LF), five fields per row (text, value, icon index, extra value,
// state) separated by the field separator, an optional first line "{参数分隔符}" + separator that
// changes the separator, "[-]" as the text of a separator row and "{124}" for "|" in the text.
//
// Pure functions on texts; the combo box (combo_box.h) keeps the rows.

#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <cstdint>

inline constexpr char16_t kSeparatorRowText[] = u"[-]";
inline constexpr char16_t kSeparatorHeader[] = u"{参数分隔符}";
inline constexpr char16_t kDefaultFieldSeparator[] = u"|";

class ChengFengXiangMu : public Object<ChengFengXiangMu> {
public:
    static constexpr char kClassName[] = "ChengFengXiangMu";

    CWString text;          // exactly "[-]": a separator row
    int32_t value = 0;      // colour mode: a COLORREF (-2 the control's colour, -1 white)
    int32_t iconIndex = 0;  // picture of the control's picture group; no picture when out of range
    int32_t extraValue = 0; // carried for the owner; -1 when not given
    int32_t state = 0;      // 0 normal, 1 grey, above 1 the text colour; nonzero: cannot be chosen

    bool IsSeparatorRow() const { return text == kSeparatorRowText; }
    // Neither a separator row nor a row with a nonzero state.
    bool IsChoosable() const { return !IsSeparatorRow() && state == 0; }

    static constexpr auto Fields()
    {
        using C = ChengFengXiangMu;
        return std::tuple{CF_FIELD(C, text), CF_FIELD(C, value), CF_FIELD(C, iconIndex), CF_FIELD(C, extraValue),
                          CF_FIELD(C, state)};
    }
};
extern template class Object<ChengFengXiangMu>;

// An item text whose lines are separated by lone LF (no CR LF anywhere) is first paired: split at
// every CR or LF, parts 2k and 2k+1 joined by the separator into one line, an odd last part
// dropped, lines joined with CR LF. Any other text comes back unchanged.
CWString PairLineFeedItemText(CWConstString text, CWConstString separator);

// The rows of an item text (after pairing). A separator header in line 0 replaces separator
// (which stays in force for later texts) and gives no row.
ObjectArray<ChengFengXiangMu> ParseItemText(CWConstString text, CWString& separator, bool emptyIconMeansFirst);
