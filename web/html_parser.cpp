#include "web/html_parser.h"

#include "commandset/text_helpers.h"
#include "framework/messages.h"
#include "web/html_attributes.h"
#include "framework/text_pieces.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <numeric>
#include <vector>

namespace {

bool IsNameUnit(char16_t unit) { return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z'); }

// Dispatches the thread's pending window messages during a search, at most every 10 ms: often
// enough that windows stay alive, rarely enough that the search is not slowed by it.
class MessagePump {
public:
    void Step()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        ProcessPendingMessages();
        next = now + std::chrono::milliseconds(10);
    }

private:
    std::chrono::steady_clock::time_point next{};
};

// Where tag patterns occur in the lower-cased page. Every pattern begins with "<", so only the
// places of "<" are tried; each pattern's list is built once per search.
class TagIndex {
public:
    explicit TagIndex(CWString lowerPage) : lower(std::move(lowerPage))
    {
        for (size_t at = lower.find(u'<'); at != CWString::npos; at = lower.find(u'<', at + 1))
            lessThan.push_back(static_cast<int32_t>(at));
    }

    // Places of pattern ("<" + name) not followed by a letter or digit, so "<b" is not found in
    // "<body>" or "<br>"; the bare "<" is found everywhere.
    const std::vector<int32_t>& StartTags(const CWString& pattern)
    {
        return Lookup(startTags, pattern, [&](int32_t at) {
            const size_t after = static_cast<size_t>(at) + pattern.size();
            return pattern.size() == 1 || after >= lower.size() || !IsNameUnit(lower[after]);
        });
    }

    // Every place of pattern.
    const std::vector<int32_t>& Occurrences(const CWString& pattern)
    {
        return Lookup(occurrences, pattern, [](int32_t) { return true; });
    }

    // The first ">" at or after from; -1 when there is none.
    int32_t FindGreaterThan(int32_t from) const
    {
        const size_t found = lower.find(u'>', static_cast<size_t>(from));
        return found == CWString::npos ? -1 : static_cast<int32_t>(found);
    }

private:
    template <class Accept>
    const std::vector<int32_t>& Lookup(std::map<CWString, std::vector<int32_t>>& cache, const CWString& pattern,
                                       Accept accept)
    {
        auto [entry, isNew] = cache.try_emplace(pattern);
        if (isNew) {
            const CWConstString view(lower);
            for (int32_t at : lessThan) {
                if (view.substr(static_cast<size_t>(at), pattern.size()) == pattern && accept(at))
                    entry->second.push_back(at);
            }
        }
        return entry->second;
    }

    CWString lower;
    std::vector<int32_t> lessThan;
    std::map<CWString, std::vector<int32_t>> startTags;
    std::map<CWString, std::vector<int32_t>> occurrences;
};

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

bool StartsWith(CWConstString text, CWConstString prefix) { return text.substr(0, prefix.size()) == prefix; }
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

struct ChengFengWangYeJieXiLei::Search {
    TagIndex index;
    MessagePump pump;
};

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

    // Handlers run while the search dispatches messages; the page they might change is not the
    // one searched.
    const CWString ownPage(page);
    const Selector selector = ReadSelector(selectorText);
    const bool anyTag = selector.tagName.empty();
    Search search{TagIndex(AsciiLowerText(ownPage)), {}};
    AttributeRecords elementRecords;
    int32_t matches = 0;
    for (const int32_t start : search.index.StartTags(u"<" + selector.tagName)) {
        search.pump.Step();
        const int32_t greaterThan = search.index.FindGreaterThan(start + 1);
        if (greaterThan < 0)
            break; // a start tag that never closes ends the page
        const CWConstString startTag =
            CWConstString(ownPage).substr(static_cast<size_t>(start), static_cast<size_t>(greaterThan - start + 1));
        if (anyTag && StartsWith(startTag, u"</"))
            continue;
        if (!selector.records.empty()) {
            ParseHtmlAttributes(startTag, elementRecords);
            if (!AnyRecordMatches(selector.records, elementRecords))
                continue;
        }
        if (index >= 0 && ++matches != index + 1)
            continue;
        const CWString name = anyTag ? AsciiLowerText(TagNameOf(startTag)) : selector.tagName;
        const int32_t length = static_cast<int32_t>(startTag.size());
        const int32_t end = EndsWith(startTag, u"/>") ? start + length : EndOfElement(search, start, length, name);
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

// The element ends with the first closing tag before which as many closing tags as nested
// same-name start tags lie; without one it is its start tag alone.
int32_t ChengFengWangYeJieXiLei::EndOfElement(Search& search, int32_t start, int32_t startTagLength,
                                              CWConstString tagName)
{
    startTagNestCount = 0;
    closingTagNestCount = 0;
    const CWString endPattern = u"</" + CWString(tagName) + u">";
    const std::vector<int32_t>& closes = search.index.Occurrences(endPattern);
    const std::vector<int32_t>& nests = search.index.StartTags(u"<" + CWString(tagName));
    auto nest = std::upper_bound(nests.begin(), nests.end(), start);
    const auto firstClose = std::upper_bound(closes.begin(), closes.end(), start);
    for (auto close = firstClose; close != closes.end(); ++close) {
        search.pump.Step();
        for (; nest != nests.end() && *nest < *close; ++nest)
            ++startTagNestCount;
        closingTagNestCount = static_cast<int32_t>(close - firstClose);
        if (startTagNestCount == closingTagNestCount)
            return *close + static_cast<int32_t>(endPattern.size());
    }
    return start + startTagLength;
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
            if (!keepFilter.empty()) {
                const CWString startTag = ExtractBetween(GetFoundElementText(static_cast<int32_t>(i)), u"<", u">");
                if (MatchesAnyOf(startTag, keepFilter))
                    continue;
            }
            const ChengFengWeiZhiLei& record = foundPositions[i];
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
    if (n < 2)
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
