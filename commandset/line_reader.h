#pragma once
// ChengFengDouRuYiHangLei: reads a text line by line. The caller assigns `text`, calls
// PrepareLineReader (an empty separator chooses "\r\n", "\r" or "\n" from the text) and then
// takes lines with ReadNextLine while position <= lastIndex.

#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <cstdint>

class ChengFengDouRuYiHangLei : public Object<ChengFengDouRuYiHangLei> {
public:
    static constexpr char kClassName[] = "ChengFengDouRuYiHangLei";

    // Chooses the separator for the current text and rewinds. An empty separator or "\r\n"
    // picks "\r\n" when the text holds it anywhere, else "\r" when present, else "\n".
    void PrepareLineReader(const CWString& requestedSeparator);
    // Gives the next line (without its separator) and advances; returns the new position.
    // found, when given, receives the separator that ended the line, or "" at the end of the text.
    // Past the end the line is emptied and nothing else changes.
    int32_t ReadNextLine(CWString& line, CWString* found = nullptr);

    int32_t position = 0;        // where the next line begins
    CWString text;               // the text being read; assigned by the caller
    CWString separator;          // the separator in use
    int32_t lastIndex = 0;       // text length - 1 (-1 for the empty text)
    int32_t separatorLength = 0; // length of separator in code units
    // A mode with several alternative separators that nothing switches on; kept for the value form.
    WenBenShuZuLei alternativeSeparators;
    int32_t alternativeMode = 0;
    int32_t lineEnd = 0; // where the line last read ended: its separator's position or the text length
    int32_t alternativeSearchResult = 0;
    CWString spareText;

    static constexpr auto Fields()
    {
        using C = ChengFengDouRuYiHangLei;
        return std::tuple{CF_FIELD(C, position),        CF_FIELD(C, text),
                          CF_FIELD(C, separator),       CF_FIELD(C, lastIndex),
                          CF_FIELD(C, separatorLength), CF_FIELD(C, alternativeSeparators),
                          CF_FIELD(C, alternativeMode), CF_FIELD(C, lineEnd),
                          CF_FIELD(C, alternativeSearchResult), CF_FIELD(C, spareText)};
    }

protected:
    // lastIndex may not reach past the text's end, and separatorLength is the separator's length
    // (a shorter one would give the same empty line forever).
    bool CheckReadFields() override;
};
extern template class Object<ChengFengDouRuYiHangLei>;
