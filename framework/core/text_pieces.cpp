/*
 * Trims texts and splits them into parts; both splitters cut raw pieces and pass each to AddPart,
 * which trims it and keeps or drops it.
 */
#include "framework/core/text_pieces.h"

namespace {

void AddPart(WenBenShuZuLei& parts, CWConstString part, EmptyParts empty)
{
    CWString trimmed = TrimSpaces(part);
    // A part of only blanks is empty once trimmed, so Drop removes it too.
    if (!trimmed.empty() || empty == EmptyParts::Keep)
        parts.push_back(std::move(trimmed));
}

} // namespace

CWString TrimSpaces(CWConstString text)
{
    size_t first = 0;
    size_t last = text.size();
    // Tab, CR, LF and NUL are trimmed like spaces.
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return CWString(text.substr(first, last - first));
}

WenBenShuZuLei SplitTextByChars(CWConstString text, CWConstString separators, EmptyParts empty)
{
    WenBenShuZuLei parts;
    size_t begin = 0;
    // Going to text.size() adds the last part. Example: "a,,b" split at "," gives "a", "", "b"
    // with Keep and "a", "b" with Drop.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != CWConstString::npos) {
            AddPart(parts, text.substr(begin, i - begin), empty);
            begin = i + 1;
        }
    }
    return parts;
}

WenBenShuZuLei SplitText(CWConstString text, CWConstString separator, EmptyParts empty)
{
    WenBenShuZuLei parts;
    // An empty separator would match everywhere, so the whole text is one part.
    if (separator.empty()) {
        AddPart(parts, text, empty);
        return parts;
    }
    size_t begin = 0;
    for (size_t found = text.find(separator); found != CWConstString::npos; found = text.find(separator, begin)) {
        AddPart(parts, text.substr(begin, found - begin), empty);
        // The search resumes after the separator: "aaa" split at "aa" gives "" and "a".
        begin = found + separator.size();
    }
    AddPart(parts, text.substr(begin), empty);
    return parts;
}
