#include "web/html_parser.h"

#include "commandset/text_helpers.h"
#include "framework/ui/messages.h"
#include "web/html_attributes.h"
#include "framework/core/text_pieces.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f'; }

// A tag name ends at a blank, "/" or ">" (so "<a-scene>" is not an "a" and "<p:shape>" not a "p").
constexpr uint64_t kNameEnders = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r') | (1ull << '\f') |
                                 (1ull << '/') | (1ull << '>');
bool EndsTagName(char16_t unit) { return unit < 64 && ((kNameEnders >> unit) & 1) != 0; }

char16_t AsciiLower(char16_t unit) { return static_cast<char16_t>(unit + (static_cast<char16_t>(unit - u'A') < 26 ? 32 : 0)); }

// Tag names are compared without ASCII case.
bool SameName(CWConstString a, CWConstString b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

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

// Every "<" of one page, read once: where its tag name lies in the page, whether it
// is a closing tag, and where the tag ends. Searches of the same page text share one scan.
//
// Nothing is read twice over: a tag name runs on over a following "<" ("<a<b" has the names
// "a<b" and "b"), so the names of one run of "<" end at one place, found by one pass from the
// back; the walks that find where start tags end stop at the next tag.
struct ChengFengWangYeJieXiLei::PageScan {
    struct Tag {
        int32_t start = 0;     // the "<"; the name begins after "<" or "</"
        int32_t end = -1;      // the ">" that ends the tag; -1 when none follows
        int32_t ownEnd = -1;   // the last character of the tag's own text: its ">", or the one before a tag it runs into
        uint32_t nameLength : 30 = 0;
        uint32_t closing : 1 = 0; // "</": a closing tag; it closes only as "</name" + blanks + ">"
        uint32_t closes : 1 = 0;

        int32_t NameBegin() const { return start + (closing ? 2 : 1); }
    };

    explicit PageScan(CWConstString text) : page(text)
    {
        tags.reserve(static_cast<size_t>(std::count(page.begin(), page.end(), u'<')));
        for (size_t at = 0; at < page.size(); ++at) {
            if (page[at] != u'<')
                continue;
            Tag& tag = tags.emplace_back();
            tag.start = static_cast<int32_t>(at);
            tag.closing = at + 1 < page.size() && page[at + 1] == u'/';
        }
        unitsRead = Size();
        FindNameEnds();
        FindClosingTagEnds();
        FindTagEnds();
    }

    // The name as written (letter case kept).
    CWConstString Name(const Tag& tag) const
    {
        return CWConstString(page).substr(static_cast<size_t>(tag.NameBegin()), static_cast<size_t>(tag.nameLength));
    }

    // The text a start tag's attributes are read from: up to its ">", or up to a tag it runs
    // into ("<a x=1 <b y=2>": x for a, y for b).
    CWConstString OwnText(const Tag& tag) const
    {
        return CWConstString(page).substr(static_cast<size_t>(tag.start), static_cast<size_t>(tag.ownEnd - tag.start + 1));
    }

    // The index of the tag that starts at start; tags.size() when none does.
    size_t TagAt(int32_t start) const
    {
        const auto found =
            std::lower_bound(tags.begin(), tags.end(), start, [](const Tag& tag, int32_t at) { return tag.start < at; });
        return found != tags.end() && found->start == start ? static_cast<size_t>(found - tags.begin()) : tags.size();
    }

    CWString page;
    std::vector<Tag> tags;
    int64_t unitsRead = 0; // characters read beyond the pass that finds every "<"

private:
    int32_t Size() const { return static_cast<int32_t>(page.size()); }

    // A name ends at the first blank, "/" or ">" after its beginning. Names are read from the
    // last tag back: a name that reaches the next "<" ends where that tag's name ends (or at its
    // "/"), so only the characters between one "<" and the next are read for each tag.
    void FindNameEnds()
    {
        for (size_t k = tags.size(); k-- > 0;) {
            Tag& tag = tags[k];
            const int32_t begin = std::min(tag.NameBegin(), Size());
            const int32_t limit = k + 1 < tags.size() ? tags[k + 1].start : Size();
            int32_t i = begin;
            while (i < limit && !EndsTagName(page[static_cast<size_t>(i)]))
                ++i;
            unitsRead += i - begin;
            int32_t nameEnd = i;
            if (i == limit && k + 1 < tags.size()) {
                const Tag& next = tags[k + 1];
                nameEnd = next.closing ? next.start + 1 : next.NameBegin() + static_cast<int32_t>(next.nameLength);
            }
            tag.nameLength = static_cast<uint32_t>(std::max(0, nameEnd - begin));
        }
    }

    // A closing tag closes when only blanks lie between its name and a ">". Each closing tag's
    // name ends where another one's cannot (a closing tag inside a name ends it at its "/").
    void FindClosingTagEnds()
    {
        for (Tag& tag : tags) {
            if (!tag.closing)
                continue;
            int32_t i = tag.NameBegin() + tag.nameLength;
            const int32_t from = i;
            while (i < Size() && IsBlank(page[static_cast<size_t>(i)]))
                ++i;
            unitsRead += i - from + 1;
            tag.closes = i < Size() && page[static_cast<size_t>(i)] == u'>';
            if (tag.closes)
                tag.end = i;
        }
    }

    // The ">" that ends a start tag is the first one outside a quoted attribute value (a quote
    // opens a value only after "="); when such a quote never closes, the first ">" after it.
    // Tags are walked from the last: a walk that meets the next "<" outside quotes ends where
    // that tag ends, so every character is walked about once and the scan stays linear.
    void FindTagEnds()
    {
        size_t noQuoteAfter[2] = {page.size(), page.size()}; // no ' or " at or after these
        for (size_t k = tags.size(); k-- > 0;) {
            size_t next = k + 1; // the next "<" the walk may meet outside quotes
            bool afterEquals = false;
            int32_t found = -1;
            if (tags[k].closes)
                continue; // ends at its ">", known already
            int32_t ownEnd = Size() - 1;
            int32_t nextStart = next < tags.size() ? tags[next].start : Size();
            int32_t i = tags[k].start + 1;
            for (; i < Size(); ++i) {
                if (i == nextStart) {
                    found = tags[next].end;
                    ownEnd = i - 1;
                    break;
                }
                const char16_t c = page[static_cast<size_t>(i)];
                if (c == u'>') {
                    found = ownEnd = i;
                    break;
                }
                if (afterEquals && (c == u'"' || c == u'\'')) {
                    const int which = c == u'"' ? 1 : 0;
                    const size_t from = static_cast<size_t>(i) + 1;
                    const size_t close = from >= noQuoteAfter[which] ? CWString::npos : page.find(c, from);
                    if (close == CWString::npos) {
                        noQuoteAfter[which] = std::min(noQuoteAfter[which], from);
                        const size_t greater = page.find(u'>', from);
                        found = greater == CWString::npos ? -1 : static_cast<int32_t>(greater);
                        ownEnd = found < 0 ? Size() - 1 : found;
                        unitsRead += ownEnd - i;
                        break;
                    }
                    // Tags inside the quoted value are tags of their own, walked on their own.
                    unitsRead += static_cast<int64_t>(close - from);
                    i = static_cast<int32_t>(close);
                    while (next < tags.size() && tags[next].start <= i)
                        ++next;
                    nextStart = next < tags.size() ? tags[next].start : Size();
                    afterEquals = false;
                    continue;
                }
                if (c == u'=')
                    afterEquals = true;
                else if (!IsBlank(c))
                    afterEquals = false;
            }
            unitsRead += i - tags[k].start;
            tags[k].end = found;
            tags[k].ownEnd = ownEnd;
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

// Numbers for the tag names of a page, equal for equal names (-1 for an empty name). A name that
// runs on over a "<" is the part up to that "<" followed by the name of the tag starting there, so
// it is numbered from that part and that tag's number: every character is hashed once, however
// long the runs of "<".
std::vector<int32_t> NumberNames(const ChengFengWangYeJieXiLei::PageScan& scan, int64_t& unitsRead)
{
    struct Key {
        CWConstString part; // up to and with the first "<", or the whole name
        int32_t rest;       // the number of the name after that "<"; -1 for none
        bool operator==(const Key& other) const { return rest == other.rest && SameName(part, other.part); }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            uint64_t hash = 0xCBF29CE484222325u ^ static_cast<uint64_t>(static_cast<uint32_t>(key.rest));
            for (char16_t unit : key.part)
                hash = (hash ^ AsciiLower(unit)) * 0x100000001B3u;
            return static_cast<size_t>(hash ^ (hash >> 29));
        }
    };
    std::unordered_map<Key, int32_t, KeyHash> numbers;
    std::vector<int32_t> result(scan.tags.size(), -1);
    for (size_t k = scan.tags.size(); k-- > 0;) {
        const auto& tag = scan.tags[k];
        if (tag.nameLength == 0)
            continue;
        const int32_t nameEnd = tag.NameBegin() + tag.nameLength;
        Key key{scan.Name(tag), -1};
        if (k + 1 < scan.tags.size() && scan.tags[k + 1].start < nameEnd) {
            const auto& next = scan.tags[k + 1];
            key.part = key.part.substr(0, static_cast<size_t>(next.start + 1 - tag.NameBegin()));
            key.rest = next.closing ? -1 : result[k + 1];
        }
        unitsRead += static_cast<int64_t>(key.part.size());
        result[k] = numbers.try_emplace(key, static_cast<int32_t>(numbers.size())).first->second;
    }
    return result;
}

// Start tags paired with the closing tags of their name in one pass over the page's tags, with
// one stack per name: a closing tag closes the latest open start tag of its name. So an element
// ends at the first closing tag before which as many closing tags as nested same-name start tags
// lie. Self-closing start tags are counted like any other.
struct Pairing {
    struct Element {
        int32_t tag;          // the start tag's index
        int32_t closeAt = -1; // the closing tag's index; -1 when none
        int32_t nested = 0;   // same-name start tags nested in the element
        int32_t closing = 0;  // same-name closing tags counted by its end search
    };
    std::vector<Element> elements; // the start tags of the paired names (every one for any name), in order

    struct Open {
        int32_t element;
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
    Pairing(const ChengFengWangYeJieXiLei::PageScan& scan, CWConstString tagName, MessagePump& pump, int64_t& unitsRead)
    {
        std::vector<int32_t> numbers;
        std::vector<NameState> states(1);
        if (tagName.empty()) {
            numbers = NumberNames(scan, unitsRead);
            int32_t names = 1;
            for (int32_t number : numbers)
                names = std::max(names, number + 1);
            states.resize(static_cast<size_t>(names));
        }
        for (size_t k = 0; k < scan.tags.size(); ++k) {
            pump.Step();
            const auto& tag = scan.tags[k];
            if (tagName.empty() && !tag.closing && tag.nameLength == 0)
                elements.push_back(Element{static_cast<int32_t>(k)});
            if (tag.nameLength == 0 || (!tagName.empty() && static_cast<size_t>(tag.nameLength) != tagName.size()))
                continue;
            if (!tagName.empty()) {
                unitsRead += tag.nameLength;
                if (!SameName(scan.Name(tag), tagName))
                    continue;
            }
            NameState& state = tagName.empty() ? states[static_cast<size_t>(numbers[k])] : states[0];
            if (!tag.closing) {
                state.open.push_back(Open{static_cast<int32_t>(elements.size()), state.starts++, state.closes});
                elements.push_back(Element{static_cast<int32_t>(k)});
            } else if (tag.closes) {
                if (!state.open.empty()) {
                    const Open opened = state.open.back();
                    state.open.pop_back();
                    Element& element = elements[static_cast<size_t>(opened.element)];
                    element.closeAt = static_cast<int32_t>(k);
                    element.nested = state.starts - opened.startOrdinal - 1;
                    element.closing = element.nested;
                }
                ++state.closes;
                state.startsAtLastClose = state.starts;
            }
        }
        // An element that never closes counted what lay up to the last closing tag of its name.
        for (const NameState& state : states) {
            for (const Open& opened : state.open) {
                Element& element = elements[static_cast<size_t>(opened.element)];
                element.nested = std::max(0, state.startsAtLastClose - opened.startOrdinal - 1);
                element.closing = std::max(0, state.closes - opened.closesBefore - 1);
            }
        }
    }
};

} // namespace

const ChengFengWangYeJieXiLei::PageScan& ChengFengWangYeJieXiLei::ScanOf(CWConstString page)
{
    if (!scan || scan->page != page) {
        scan = std::make_shared<const PageScan>(page);
        unitsRead += scan->unitsRead;
    }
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
    const Pairing pairing(pageScan, selector.tagName, pump, unitsRead);
    if (index == -1)
        foundPositions.reserve(foundPositions.size() + (anyTag ? 0 : pairing.elements.size()));
    AttributeRecords elementRecords;
    int32_t matches = 0;
    for (const Pairing::Element& element : pairing.elements) {
        pump.Step();
        const PageScan::Tag& tag = pageScan.tags[static_cast<size_t>(element.tag)];
        if (tag.end < 0)
            break; // a start tag that never closes ends the page
        const int32_t start = tag.start;
        const CWConstString startTag =
            CWConstString(ownPage).substr(static_cast<size_t>(start), static_cast<size_t>(tag.end - start + 1));
        if (!selector.records.empty()) {
            const CWConstString ownText = pageScan.OwnText(tag);
            unitsRead += static_cast<int64_t>(ownText.size());
            ParseHtmlAttributes(ownText, elementRecords);
            if (!AnyRecordMatches(selector.records, elementRecords))
                continue;
        }
        if (index >= 0 && ++matches != index + 1)
            continue;
        const int32_t length = static_cast<int32_t>(startTag.size());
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
        if (foundPositions.empty())
            continue;
        const std::shared_ptr<const PageScan> kept = scan; // the scan of page, made by the search
        std::vector<std::pair<size_t, size_t>> cuts;        // [first, last) in characters, by start
        for (size_t i = 0; i < foundPositions.size(); ++i) {
            const ChengFengWeiZhiLei& record = foundPositions[i];
            const size_t first = static_cast<size_t>(record.start) / 2;
            const size_t last = static_cast<size_t>(record.end) / 2;
            // The keep filter reads the start tag's own text up to its first ">" (without the
            // "<"), so neither deep nesting nor start tags running into one another make it
            // read an element's text more than once.
            if (!keepFilter.empty()) {
                const size_t at = kept->TagAt(static_cast<int32_t>(first));
                CWConstString text = at < kept->tags.size() ? kept->OwnText(kept->tags[at]).substr(1) : CWConstString();
                text = text.substr(0, text.find(u'>'));
                unitsRead += static_cast<int64_t>(text.size());
                if (MatchesAnyOf(text, keepFilter))
                    continue;
            }
            cuts.emplace_back(first, last);
        }
        // Elements nested in (or overlapping) another one go with it; the page is then copied
        // once without the cuts.
        CWString rest;
        rest.reserve(page.size());
        size_t from = 0;
        for (const auto& cut : cuts) {
            if (cut.second <= from)
                continue;
            if (cut.first > from)
                rest.append(page, from, cut.first - from);
            from = std::max(from, cut.second);
        }
        if (cuts.empty())
            continue;
        rest.append(page, std::min(from, page.size()));
        unitsRead += static_cast<int64_t>(page.size());
        page = std::move(rest);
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

template class Object<ChengFengWangYeJieXiLei>;
