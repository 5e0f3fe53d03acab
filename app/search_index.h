#pragma once
// What the search by pinyin initials matches a term against, per record of the program table:
// the cells of its name (each character with the first letter of its pinyin), worked out once and
// kept in compact arrays, so that a keystroke scans those instead of reworking every name.
//
// The main window keeps one index, used by the search on the main thread. Its
// entries are made by the first search that meets a record (not at start: the pinyin table is
// loaded only when a search needs it). It follows the table by position. An entry counts only
// while the record at its position still has the name and variant the entry was made from; any
// other record (a sort moved it, a rebuild or a rename changed it, a new one came) has its entry
// made anew when it is searched.
// Tags are read from the record itself at each search: a record refresh may change them.

#include "app/program_record.h"
#include "framework/core/containers.h"

#include <cstdint>
#include <vector>

// One character of a match name: the character (0 for a blank or "|", which never match) and the
// first letter of its pinyin (0 without one).
struct SearchCell {
    char16_t character;
    char16_t initial;
};

class SearchIndex {
public:
    // What Matches needs of a term's characters, worked out once per search.
    static uint64_t TermMask(CWConstString term);
    // Whether the record at position matches: term (with its TermMask) as the cells are matched,
    // loweredTerm for the tags. A record with no cells (an empty match name) matches nothing.
    bool Matches(const ObjectArray<RuanJianXinXi>& table, size_t position, CWConstString term, uint64_t termMask,
                 CWConstString loweredTerm);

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
    Entry MakeEntry(const RuanJianXinXi& record);

    std::vector<Entry> entries;
    std::u16string names;           // the names the entries were made from, one after the other
    std::vector<SearchCell> cells;  // the entries' cells, one after the other
    size_t unusedUnits = 0;         // names and cells of replaced entries
};
