#pragma once
// ChengFengWangYeJieXiLei, the HTML text parser: finds elements in the text of a page without
// building a tree. A start tag is "<" + tag name, the name ending at a blank, "/" or ">" (so it
// runs on over a "<": "<a<b>" holds a start tag named "a<b" and one named "b"); it ends at the
// first ">" outside a quoted attribute value. A start tag that runs into the next "<" outside
// quotes ends where that tag ends, and its attributes are read up to that "<". An element ends
// at the closing tag that balances the same-name start tags nested in it ("</div>", ASCII case
// ignored, blanks allowed before the ">"), else it is its start tag alone. Tags inside comments
// and scripts count; end tags that HTML lets a page leave out are not inferred.
//
// Each search is linear in the page, whatever its runs of "<": the page's tags are read once (and
// kept for further searches of the same text), and start and closing tags are paired in one pass.
//
// Selectors:
//   "div"                    every div (an empty tag name matches every start tag);
//   "div,class=main,id=x"    a div with any one of these attribute words (alternatives);
//   "input,id"               an input that has an id;
//   "<meta http-equiv=refresh>"  a literal start tag (any selector holding "<"): its tag name and
//                            attribute words, compared without case.
// Positions in found records are byte offsets into the page's UTF-16 bytes (twice the character
// index; start on the "<", end just past the element); the search itself runs over whole code
// units only.
//
// Runs on the calling thread. On the main thread it dispatches pending window messages while it
// searches, so handlers may run meanwhile; they must not use the same parser object.

#include "commandset/position_record.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <memory>

class ChengFengWangYeJieXiLei : public Object<ChengFengWangYeJieXiLei> {
public:
    static constexpr char kClassName[] = "ChengFengWangYeJieXiLei";

    // index >= 0: the outer text of the index-th matching element in order of start ("" when
    //   there are fewer); found positions and the kept page stay as they were.
    // index -1: appends every matching element to found positions and keeps the page for
    //   GetFoundElementText; returns the number of found positions as decimal text.
    // index < -1: the first matching element's text; the kept page is emptied.
    // A negative index without keepResults clears found positions first.
    CWString FindHtmlElement(CWConstString page, CWConstString selector, int32_t index = 0, bool keepResults = false);
    // Every element of any of the "|"-separated selectors, found positions sorted by start.
    // Returns the number of found positions.
    int32_t FindAllHtmlElements(CWConstString page, CWConstString selectorList);
    // The outer text of found position index; "" when out of range.
    CWString GetFoundElementText(int32_t index) const;
    // Removes from page every element of the "|"-separated tags (or selectors), except those
    // whose start tag (up to its first ">") contains an item of the "|"-separated keep filter
    // (ASCII case ignored). Elements are cut at the places they were found; nested ones go with
    // their parent.
    void RemoveHtmlElements(CWString& page, CWConstString tagList, CWConstString keepFilter = {});

    // Start tags and closing tags of the element's name counted by the last end search.
    int32_t startTagNestCount = 0;
    int32_t closingTagNestCount = 0;
    ObjectArray<ChengFengWeiZhiLei> foundPositions;
    CWString pageText;        // the page the found positions refer to
    CWString lastElementText; // the last text a single-element search returned

    static constexpr auto Fields()
    {
        using C = ChengFengWangYeJieXiLei;
        return std::tuple{CF_FIELD(C, startTagNestCount), CF_FIELD(C, closingTagNestCount), CF_FIELD(C, foundPositions),
                          CF_FIELD(C, pageText), CF_FIELD(C, lastElementText)};
    }

    // The tags of one page, read once and kept for later searches of the same page text.
    struct PageScan;

    // Characters the searches of this object have read so far (scanning pages, pairing tags,
    // reading start tags): the work done, which grows in proportion to the pages searched.
    int64_t UnitsRead() const { return unitsRead; }

private:
    const PageScan& ScanOf(CWConstString page);
    std::shared_ptr<const PageScan> scan;
    int64_t unitsRead = 0;
};
extern template class Object<ChengFengWangYeJieXiLei>;

enum class MatchMode : int32_t {
    Contains = 0, // true when text contains any item
    ContainsAll = 1,
    Equals = 2, // true when text equals any item
};

// Tests text against the items of list (split at any of the separator characters, trimmed, empty
// ones dropped; each item followed in turn by each "|"-separated suffix when suffixes is not
// empty). ASCII case is ignored. An empty list gives false, except for ContainsAll.
bool MatchesAnyOf(CWConstString text, CWConstString list, MatchMode mode = MatchMode::Contains,
                  CWConstString suffixes = {}, CWConstString separators = u"|");

// Shell sort of found positions by start (gaps n/2, n/4, ..., 1; an entry moves only past
// entries with a greater start).
void SortPositionsByStart(ObjectArray<ChengFengWeiZhiLei>& positions);
