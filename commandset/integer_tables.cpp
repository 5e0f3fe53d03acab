/*
 * Builds the text dumps of the three integer-keyed tables and instantiates their Object bases. One
 * template serves all three dumps: the entry count, then one line per entry in the map's ascending
 * key order.
 */
#include "commandset/integer_tables.h"

namespace {
// Integer values go through TextFromInteger; text values take the next overload and are appended
// unchanged.
CWString ValueText(int64_t value) { return TextFromInteger(value); }
const CWString& ValueText(const CWString& value) { return value; }

template <class Map>
CWString DumpEntries(const Map& entries)
{
    CWString out = u"哈希表成员数: " + TextFromInteger(static_cast<int64_t>(entries.size())) + u"\r\n";
    for (const auto& [key, value] : entries) {
        out += u"关键字: ";
        // Keys are widened to int64_t so one conversion serves every key type.
        out += TextFromInteger(static_cast<int64_t>(key));
        out += u"; 对应值: ";
        out += ValueText(value);
        out += u"\r\n";
    }
    return out;
}
} // namespace

CWString DumpIntegerKeyedEntries(const std::map<intptr_t, intptr_t>& entries) { return DumpEntries(entries); }
CWString DumpIntegerKeyedEntries(const std::map<intptr_t, CWString>& entries) { return DumpEntries(entries); }
CWString DumpIntegerKeyedEntries(const std::map<int64_t, int32_t>& entries) { return DumpEntries(entries); }

const ClassInfo& GetLongToIntTableClass() { return ChangZhengShuDaoZhengShuHaXiBiao::StaticClassInfo(); }

template class Object<BianZhengShuDaoBianZhengShuHaXiBiao>;
template class Object<BianZhengShuDaoWenBenXingHaXiBiao>;
template class Object<ChangZhengShuDaoZhengShuHaXiBiao>;
