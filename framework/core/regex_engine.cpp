#include "framework/core/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

struct CompiledRegExp {
    pcre2_code* code = nullptr;
    uint32_t groupCount = 0;
    ~CompiledRegExp() { pcre2_code_free(code); }
};

namespace {

PCRE2_SPTR Units(CWConstString text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

std::shared_ptr<const CompiledRegExp> Compile(CWConstString pattern)
{
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
    if (!context)
        return nullptr;
    // Pages come with any line ends; "^" and "$" must see each of them.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    const uint32_t options = PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(Units(pattern), pattern.size(), options, &error, &errorOffset, context.get());
    if (code == nullptr)
        return nullptr;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT support matching is interpreted
    auto compiled = std::make_shared<CompiledRegExp>();
    compiled->code = code;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->groupCount);
    return compiled;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// One match in the text: the offsets of every group as PCRE2 reports them.
struct MatchView {
    CWConstString text;
    const PCRE2_SIZE* offsets;
    uint32_t setGroups; // groups 0 .. setGroups - 1 may be set
    uint32_t groupCount;

    CWConstString Group(uint32_t group) const
    {
        if (group >= setGroups || offsets[2 * group] == PCRE2_UNSET)
            return {};
        return text.substr(offsets[2 * group], offsets[2 * group + 1] - offsets[2 * group]);
    }
};

// Reads a group number after "$" at replacement[i]: two digits when that group exists, else one.
// Returns the number of digits used, 0 when no group of that number exists.
size_t ReadGroupNumber(CWConstString replacement, size_t i, uint32_t groupCount, uint32_t& group)
{
    if (i >= replacement.size() || !IsDigit(replacement[i]))
        return 0;
    const uint32_t one = replacement[i] - u'0';
    if (i + 1 < replacement.size() && IsDigit(replacement[i + 1])) {
        const uint32_t two = one * 10 + (replacement[i + 1] - u'0');
        if (two >= 1 && two <= groupCount) {
            group = two;
            return 2;
        }
    }
    if (one >= 1 && one <= groupCount) {
        group = one;
        return 1;
    }
    return 0;
}

void AppendExpansion(CWString& out, CWConstString replacement, const MatchView& match)
{
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char16_t unit = replacement[i];
        if (unit != u'$' || i + 1 >= replacement.size()) {
            out.push_back(unit);
            continue;
        }
        const char16_t next = replacement[i + 1];
        uint32_t group = 0;
        if (next == u'$') {
            out.push_back(u'$');
            ++i;
        } else if (next == u'&') {
            out += match.Group(0);
            ++i;
        } else if (next == u'`') {
            out += match.text.substr(0, match.offsets[0]);
            ++i;
        } else if (next == u'\'') {
            out += match.text.substr(match.offsets[1]);
            ++i;
        } else if (size_t digits = ReadGroupNumber(replacement, i + 1, match.groupCount, group)) {
            out += match.Group(group);
            i += digits;
        } else {
            out.push_back(unit);
        }
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The offset one character after offset: a CRLF pair and a surrogate pair are never split.
size_t NextCharacter(CWConstString text, size_t offset)
{
    if (offset + 1 < text.size()) {
        const char16_t unit = text[offset];
        const char16_t next = text[offset + 1];
        if ((unit == u'\r' && next == u'\n') || (IsHighSurrogate(unit) && IsLowSurrogate(next)))
            return offset + 2;
    }
    return offset + 1;
}

// The text with every lone surrogate replaced by U+FFFD, unit for unit, so that it is valid UTF-16
// and every offset into it is an offset into the text. (PCRE2's own tolerance of invalid UTF
// rescans the subject on every call, which makes a global replace quadratic.)
CWString ValidUtf16(CWConstString text)
{
    CWString valid(text);
    for (size_t i = 0; i < valid.size(); ++i) {
        if (IsHighSurrogate(valid[i]) && i + 1 < valid.size() && IsLowSurrogate(valid[i + 1]))
            ++i;
        else if (IsHighSurrogate(valid[i]) || IsLowSurrogate(valid[i]))
            valid[i] = kReplacementCharacter;
    }
    return valid;
}

// Every match replaced; false when matching failed (limits, bad offsets), leaving out undefined.
// Matching runs on a valid copy of the text; what is copied into out comes from the text itself.
bool ReplaceAll(const CompiledRegExp& pattern, CWConstString text, CWConstString replacement, CWString& out)
{
    const CWString subject = ValidUtf16(text);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData(
        pcre2_match_data_create_from_pattern(pattern.code, nullptr), pcre2_match_data_free);
    if (!matchData)
        return false;
    out.clear();
    out.reserve(text.size());
    size_t offset = 0; // where the next match attempt starts
    size_t copied = 0; // text before this offset is already in out
    uint32_t options = 0;
    while (offset <= text.size()) {
        int result = pcre2_match(pattern.code, Units(subject), subject.size(), offset, options | PCRE2_NO_UTF_CHECK,
                                 matchData.get(), nullptr);
        // The compiled form runs on a small stack; the interpreter takes its memory from the heap.
        if (result == PCRE2_ERROR_JIT_STACKLIMIT)
            result = pcre2_match(pattern.code, Units(subject), subject.size(), offset,
                                 options | PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, matchData.get(), nullptr);
        if (result == PCRE2_ERROR_NOMATCH) {
            if (options == 0)
                break;
            // No non-empty match where an empty one was: step over one character and go on.
            offset = NextCharacter(subject, offset);
            options = 0;
            continue;
        }
        if (result < 0)
            return false;
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData.get());
        const size_t start = offsets[0];
        const size_t end = offsets[1];
        if (start < copied || end < start) // "\K" in a lookaround can report such spans
            return false;
        out.append(text.substr(copied, start - copied));
        AppendExpansion(out, replacement, MatchView{text, offsets, static_cast<uint32_t>(result), pattern.groupCount});
        copied = end;
        offset = end;
        // After an empty match, look for a non-empty one at the same place before moving on.
        options = start == end ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    if (copied < text.size())
        out.append(text.substr(copied));
    return true;
}

} // namespace

bool ReplaceAllMatches(const CompiledRegExp& pattern, CWConstString text, CWConstString replacement, CWString& out)
{
    return ReplaceAll(pattern, text, replacement, out);
}

bool RegExpEngine::SetPattern(CWConstString pattern)
{
    std::shared_ptr<const CompiledRegExp> compiled = Compile(pattern);
    std::lock_guard guard(lock);
    current = std::move(compiled);
    return current != nullptr;
}

std::shared_ptr<const CompiledRegExp> RegExpEngine::CurrentPattern() const
{
    std::lock_guard guard(lock);
    return current;
}
