#pragma once
// ChengFengZhengZeBiaoDaShiLei: a regular expression over the framework's engine, always
// case-insensitive (ASCII and Unicode), multi-line ("^" and "$" at every CR, LF or CRLF) and
// global (Replace changes every match). A lone surrogate in the text is matched as it is.
//
// Copies share one engine: preparing any copy with a new pattern changes what all of them match.
// The engine swaps its compiled pattern under its own lock, so preparing on one thread while
// another thread replaces is safe; a replace uses the pattern that was current when it began.

#include "framework/core/mutex.h"
#include "framework/core/object_base.h"
#include "framework/core/regex_engine.h"

#include <cstdint>
#include <memory>

// The engine is shared, not streamed: copies compare equal when they drive the same engine.
template <>
struct CustomFieldTraits<std::shared_ptr<RegExpEngine>> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const std::shared_ptr<RegExpEngine>&) {}
    static bool Read(ByteStreamReader&, std::shared_ptr<RegExpEngine>&) { return true; }
    static CWString Dump(const std::shared_ptr<RegExpEngine>& engine) { return engine ? u"(engine)" : u"(none)"; }
    static bool Equal(const std::shared_ptr<RegExpEngine>& a, const std::shared_ptr<RegExpEngine>& b) { return a == b; }
};

class ChengFengZhengZeBiaoDaShiLei : public Object<ChengFengZhengZeBiaoDaShiLei> {
public:
    static constexpr char kClassName[] = "ChengFengZhengZeBiaoDaShiLei";

    // Creates the engine on first use and sets the pattern. Returns 1 when the engine exists and
    // the pattern compiled, 0 otherwise. Any thread; creation happens once per shared engine.
    int32_t PrepareRegExp(CWConstString pattern);
    // text with every match replaced. The replacement may name the match ("$&"), a group ("$1"
    // to "$99"), the text before or after the match ("$`", "$'") and a dollar sign ("$$").
    // Without a prepared pattern, or when matching fails, text comes back unchanged.
    CWString ReplaceByRegExp(CWConstString text, CWConstString replacement) const;
    // The created flag, read under the creation lock (another thread may be preparing).
    bool IsCreated() const;

    std::shared_ptr<RegExpEngine> expressionObject; // created by the first PrepareRegExp
    mutable HuChiSuoLei creationLock;               // held while the engine is created or read
    int32_t created = 0;                            // 1 once the engine exists

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengZhengZeBiaoDaShiLei, expressionObject),
                          CF_FIELD(ChengFengZhengZeBiaoDaShiLei, creationLock),
                          CF_FIELD(ChengFengZhengZeBiaoDaShiLei, created)};
    }

protected:
    // The stream carries the created flag but not the engine: a read object that was created gets
    // an engine of its own, without a pattern until PrepareRegExp gives it one.
    bool CheckReadFields() override;
};
extern template class Object<ChengFengZhengZeBiaoDaShiLei>;
