/*
 * Splits the reader's text into lines: PrepareLineReader picks the separator and resets the
 * cursor, then each ReadNextLine call returns one line and the position just past its separator.
 */
#include "commandset/line_reader.h"

namespace {
CWString ChooseSeparator(CWConstString text)
{
    if (text.find(u"\r\n") != CWConstString::npos)
        return u"\r\n";
    if (text.find(u'\r') != CWConstString::npos)
        return u"\r";
    return u"\n";
}
} // namespace

void ChengFengDouRuYiHangLei::PrepareLineReader(const CWString& requestedSeparator)
{
    alternativeMode = 0;
    // An empty request or "\r\n" detects the separator, so "a\nb" splits at "\n" even when "\r\n"
    // was asked for.
    const bool automatic = requestedSeparator.empty() || requestedSeparator == u"\r\n";
    separator = automatic ? ChooseSeparator(text) : requestedSeparator;
    separatorLength = static_cast<int32_t>(separator.size());
    position = 0;
    lastIndex = static_cast<int32_t>(text.size()) - 1;
}

int32_t ChengFengDouRuYiHangLei::ReadNextLine(CWString& line, CWString* found)
{
    // On empty text lastIndex is -1, so the first call already ends here; text ending in a
    // separator, like "a\n", yields no empty last line.
    if (position > lastIndex || position < 0) {
        line.clear();
        return position;
    }
    const CWConstString view(text);
    const size_t at = separator.empty() ? CWConstString::npos : view.find(separator, static_cast<size_t>(position));
    if (at != CWConstString::npos) {
        lineEnd = static_cast<int32_t>(at);
        if (found)
            *found = separator;
    } else {
        lineEnd = static_cast<int32_t>(text.size());
        if (found)
            found->clear();
    }
    line.assign(view.substr(static_cast<size_t>(position), static_cast<size_t>(lineEnd - position)));
    position = lineEnd + separatorLength;
    return position;
}

bool ChengFengDouRuYiHangLei::CheckReadFields()
{
    return Object::CheckReadFields() && lastIndex <= static_cast<int64_t>(text.size())
        && static_cast<size_t>(separatorLength) == separator.size();
}

template class Object<ChengFengDouRuYiHangLei>;
