/*
 * Turns a combo box's item text into rows. Each CR LF line is split at the field separator into
 * text, value, picture index, extra value and state, and missing fields are read as empty. A
 * leading header line sets the separator instead of giving a row. A text made with lone line feeds
 * is first paired into such lines.
 */
#include "dialogs/combo_items.h"

#include "commandset/text_helpers.h"

#include <cstdint>

namespace {
// Parts between every occurrence of separator, untrimmed, empty ones kept.
WenBenShuZuLei SplitKeepingEmpty(CWConstString text, CWConstString separator)
{
    WenBenShuZuLei parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    for (size_t found = text.find(separator); found != CWConstString::npos; found = text.find(separator, start)) {
        parts.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again; each "{124}" becomes "|" once.
CWString ReplaceAll(CWString text, CWConstString from, CWConstString to)
{
    for (size_t at = text.find(from); at != CWString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

ChengFengXiangMu RowFromLine(CWConstString line, CWConstString separator, bool emptyIconMeansFirst)
{
    WenBenShuZuLei fields = SplitKeepingEmpty(line, separator);
    fields.resize(5);
    ChengFengXiangMu row;
    row.text = ReplaceAll(fields[0], u"{124}", u"|");
    row.value = ReadLeadingInteger(fields[1]);
    // An empty picture field gives -1 (no picture) unless emptyIconMeansFirst is set; an empty
    // extra-value field always gives -1.
    row.iconIndex = fields[2].empty() && !emptyIconMeansFirst ? -1 : ReadLeadingInteger(fields[2]);
    row.extraValue = fields[3].empty() ? -1 : ReadLeadingInteger(fields[3]);
    row.state = ReadLeadingInteger(fields[4]);
    return row;
}
} // namespace

CWString PairLineFeedItemText(CWConstString text, CWConstString separator)
{
    // Only a text that has LF and no CR LF anywhere is paired.
    if (text.find(u"\r\n") != CWConstString::npos || text.find(u'\n') == CWConstString::npos)
        return CWString(text);
    WenBenShuZuLei parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.emplace_back(text.substr(start));
    CWString paired;
    // Parts join in pairs: with separator "|", "a\nb\nc\nd" gives "a|b\r\nc|d", while "a\nb\nc"
    // gives "a|b".
    for (size_t k = 0; k + 1 < parts.size(); k += 2) {
        if (k != 0)
            paired += u"\r\n";
        paired += parts[k];
        paired += separator;
        paired += parts[k + 1];
    }
    return paired;
}

ObjectArray<ChengFengXiangMu> ParseItemText(CWConstString text, CWString& separator, bool emptyIconMeansFirst)
{
    ObjectArray<ChengFengXiangMu> rows;
    if (text.empty())
        return rows;
    const WenBenShuZuLei lines = SplitKeepingEmpty(text, u"\r\n");
    size_t first = 0;
    // The header is a prefix: "{参数分隔符};" sets the separator to ";". Every later line, an empty one
    // too, gives a row.
    if (lines[0].compare(0, CWConstString(kSeparatorHeader).size(), kSeparatorHeader) == 0) {
        separator = ReplaceAll(lines[0], kSeparatorHeader, u"");
        first = 1;
    }
    for (size_t i = first; i < lines.size(); ++i)
        rows.push_back(RowFromLine(lines[i], separator, emptyIconMeansFirst));
    return rows;
}

template class Object<ChengFengXiangMu>;
