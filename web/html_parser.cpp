#include "web/html_parser.h"

#include "commandset/text_helpers.h"
#include "framework/messages.h"
#include "web/html_attributes.h"
#include "framework/text_pieces.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <unordered_map>
#include <numeric>
#include <vector>

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f'; }

// A tag name ends at a blank, "/" or ">" (so "<a-scene>" is not an "a" and "<p:shape>" not a "p").
bool EndsTagName(char16_t unit) { return IsBlank(unit) || unit == u'/' || unit == u'>'; }

// Dispatches the thread's pending window messages during a search, at most every 10 ms: often
// enough that windows stay alive, rarely enough that the search is not slowed by it.
class MessagePump {
public:
    void Step()
    {
        if (++calls % 256 != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        ProcessPendingMessages();
        next = now + std::chrono::milliseconds(10);
    }

private:
    uint32_t calls = 255; // the first step dispatches
    std::chrono::steady_clock::time_point next{};
};

} // namespace

// Every "<" of one page, read once: where its tag name lies in the lower-cased page, whether it
// is a closing tag, and where the tag ends. Searches of the same page text share one scan.
struct ChengFengWangYeJieXiLei::PageScan {
    struct Tag {
        int32_t start = 0;       // the "<"; the name begins after "<" or "</"
        int32_t end = -1;        // the ">" that ends the tag; -1 when none follows
        uint32_t nameLength : 30 = 0;
        uint32_t closing : 1 = 0; // "</": a closing tag; it closes only as "</name" + blanks + ">"
        uint32_t closes : 1 = 0;

        int32_t NameBegin() const { return start + (closing ? 2 : 1); }
    };

    explicit PageScan(CWConstString text) : page(text), lower(text)
    {
        for (char16_t& unit : lower) // ASCII letters only, in a loop the compiler can widen
            unit = static_cast<char16_t>(unit + (static_cast<char16_t>(unit - u'A') < 26 ? 32 : 0));
        tags.reserve(static_cast<size_t>(std::count(lower.begin(), lower.end(), u'<')));
        for (size_t at = lower.find(u'<'); at != CWString::npos; at = lower.find(u'<', at + 1))
            tags.push_back(ReadTag(static_cast<int32_t>(at)));
        FindTagEnds();
    }

    CWConstString Name(const Tag& tag) const
    {
        return CWConstString(lower).substr(static_cast<size_t>(tag.NameBegin()), tag.nameLength);
    }

    CWString page;
    CWString lower;
    std::vector<Tag> tags;

private:
    // Longer names are cut here (no element has such a name).
    static constexpr int32_t kLongestName = 1 << 20;

    int32_t Size() const { return static_cast<int32_t>(lower.size()); }

    Tag ReadTag(int32_t at) const
    {
        Tag tag;
        tag.start = at;
        tag.closing = at + 1 < Size() && lower[static_cast<size_t>(at) + 1] == u'/';
        int32_t i = tag.NameBegin();
        while (i < Size() && !EndsTagName(lower[static_cast<size_t>(i)]) && i - tag.NameBegin() < kLongestName)
            ++i;
        tag.nameLength = static_cast<uint32_t>(i - tag.NameBegin());
        if (tag.closing) {
            while (i < Size() && IsBlank(lower[static_cast<size_t>(i)]))
                ++i;
            tag.closes = i < Size() && lower[static_cast<size_t>(i)] == u'>';
            if (tag.closes)
                tag.end = i;
        }
        return tag;
    }

    // The ">" that ends a start tag is the first one outside a quoted attribute value (a quote
    // opens a value only after "="); when such a quote never closes, the first ">" after it.
    // Tags are walked from the last: a walk that meets the next "<" outside quotes ends where
    // that tag ends, so every character is walked about once and the scan stays linear.
    void FindTagEnds()
    {
        size_t noQuoteAfter[2] = {lower.size(), lower.size()}; // no ' or " at or after these
        for (size_t k = tags.size(); k-- > 0;) {
            size_t next = k + 1; // the next "<" the walk may meet outside quotes
            bool afterEquals = false;
            int32_t found = -1;
            for (int32_t i = tags[k].start + 1; i < Size(); ++i) {
                if (next < tags.size() && tags[next].start == i) {
                    found = tags[next].end;
                    break;
                }
                const char16_t c = lower[static_cast<size_t>(i)];
                if (c == u'>') {
                    found = i;
                    break;
                }
                if (afterEquals && (c == u'"' || c == u'\'')) {
                    const int which = c == u'"' ? 1 : 0;
                    const size_t from = static_cast<size_t>(i) + 1;
                    const size_t close = from >= noQuoteAfter[which] ? CWString::npos : lower.find(c, from);
                    if (close == CWString::npos) {
                        noQuoteAfter[which] = std::min(noQuoteAfter[which], from);
                        const size_t greater = lower.find(u'>', from);
                        found = greater == CWString::npos ? -1 : static_cast<int32_t>(greater);
                        break;
                    }
                    // Tags inside the quoted value are tags of their own, walked on their own.
                    i = static_cast<int32_t>(close);
                    while (next < tags.size() && tags[next].start <= i)
                        ++next;
                    afterEquals = false;
                    continue;
                }
                if (c == u'=')
                    afterEquals = true;
                else if (!IsBlank(c))
                    afterEquals = false;
            }
            if (!tags[k].closes)
                tags[k].end = found;
        }
    }
};

