#pragma once
// Character-to-pinyin lookup. Resource 511 lists characters (UTF-16 units), resource 512 the
// parallel 32-bit entries: low half = index into PinyinSyllables, high half = index into
// PinyinSyllablesWithTones. The map from character to entry is filled once, on the first lookup
// or ahead of it (PreparePinyinLookup), together with the first letter of every character.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"
#include "framework/core/containers.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

inline constexpr int kPinyinCharactersResource = 511;
inline constexpr int kPinyinIndexesResource = 512;

// The toneless syllable of a character ("zhong" for U+4E2D), or an empty text when the
// character has none (Latin letters, digits, surrogate halves, ...). Safe from any thread.
CWString LookupPinyin(char16_t character);
// The first letter of LookupPinyin(character) ('z' for U+4E2D), 0 when the character has no
// syllable. Safe from any thread; a table read, for the search that asks for every character.
char16_t LookupPinyinInitial(char16_t character);
// Fills the process's table now, so that no later lookup waits for it: a worker calls it ahead
// of the first search. Safe from any thread.
void PreparePinyinLookup();

// Adds one entry per character of characters (an odd last byte is ignored). An entry that
// entries holds only in part keeps the bytes that are there, the missing high bytes 0; a
// character listed twice keeps its later entry.
void FillPinyinIndexMap(ZhengShuDaoZhengShuMoXuHaXiBiao& map, const ByteBuffer& characters, const ByteBuffer& entries);

// The toneless syllable an entry names; empty when its low half lies past PinyinSyllables.
CWString PinyinSyllableOfEntry(uint32_t entry);

// A character-to-entry map that its loader fills exactly once, at the first lookup, however
// many threads ask first at the same time; afterwards the map is only read, without a lock.
// Not an Object: it owns a once-flag and is never copied, compared or streamed.
class PinyinTable {
public:
    using Loader = std::function<void(ZhengShuDaoZhengShuMoXuHaXiBiao&)>;

    explicit PinyinTable(Loader loader) : loader(std::move(loader)) {}
    PinyinTable(const PinyinTable&) = delete;
    PinyinTable& operator=(const PinyinTable&) = delete;

    CWString Lookup(char16_t character);
    // The first letter of Lookup(character), 0 without a syllable.
    char16_t Initial(char16_t character);
    // The entry of a character; false (entry untouched) when it has none. A miss never inserts.
    bool FindEntry(char16_t character, uint32_t& entry);
    // Entries held; fills the map first when no lookup has yet.
    size_t EntryCount();
    // Fills the map now unless a lookup has; returns once it is filled, whichever thread fills it.
    void Prepare() { EnsureFilled(); }
    // Whether the map has been filled (a fill under way counts once it is complete).
    bool IsFilled() const { return filled.load(std::memory_order_acquire); }

private:
    void EnsureFilled();

    Loader loader;
    // Guards the one fill; a fill that found nothing is not retried.
    std::once_flag pinyinTableLock;
    ZhengShuDaoZhengShuMoXuHaXiBiao pinyinIndexMap;
    // The first letter of each UTF-16 unit's syllable, made from the map in the same fill: the
    // search asks for every character of thousands of names.
    std::vector<char16_t> initials;
    std::atomic<bool> filled{false};
};

// The process's table, filled from resources 511 and 512.
PinyinTable& ProcessPinyinTable();
