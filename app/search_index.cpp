#include "app/search_index.h"

#include "pinyin/pinyin_lookup.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>

namespace {
// How many records ahead of the one being matched its successors' memory is asked for.
constexpr size_t kReadAhead = 8;

bool IsBlank(char16_t c) { return c <= 0x20; }

uint64_t CharacterBit(char16_t c) { return uint64_t(1) << (c % 64); }

// A blank or "|" never matches: a cell read back drops blanks and splits at "|".
char16_t Matchable(char16_t c) { return IsBlank(c) || c == u'|' ? char16_t(0) : c; }

// The first letter of an (ASCII-lowered) character's pinyin, 0 without one. A table read, from
// whichever thread builds the index.
char16_t SearchInitial(char16_t lowered) { return Matchable(LookupPinyinInitial(lowered)); }

// Appends the cells of a match name: the part of name after its first "·" (all of it without
// one), ASCII letters lowered, and "64" for a 64-bit variant.
void AppendSearchCells(CWConstString name, bool isX64, std::vector<SearchCell>& cells)
{
    const size_t dot = name.find(u'·');
    auto add = [&](char16_t c) {
        const char16_t lowered = AsciiLower(c);
        cells.push_back({Matchable(lowered), SearchInitial(lowered)});
    };
    for (size_t at = dot == CWConstString::npos ? 0 : dot + 1; at < name.size(); ++at)
        add(name[at]);
    if (isX64) {
        add(u'6');
        add(u'4');
    }
}

// Whether term occurs in the cells, each of its characters matching a cell's character or initial.
bool SearchCellsMatch(const SearchCell* cells, size_t count, CWConstString term)
{
    if (term.size() > count)
        return false;
    for (size_t start = 0; start + term.size() <= count; ++start) {
        size_t k = 0;
        while (k < term.size() && term[k] != 0
               && (term[k] == cells[start + k].character || term[k] == cells[start + k].initial))
            ++k;
        if (k == term.size())
            return true;
    }
    return false;
}

// Whether a tag equals the ASCII-lowered term, ignoring ASCII case.
bool SearchTagsMatch(const WenBenShuZuLei& tags, CWConstString loweredTerm)
{
    return std::any_of(tags.begin(), tags.end(), [&](const CWString& tag) {
        return tag.size() == loweredTerm.size() && EqualsIgnoreAsciiCase(tag, loweredTerm);
    });
}

} // namespace

SearchIndex::Entry SearchIndex::MakeEntry(const CWString& name, int32_t isX64)
{
    Entry entry;
    entry.nameStart = static_cast<uint32_t>(names.size());
    entry.nameLength = static_cast<uint32_t>(name.size());
    entry.cellStart = static_cast<uint32_t>(cells.size());
    entry.isX64 = isX64;
    names += name;
    AppendSearchCells(name, isX64 == 1, cells);
    entry.cellCount = static_cast<uint32_t>(cells.size()) - entry.cellStart;
    for (uint32_t i = 0; i < entry.cellCount; ++i) {
        const SearchCell& cell = cells[entry.cellStart + i];
        entry.mask |= CharacterBit(cell.character) | CharacterBit(cell.initial);
    }
    return entry;
}