namespace {

struct Selector {
    CWString tagName; // lower-cased
    AttributeRecords records;
};

// A selector with "<" is a literal start tag; otherwise "tag,name=value,...".
Selector ReadSelector(CWConstString text)
{
    Selector selector;
    if (text.find(u'<') != CWConstString::npos) {
        selector.tagName = AsciiLowerText(TagNameOf(text));
        ParseHtmlAttributes(text, selector.records);
        return selector;
    }
    const WenBenShuZuLei parts = SplitText(AsciiLowerText(text), u",", EmptyParts::Keep);
    selector.tagName = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        const WenBenShuZuLei pieces = SplitText(parts[i], u"=", EmptyParts::Drop);
        if (!pieces.empty())
            AddAttributeRecords(pieces[0], pieces.size() > 1 ? pieces[1] : CWString(), selector.records);
    }
    return selector;
}

bool RecordMatches(const ChengFengJianZhiLei& wanted, const ChengFengJianZhiLei& record)
{
    return (wanted.key.empty() || wanted.key == record.key) && (wanted.value.empty() || wanted.value == record.value);
}

// The selector's records are alternatives: one match of any of them is enough.
bool AnyRecordMatches(const AttributeRecords& wanted, const AttributeRecords& records)
{
    return std::any_of(wanted.begin(), wanted.end(), [&](const ChengFengJianZhiLei& w) {
        return std::any_of(records.begin(), records.end(), [&](const ChengFengJianZhiLei& r) { return RecordMatches(w, r); });
    });
}

