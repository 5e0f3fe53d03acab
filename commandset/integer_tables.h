#pragma once
// Ordered maps with integer keys that the framework's own maps lack. Each holds one map
// (`entries`), ascending by signed key; users insert, look up, walk and erase through it
// directly. The text dump lists the entries in key order.

#include "framework/core/object_base.h"

#include <cstdint>
#include <map>

// The dump shared by the three tables: "哈希表成员数: N\r\n", then "关键字: k; 对应值: v\r\n" per entry.
CWString DumpIntegerKeyedEntries(const std::map<intptr_t, intptr_t>& entries);
CWString DumpIntegerKeyedEntries(const std::map<intptr_t, CWString>& entries);
CWString DumpIntegerKeyedEntries(const std::map<int64_t, int32_t>& entries);

// Pointer-sized integer to pointer-sized integer (the thread timers' registry).
class BianZhengShuDaoBianZhengShuHaXiBiao : public Object<BianZhengShuDaoBianZhengShuHaXiBiao> {
public:
    static constexpr char kClassName[] = "BianZhengShuDaoBianZhengShuHaXiBiao";
    std::map<intptr_t, intptr_t> entries;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(BianZhengShuDaoBianZhengShuHaXiBiao, entries)}; }
    void DumpToText(CWString& out) const override { out = DumpIntegerKeyedEntries(entries); }
};
extern template class Object<BianZhengShuDaoBianZhengShuHaXiBiao>;

// Pointer-sized integer to text.
class BianZhengShuDaoWenBenXingHaXiBiao : public Object<BianZhengShuDaoWenBenXingHaXiBiao> {
public:
    static constexpr char kClassName[] = "BianZhengShuDaoWenBenXingHaXiBiao";
    std::map<intptr_t, CWString> entries;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(BianZhengShuDaoWenBenXingHaXiBiao, entries)}; }
    void DumpToText(CWString& out) const override { out = DumpIntegerKeyedEntries(entries); }
};
extern template class Object<BianZhengShuDaoWenBenXingHaXiBiao>;

// 64-bit integer to 32-bit integer (the text-measuring caches, keyed by a 64-bit text hash).
class ChangZhengShuDaoZhengShuHaXiBiao : public Object<ChangZhengShuDaoZhengShuHaXiBiao> {
public:
    static constexpr char kClassName[] = "ChangZhengShuDaoZhengShuHaXiBiao";
    std::map<int64_t, int32_t> entries;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(ChangZhengShuDaoZhengShuHaXiBiao, entries)}; }
    void DumpToText(CWString& out) const override { out = DumpIntegerKeyedEntries(entries); }
};
extern template class Object<ChangZhengShuDaoZhengShuHaXiBiao>;

// The class record through which the text-measuring caches create one table per font.
const ClassInfo& GetLongToIntTableClass();