const SearchIndex::Entry& SearchIndex::EntryFor(const RuanJianXinXi& record, size_t position)
{
    if (position < entries.size()) {
        const Entry& entry = entries[position];
        if (entry.isX64 == record.isX64 && entry.nameLength == record.name.size()
            && std::memcmp(names.data() + entry.nameStart, record.name.data(), entry.nameLength * sizeof(char16_t)) == 0)
            return entry;
        unusedUnits += entry.nameLength + entry.cellCount;
    } else {
        entries.resize(position + 1);
    }
    // The arrays of replaced entries are dropped once they outweigh the live ones.
    if (unusedUnits > (names.size() + cells.size()) / 2 + 4096) {
        std::vector<Entry> kept = std::move(entries);
        const std::u16string oldNames = std::move(names);
        const std::vector<SearchCell> oldCells = std::move(cells);
        names.clear();
        cells.clear();
        entries.assign(kept.size(), Entry());
        for (size_t i = 0; i < kept.size(); ++i) {
            const Entry& old = kept[i];
            Entry& moved = entries[i];
            moved = old;
            moved.nameStart = static_cast<uint32_t>(names.size());
            moved.cellStart = static_cast<uint32_t>(cells.size());
            names.append(oldNames, old.nameStart, old.nameLength);
            cells.insert(cells.end(), oldCells.begin() + old.cellStart, oldCells.begin() + old.cellStart + old.cellCount);
        }
        unusedUnits = 0;
    }
    entries[position] = MakeEntry(record.name, record.isX64);
    ++madeBySearch;
    return entries[position];
}

void SearchIndex::Prepare(const std::vector<SearchName>& records)
{
    *this = SearchIndex();
    size_t units = 0;
    for (const SearchName& record : records)
        units += record.name.size() + 2;
    names.reserve(units);
    cells.reserve(units);
    entries.reserve(records.size());
    for (const SearchName& record : records)
        entries.push_back(MakeEntry(record.name, record.isX64));
}

struct SearchIndexAhead::Shared {
    std::mutex lock;
    std::optional<SearchIndex> built;
};

bool SearchIndexAhead::Start(std::vector<SearchName> names)
{
    Stop();
    shared = std::make_shared<Shared>();
    try {
        worker = std::thread([state = shared, names = std::move(names)] {
            PreparePinyinLookup();
            SearchIndex index;
            index.Prepare(names);
            std::lock_guard guard(state->lock);
            state->built = std::move(index);
        });
    } catch (const std::system_error&) {
        shared.reset();
        return false;
    }
    return true;
}

std::optional<SearchIndex> SearchIndexAhead::Take()
{
    if (!shared)
        return std::nullopt;
    std::lock_guard guard(shared->lock);
    std::optional<SearchIndex> index = std::move(shared->built);
    shared->built.reset();
    return index;
}

bool SearchIndexAhead::IsReady()
{
    if (!shared)
        return false;
    std::lock_guard guard(shared->lock);
    return shared->built.has_value();
}

void SearchIndexAhead::Stop()
{
    if (worker.joinable())
        worker.join();
    shared.reset();
}

SearchIndexAhead::~SearchIndexAhead() { Stop(); }

uint64_t SearchIndex::TermMask(CWConstString term)
{
    uint64_t mask = 0;
    for (const char16_t c : term)
        mask |= CharacterBit(c);
    return mask;
}

bool SearchIndex::Matches(const ObjectArray<RuanJianXinXi>& table, size_t position, CWConstString term,
                          uint64_t termMask, CWConstString loweredTerm)
{
    // A keystroke reads every record's name and tags, which lie apart in memory: they are asked
    // for ahead, the records a few positions on and the texts of the next ones, so that their
    // loads overlap instead of each waiting in turn.
    if (position + 2 * kReadAhead < table.size()) {
        const RuanJianXinXi& later = table[position + 2 * kReadAhead];
        __builtin_prefetch(&later.name);
        __builtin_prefetch(&later.tags);
    }
    if (position + kReadAhead < table.size()) {
        const RuanJianXinXi& next = table[position + kReadAhead];
        __builtin_prefetch(next.name.data());
        if (!next.tags.empty())
            __builtin_prefetch(next.tags.data());
    }
    const RuanJianXinXi& record = table[position];
    const Entry& entry = EntryFor(record, position);
    if (entry.cellCount == 0)
        return false;
    if (SearchTagsMatch(record.tags, loweredTerm))
        return true;
    return (entry.mask & termMask) == termMask && SearchCellsMatch(cells.data() + entry.cellStart, entry.cellCount, term);
}