bool EndsWith(CWConstString text, CWConstString suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Positions are stored in bytes of the UTF-16 page and must fit 32 bits.
constexpr size_t kLargestPage = INT32_MAX / 2 - 1;

// The text between an element's "<" and the next ">" within it.
CWConstString StartTagText(const CWString& page, const ChengFengWeiZhiLei& record)
{
    const size_t start = static_cast<size_t>(record.start) / 2;
    if (record.start < 0 || record.end < record.start || start >= page.size())
        return {};
    const CWConstString element = CWConstString(page).substr(start, static_cast<size_t>(record.end - record.start) / 2);
    const size_t greaterThan = element.find(u'>', 1);
    return greaterThan == CWConstString::npos ? CWConstString() : element.substr(1, greaterThan - 1);
}

WenBenShuZuLei SplitUntrimmed(CWConstString text, char16_t separator)
{
    WenBenShuZuLei parts;
    size_t begin = 0;
    for (size_t at = text.find(separator); at != CWConstString::npos; at = text.find(separator, begin)) {
        parts.emplace_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    parts.emplace_back(text.substr(begin));
    return parts;
}

} // namespace

namespace {

// Start tags paired with the closing tags of their name in one pass over the page's tags, with
// one stack per name: a closing tag closes the latest open start tag of its name. So an element
// ends at the first closing tag before which as many closing tags as nested same-name start tags
// lie. Self-closing start tags are counted like any other.
struct Pairing {
    struct Element {
        int32_t closeAt = -1; // the closing tag's index; -1 when none
        int32_t nested = 0;   // same-name start tags nested in the element
        int32_t closing = 0;  // same-name closing tags counted by its end search
    };
    std::vector<Element> elements; // by tag
    size_t startTags = 0;          // start tags of the paired names

    struct Open {
        int32_t tag;
        int32_t startOrdinal;
        int32_t closesBefore;
    };
    struct NameState {
        std::vector<Open> open;
        int32_t starts = 0;
        int32_t closes = 0;
        int32_t startsAtLastClose = 0;
    };

    // Only tags whose name is tagName are paired; with an empty tagName every name is.
    Pairing(const ChengFengWangYeJieXiLei::PageScan& scan, CWConstString tagName, MessagePump& pump)
        : elements(scan.tags.size())
    {
        std::unordered_map<CWConstString, NameState> states;
        NameState single;
        for (size_t k = 0; k < scan.tags.size(); ++k) {
            pump.Step();
            const auto& tag = scan.tags[k];
            if (tag.nameLength == 0 || (!tagName.empty() && tag.nameLength != tagName.size()))
                continue;
            const CWConstString name = scan.Name(tag);
            if (!tagName.empty() && name != tagName)
                continue;
            NameState& state = tagName.empty() ? states[name] : single;
            if (!tag.closing) {
                ++startTags;
                state.open.push_back(Open{static_cast<int32_t>(k), state.starts++, state.closes});
            } else if (tag.closes) {
                if (!state.open.empty()) {
                    const Open opened = state.open.back();
                    state.open.pop_back();
                    Element& element = elements[static_cast<size_t>(opened.tag)];
                    element.closeAt = static_cast<int32_t>(k);
                    element.nested = state.starts - opened.startOrdinal - 1;
                    element.closing = element.nested;
                }
                ++state.closes;
                state.startsAtLastClose = state.starts;
            }
        }
        // An element that never closes counted what lay up to the last closing tag of its name.
        const auto settle = [&](const NameState& state) {
            for (const Open& opened : state.open) {
                Element& element = elements[static_cast<size_t>(opened.tag)];
                element.nested = std::max(0, state.startsAtLastClose - opened.startOrdinal - 1);
                element.closing = std::max(0, state.closes - opened.closesBefore - 1);
            }
        };
        settle(single);
        for (const auto& entry : states)
            settle(entry.second);
    }
};

} // namespace

const ChengFengWangYeJieXiLei::PageScan& ChengFengWangYeJieXiLei::ScanOf(CWConstString page)
{
    if (!scan || scan->page != page)
        scan = std::make_shared<const PageScan>(page);
    return *scan;
}

CWString ChengFengWangYeJieXiLei::FindHtmlElement(CWConstString page, CWConstString selectorText, int32_t index,
                                                  bool keepResults)
{
    if (index < 0 && !keepResults)
        foundPositions.clear();
    if (index == -1)
        pageText = page;
    if (index < -1)
        pageText.clear();
    if (page.size() > kLargestPage)
        return index == -1 ? TextFromInteger(static_cast<int64_t>(foundPositions.size())) : CWString();

    // Handlers run while the search dispatches messages; the scan keeps its own copy of the page,
    // so a page they change is not the one searched.
    MessagePump pump;
    pump.Step();
    ScanOf(page);
    const std::shared_ptr<const PageScan> kept = scan;
    const PageScan& pageScan = *kept;
    const CWString& ownPage = pageScan.page;
    const Selector selector = ReadSelector(selectorText);
    const bool anyTag = selector.tagName.empty();
    const Pairing pairing(pageScan, selector.tagName, pump);
    if (index == -1)
        foundPositions.reserve(foundPositions.size() + (anyTag ? 0 : pairing.startTags));
    AttributeRecords elementRecords;
    int32_t matches = 0;
    for (size_t k = 0; k < pageScan.tags.size(); ++k) {
        pump.Step();
        const PageScan::Tag& tag = pageScan.tags[k];
        if (tag.closing || (!anyTag && (tag.nameLength != selector.tagName.size() || pageScan.Name(tag) != selector.tagName)))
            continue;
        if (tag.end < 0)
            break; // a start tag that never closes ends the page
        const int32_t start = tag.start;
        const CWConstString startTag =
            CWConstString(ownPage).substr(static_cast<size_t>(start), static_cast<size_t>(tag.end - start + 1));
        if (!selector.records.empty()) {
            ParseHtmlAttributes(startTag, elementRecords);
            if (!AnyRecordMatches(selector.records, elementRecords))
                continue;
        }
        if (index >= 0 && ++matches != index + 1)
            continue;
        const int32_t length = static_cast<int32_t>(startTag.size());
        const Pairing::Element& element = pairing.elements[k];
        const int32_t closeAt = element.closeAt;
        int32_t end = start + length;
        if (!EndsWith(startTag, u"/>")) {
            startTagNestCount = element.nested;
            closingTagNestCount = element.closing;
            if (closeAt >= 0)
                end = pageScan.tags[static_cast<size_t>(closeAt)].end + 1;
        }
        if (index == -1) {
            ChengFengWeiZhiLei& record = foundPositions.emplace_back();
            record.nestedCount = startTagNestCount;
            record.start = start * 2;
            record.end = end * 2;
            continue;
        }
        lastElementText = ownPage.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        return lastElementText;
    }
    return index == -1 ? TextFromInteger(static_cast<int64_t>(foundPositions.size())) : CWString();
}

int32_t ChengFengWangYeJieXiLei::FindAllHtmlElements(CWConstString page, CWConstString selectorList)
{
    WenBenShuZuLei selectors = SplitText(selectorList, u"|", EmptyParts::Drop);
    if (selectors.empty())
        selectors.emplace_back();
    for (size_t i = 0; i < selectors.size(); ++i)
        FindHtmlElement(page, selectors[i], -1, i > 0);
    SortPositionsByStart(foundPositions);
    return static_cast<int32_t>(foundPositions.size());
}

CWString ChengFengWangYeJieXiLei::GetFoundElementText(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= foundPositions.size())
        return {};
    const ChengFengWeiZhiLei& record = foundPositions[static_cast<size_t>(index)];
    const size_t start = static_cast<size_t>(record.start) / 2;
    if (record.start < 0 || record.end < record.start || start > pageText.size())
        return {};
    return pageText.substr(start, static_cast<size_t>(record.end - record.start) / 2);
}

