/*
 * Creates the shared engine once under creationLock, then compiles and replaces outside that lock
 * through a copied engine pointer. The pointer and the created flag change together under the
 * lock. CheckReadFields rebuilds the pointer after a read, because the engine is not streamed.
 */
#include "web/regular_expression.h"

#include <memory>

int32_t ChengFengZhengZeBiaoDaShiLei::PrepareRegExp(CWConstString pattern)
{
    std::shared_ptr<RegExpEngine> engine;
    {
        std::lock_guard guard(creationLock);
        if (created == 0) {
            expressionObject = std::make_shared<RegExpEngine>();
            created = 1;
        }
        // The pointer is copied out so that SetPattern runs without holding creationLock.
        engine = expressionObject;
    }
    // A pattern that fails to compile returns 0, but the engine and the created flag stay set.
    return engine->SetPattern(pattern) ? 1 : 0;
}

CWString ChengFengZhengZeBiaoDaShiLei::ReplaceByRegExp(CWConstString text, CWConstString replacement) const
{
    std::shared_ptr<RegExpEngine> engine;
    {
        std::lock_guard guard(creationLock);
        engine = expressionObject;
    }
    const std::shared_ptr<const CompiledRegExp> pattern = engine ? engine->CurrentPattern() : nullptr;
    CWString out;
    if (!pattern || !ReplaceAllMatches(*pattern, text, replacement, out))
        return CWString(text);
    return out;
}

bool ChengFengZhengZeBiaoDaShiLei::CheckReadFields()
{
    if (!Object::CheckReadFields())
        return false;
    // A fresh object that nothing else sees yet: no lock needed.
    expressionObject = created != 0 ? std::make_shared<RegExpEngine>() : nullptr;
    return true;
}

bool ChengFengZhengZeBiaoDaShiLei::IsCreated() const
{
    std::lock_guard guard(creationLock);
    return created != 0;
}

template class Object<ChengFengZhengZeBiaoDaShiLei>;
