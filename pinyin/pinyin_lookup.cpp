/*
 * Builds and reads one table for the whole process that maps each UTF-16 unit to a packed 32-bit
 * pinyin entry. ProcessPinyinTable holds a function-local static PinyinTable whose loader reads
 * the two resources through FillPinyinIndexMap. Every public call goes through EnsureFilled, which
 * uses std::call_once to run the loader and build the vector of first letters, then sets filled.
 * After that fill the map and the vector are only read, so lookups take no lock.
 */
#include "pinyin/pinyin_lookup.h"

#include "framework/ui/resources.h"
#include "pinyin/pinyin_syllables.h"

namespace {

// Little-endian value from up to size bytes at offset; bytes past the end count as 0.
uint32_t LittleEndianAt(const ByteBuffer& bytes, size_t offset, size_t size)
{
    // Each byte i is shifted by 8*i, so the bytes {0x2D, 0x4E} at offset 0 with size 2 give
    // 0x4E2D. The loop stops at the buffer's end, which leaves the missing high bytes 0.
    uint32_t value = 0;
    for (size_t i = 0; i < size && offset + i < bytes.size(); ++i)
        value |= uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

// Fills the map from the two resources; a missing resource reads as no bytes.
void LoadPinyinTable(ZhengShuDaoZhengShuMoXuHaXiBiao& map)
{
    FillPinyinIndexMap(map, LoadResourceBytes(kPinyinCharactersResource), LoadResourceBytes(kPinyinIndexesResource));
}

} // namespace

void FillPinyinIndexMap(ZhengShuDaoZhengShuMoXuHaXiBiao& map, const ByteBuffer& characters, const ByteBuffer& entries)
{
    // Two bytes make one character, so an odd trailing byte is dropped: 7 bytes give 3 characters.
    const size_t count = characters.size() / 2;
    // Reserves on top of what the map already holds, since the map may not be empty when this is
    // called.
    map.reserve(map.size() + count);
    for (size_t i = 0; i < count; ++i)
        map.insert_or_assign(LittleEndianAt(characters, 2 * i, 2), LittleEndianAt(entries, 4 * i, 4));
}

CWString PinyinSyllableOfEntry(uint32_t entry)
{
    // Only the low 16 bits select the toneless syllable; the high half is ignored here.
    const uint32_t index = entry & 0xFFFF;
    return index < PinyinSyllables.size() ? PinyinSyllables[index] : CWString();
}

void PinyinTable::EnsureFilled()
{
    // The lambda runs once even if several threads arrive together; the others block until it
    // returns.
    std::call_once(pinyinTableLock, [this] {
        loader(pinyinIndexMap);
        // 0x10000 slots cover every char16_t value, so Initial can index with any character
        // without a bounds check. Characters without a syllable stay 0.
        initials.assign(0x10000, 0);
        for (const auto& [character, entry] : pinyinIndexMap) {
            const uint32_t index = entry & 0xFFFF;
            // The key is checked against the vector's size because a loader may insert keys above
            // 0xFFFF. Empty syllables are skipped so front() is never called on an empty text.
            if (character < initials.size() && index < PinyinSyllables.size() && !PinyinSyllables[index].empty())
                initials[character] = PinyinSyllables[index].front();
        }
        // Release ordering pairs with the acquire load in IsFilled, so a thread that sees true
        // also sees the filled map and vector.
        filled.store(true, std::memory_order_release);
    });
}

char16_t PinyinTable::Initial(char16_t character)
{
    EnsureFilled();
    return initials[character];
}

bool PinyinTable::FindEntry(char16_t character, uint32_t& entry)
{
    EnsureFilled();
    // find is used rather than operator[], so a character that is not found adds nothing to the
    // map.
    const auto found = pinyinIndexMap.find(character);
    if (found == pinyinIndexMap.end())
        return false;
    entry = found->second;
    return true;
}

CWString PinyinTable::Lookup(char16_t character)
{
    uint32_t entry = 0;
    return FindEntry(character, entry) ? PinyinSyllableOfEntry(entry) : CWString();
}

size_t PinyinTable::EntryCount()
{
    EnsureFilled();
    return pinyinIndexMap.size();
}

PinyinTable& ProcessPinyinTable()
{
    // The function-local static is constructed once, and that construction is thread-safe. The
    // table itself is filled only at its first lookup or at Prepare.
    static PinyinTable table(LoadPinyinTable);
    return table;
}

CWString LookupPinyin(char16_t character)
{
    return ProcessPinyinTable().Lookup(character);
}

char16_t LookupPinyinInitial(char16_t character)
{
    return ProcessPinyinTable().Initial(character);
}

void PreparePinyinLookup()
{
    ProcessPinyinTable().Prepare();
}
