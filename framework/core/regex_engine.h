#pragma once
// Regular expressions on PCRE2 (16-bit code units): always case-insensitive (ASCII and Unicode)
// and multi-line ("^" and "$" at every CR, LF or CRLF), invalid UTF tolerated (a lone surrogate
// is matched as U+FFFD would be). Any thread.

#include "framework/core/text.h"

#include <memory>
#include <mutex>

struct CompiledRegExp;

// The compiled pattern shared by the copies of one regular-expression object.
class RegExpEngine {
public:
    // Compiles pattern and makes it current. False when the pattern is not valid; then the
    // engine has no pattern and every replace leaves its text unchanged.
    bool SetPattern(CWConstString pattern);
    std::shared_ptr<const CompiledRegExp> CurrentPattern() const;

private:
    mutable std::mutex lock;
    std::shared_ptr<const CompiledRegExp> current;
};

// text with every match of pattern replaced. The replacement may name the match ("$&"), a group
// ("$1" to "$99"), the text before or after the match ("$`", "$'") and a dollar sign ("$$").
// False when matching failed (limits, bad offsets); out is then undefined.
bool ReplaceAllMatches(const CompiledRegExp& pattern, CWConstString text, CWConstString replacement, CWString& out);