void ChengFengWangYeJieXiLei::RemoveHtmlElements(CWString& page, CWConstString tagList, CWConstString keepFilter)
{
    for (const CWString& tag : SplitText(tagList, u"|", EmptyParts::Drop)) {
        FindAllHtmlElements(page, tag);
        std::vector<std::pair<size_t, size_t>> cuts; // [first, last) in characters, by start
        for (size_t i = 0; i < foundPositions.size(); ++i) {
            const ChengFengWeiZhiLei& record = foundPositions[i];
            // The keep filter reads the text between the element's "<" and the next ">" only, so
            // deep nesting does not copy every element's whole text.
            if (!keepFilter.empty() && MatchesAnyOf(StartTagText(pageText, record), keepFilter))
                continue;
            cuts.emplace_back(static_cast<size_t>(record.start) / 2, static_cast<size_t>(record.end) / 2);
        }
        // Elements nested in (or overlapping) another one go with it; cutting from the back keeps
        // the earlier places valid.
        std::vector<std::pair<size_t, size_t>> merged;
        for (const auto& cut : cuts) {
            if (!merged.empty() && cut.first < merged.back().second)
                merged.back().second = std::max(merged.back().second, cut.second);
            else
                merged.push_back(cut);
        }
        for (auto cut = merged.rbegin(); cut != merged.rend(); ++cut)
            page.erase(cut->first, cut->second - cut->first);
    }
}

bool MatchesAnyOf(CWConstString text, CWConstString list, MatchMode mode, CWConstString suffixes, CWConstString separators)
{
    WenBenShuZuLei items = SplitTextByChars(list, separators, EmptyParts::Drop);
    if (!suffixes.empty()) {
        WenBenShuZuLei combined;
        for (const CWString& item : items) {
            for (const CWString& suffix : SplitUntrimmed(suffixes, u'|'))
                combined.push_back(item + suffix);
        }
        items = std::move(combined);
    }
    for (const CWString& item : items) {
        if (item.empty())
            continue;
        const bool hit = mode == MatchMode::Equals ? EqualsIgnoreAsciiCase(item, text) : FindText(text, item, 0, true) >= 0;
        if (mode == MatchMode::ContainsAll && !hit)
            return false;
        if (mode != MatchMode::ContainsAll && hit)
            return true;
    }
    return mode == MatchMode::ContainsAll;
}

void SortPositionsByStart(ObjectArray<ChengFengWeiZhiLei>& positions)
{
    const size_t n = positions.size();
    // Already in order (one selector's results are): the sort would leave them as they are.
    if (n < 2 || std::is_sorted(positions.begin(), positions.end(),
                                [](const ChengFengWeiZhiLei& a, const ChengFengWeiZhiLei& b) { return a.start < b.start; }))
        return;
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (size_t gap = n / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < n; ++i) {
            const size_t moving = order[i];
            size_t j = i;
            for (; j >= gap && positions[order[j - gap]].start > positions[moving].start; j -= gap)
                order[j] = order[j - gap];
            order[j] = moving;
        }
    }
    ObjectArray<ChengFengWeiZhiLei> sorted;
    sorted.reserve(n);
    for (size_t at : order)
        sorted.push_back(positions[at]);
    positions = std::move(sorted);
}
