#pragma once
// What the search by pinyin initials matches a term against, per record of the program table:
// the cells of its name (each character with the first letter of its pinyin), worked out once and
// kept in compact arrays, so that a keystroke scans those instead of reworking every name.
//
// The main window keeps one index, used by the search on the main thread. Once the window is
// shown, an index of the table's names is built on a worker with the pinyin table
// (SearchIndexAhead); the first search after it is done takes it over and finds it made; a
// search before that makes the entries it meets itself. The index follows the table by
// position. An entry counts only while the record at its position still has the name and variant
// the entry was made from; any other record (a sort moved it, a rebuild or a rename changed it,
// a new one came, also while the worker built) has its entry made anew when it is searched.
// Tags are read from the record itself at each search: a record refresh may change them.

#include "app/program_record.h"
#include "framework/core/containers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// One character of a match name: the character (0 for a blank or "|", which never match) and the
// first letter of its pinyin (0 without one).
struct SearchCell {
    char16_t character;
    char16_t initial;
};

// A record's name and variant, copied off the table for an index built away from it.
struct SearchName {
    CWString name;
    int32_t isX64 = 0;
};

class SearchIndex {
public:
    // What Matches needs of a term's characters, worked out once per search.
    static uint64_t TermMask(CWConstString term);
    // Whether the record at position matches: term (with its TermMask) as the cells are matched,
    // loweredTerm for the tags. A record with no cells (an empty match name) matches nothing.
    bool Matches(const ObjectArray<RuanJianXinXi>& table, size_t position, CWConstString term, uint64_t termMask,
                 CWConstString loweredTerm);
    // Makes the entries of positions 0 to records.size() - 1 from records, in place of any it
    // held (an index that no other thread uses meanwhile: a worker's own).
    void Prepare(const std::vector<SearchName>& records);
    // The positions the index holds entries for, and the entries the searches had to make
    // themselves (not made ahead, or made from another name).
    size_t Size() const { return entries.size(); }
    size_t EntriesMadeBySearch() const { return madeBySearch; }

private:
    struct Entry {
        uint32_t nameStart = 0; // in names
        uint32_t nameLength = 0;
        uint32_t cellStart = 0; // in cells
        uint32_t cellCount = 0;
        int32_t isX64 = 0;
        // A bit (the character's value modulo 64) for each character and initial of the cells:
        // a term with a character whose bit is missing cannot occur in them.
        uint64_t mask = 0;
    };
    // The entry of position, made anew unless it was made from record's name and variant.
    const Entry& EntryFor(const RuanJianXinXi& record, size_t position);
    Entry MakeEntry(const CWString& name, int32_t isX64);

    std::vector<Entry> entries;
    std::u16string names;           // the names the entries were made from, one after the other
    std::vector<SearchCell> cells;  // the entries' cells, one after the other
    size_t unusedUnits = 0;         // names and cells of replaced entries
    size_t madeBySearch = 0;
};

// Builds a SearchIndex on a worker thread from a copy of the table's names: the pinyin table is
// filled there too. The worker touches nothing but its copy and the index it hands over under a
// lock; the main thread takes that index at its next search. Start and Take on the main thread.
// The destructor waits for the worker (a build of the names only, tens of milliseconds for
// 10,000 programs). A copy starts idle: the worker belongs to the object that started it.
class SearchIndexAhead {
public:
    SearchIndexAhead() = default;
    SearchIndexAhead(const SearchIndexAhead&) {}
    SearchIndexAhead& operator=(const SearchIndexAhead&) { return *this; }
    ~SearchIndexAhead();
    bool operator==(const SearchIndexAhead&) const { return true; }

    // Starts a build (after the end of the one before, whose index is dropped unless it was
    // taken); false when no thread could start.
    bool Start(std::vector<SearchName> names);
    // The index built, the first time it is asked for once the worker is done; nothing before.
    std::optional<SearchIndex> Take();
    // True once the worker is done and until Take has given the index.
    bool IsReady();

private:
    // Waits for the worker and drops what it built.
    void Stop();

    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread worker;
};
