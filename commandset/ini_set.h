#pragma once
// ChengFengNeiCunPeiZhiJiLei: an ini text held in memory. Named sections (each an ordered
// key-to-value table) in creation order, a name index, the path of the file last loaded and
// the SHA-1 of the text last loaded from or saved to that file.
//
// Text format: lines end at "\r\n", "\n" or "\r", and a NUL at the start of a line ends that line
// too (what follows it reads as the next line; a NUL elsewhere is part of its line); "[name]"
// opens a section (an existing one is continued), blanks and tabs around the brackets allowed;
// other lines are key=value split at the first "=", untrimmed; lines without "=" and lines before
// the first section are ignored. Files are read in UTF-16LE (FF FE), UTF-8, UTF-16BE (by their
// mark), UTF-16 without a mark when the bytes look like it, UTF-8 without a mark or the system
// code page (GBK wins over UTF-8 whose non-ASCII characters are all two-byte ones); a file whose
// encoding was guessed so (no mark, bytes outside ASCII) is kept as "<name>.bak" before the first
// save replaces it. Written files are UTF-16LE behind FF FE with "\r\n" line ends, sections and
// keys in ordinal order, empty sections left out.
//
// Saving the own file writes what changed, not what the file holds: the set notes the entries its
// operations change (SetConfigValue, DeleteConfigEntry, ParseConfigText) and, while the file
// still holds the very bytes it last wrote or loaded in that form, appends the changed entries in
// one small write (a section read again continues it, and a key read again replaces its value),
// never cut short by a kill. Before each append the file is read once and compared with the set's
// copy of its bytes: another program's write in place can keep the file's inode, its size and
// even its time stamps (they move in coarse ticks). After the append the path must still name
// that file, holding those bytes and the appended ones: a write in between would be merged, and a
// rename in between would take the appended entries away. A removal, a file changed by someone
// else in any way, before or during the append (the set's content then replaces it whole, losing
// none of the set's entries), or appended text as large as the rest is written whole again (so
// the next load finds the ordered form, and rewrites the file once).
// Changes made to the public tables directly are not noted: a set changed that way saves them
// only when another change makes it write the file whole.
//
// Main thread only: SerializeConfigText and SaveConfigFile dispatch pending window messages, so
// a handler may re-enter the set while they run; the text is always complete before that.

#include "framework/core/containers.h"
#include "framework/core/digest.h"
#include "framework/core/object_base.h"
#include "framework/system/files.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class ChengFengNeiCunPeiZhiJiLei : public Object<ChengFengNeiCunPeiZhiJiLei> {
public:
    static constexpr char kClassName[] = "ChengFengNeiCunPeiZhiJiLei";

    // Replaces the content by the file's (an empty path or a missing file gives an empty set)
    // and makes path the set's own file. Always true.
    bool LoadConfigFile(const CWString& filePath);
    // Adds the sections and entries of an ini text; nothing is cleared first.
    void ParseConfigText(CWString text);
    // Replaces out by the ini text; sections by name, or in creation order.
    void SerializeConfigText(CWString& out, bool creationOrder) const;
    // Writes the set to filePath (empty: its own file). The own file is written only when its
    // content changed (or it was not in the written form); another file is always written whole.
    // True when nothing had to be written or everything was written.
    [[nodiscard]] bool SaveConfigFile(const CWString& filePath = {});

    // Creates a missing section at the end of the creation order. Every line break in value
    // ("\r\n", lone "\r", lone "\n") is stored as U+001E, so the entry stays on one line of the
    // file. Returns 0; -1, storing nothing, for an entry the file could not give back as it is:
    // a section name holding a line break, a key holding "=" or a line break or beginning with a
    // NUL, or a key and value
    // whose line would read as a section line ("[" and "]").
    int32_t SetConfigValue(const CWString& section, const CWString& key, const CWString& value);
    CWString GetConfigValue(const CWString& section, const CWString& key, const CWString& defaultValue) const;
    void ReadConfigValueInto(CWString& target, const CWString& section, const CWString& key,
                             const CWString& defaultValue) const;
    // Empties out, then appends the section names that contain include (when not empty; the
    // empty name never does) and do not contain exclude (when not empty). Returns the count.
    int32_t ListConfigSections(WenBenShuZuLei& out, const CWString& include, const CWString& exclude,
                               bool creationOrder) const;
    // 0 deleted, 1 no such section, 2 no such key. An empty key deletes the whole section.
    int32_t DeleteConfigEntry(const CWString& section, const CWString& key);

    CWString digest; // lower-case SHA-1 hex of the UTF-16LE text last loaded from or saved to the own file
    CWString path;   // the set's own file
    CWString spareText;
    int32_t spareNumber = 0;
    // One table per section, in creation order; a deleted section leaves its emptied table here.
    ObjectArray<WenBenDaoWenBenHaXiBiao> sections;
    WenBenDaoZhengShuHaXiBiao sectionIndex; // section name to its position in sections
    // The own file existed but could not be read at load; saving over it would destroy content
    // this set never saw, so saves to it are refused.
    bool pathUnreadable = false;
    // The own file held text this set did not take at load (bytes that stand for no character,
    // lines that are neither sections nor entries). Before a save first replaces that file, the
    // file is copied beside it as "<name>.bak" (then "<name>.2.bak", ...); a save that cannot keep
    // the copy fails.
    bool lostTextOnLoad = false;
    // The own file had no mark and bytes outside ASCII, so its encoding was a guess that may have
    // misread it: it is kept beside itself the same way before the first save replaces it.
    bool encodingGuessedOnLoad = false;
    // The most copies kept beside one file ("<name>.bak" counts as the first).
    static constexpr int32_t kMaxKeptOriginals = 100;

    static constexpr auto Fields()
    {
        using C = ChengFengNeiCunPeiZhiJiLei;
        return std::tuple{CF_FIELD(C, digest),   CF_FIELD(C, path),         CF_FIELD(C, spareText),
                          CF_FIELD(C, spareNumber), CF_FIELD(C, sections), CF_FIELD(C, sectionIndex),
                          CF_FIELD(C, pathUnreadable),
                          CF_FIELD(C, lostTextOnLoad), CF_FIELD(C, encodingGuessedOnLoad)};
    }

protected:
    // Every position in sectionIndex must name a table in sections.
    bool CheckReadFields() override;
    // Content replaced from outside the operations: the own file's state is no longer known.
    void BeforeOverwrite() override;

private:
    // What the own file holds as far as this set knows. While known, its text is the written
    // form of the content last saved whole (or loaded in that form) followed by what was appended
    // since, `bytes` are the file's bytes, `changes` holds every entry changed since the last save
    // with the value the file gives it (none: not in the file), and `text` has taken in the
    // file's text so far. A copy or an assignment knows nothing of the file.
    struct OwnFileState {
        bool known = false;
        FileIdentity identity;
        int64_t wholeSize = 0; // the file's size after the last whole write, or at the load
        ByteBuffer bytes;      // an append goes ahead only while the file holds exactly these
        Sha1Stream text;
        std::map<std::pair<CWString, CWString>, std::optional<CWString>> changes;

        OwnFileState() = default;
        OwnFileState(const OwnFileState&) {}
        OwnFileState& operator=(const OwnFileState&)
        {
            Forget();
            return *this;
        }
        void Forget();
    };

    // Section names with their creation indexes, by name or by creation index.
    std::vector<std::pair<CWString, int32_t>> CollectSections(bool creationOrder) const;
    // The length of the whole ini text, in characters.
    size_t ConfigTextLength() const;
    // The whole ini text of one consistent state; returns the number of sections written.
    int32_t BuildConfigText(CWString& out, bool creationOrder) const;
    // The stored value, or nullptr when the section or the key is missing.
    const CWString* StoredValue(const CWString& section, const CWString& key) const;
    // The section's position in sections; a missing section is created at the end.
    int32_t SectionPosition(const CWString& section);
    [[nodiscard]] bool WriteConfigFile(const CWString& target, const ByteBuffer& bytes) const;
    // Keeps a copy of the own file when it lost text or its encoding was guessed at load; false
    // when no copy could be made.
    [[nodiscard]] bool KeepOriginalBeforeRewrite();
    // Notes a change of one entry (null: absent) while the own file is known.
    void NoteChange(const CWString& section, const CWString& key, const CWString* before, const CWString* after);
    // After a load: the file (its bytes) is known when it holds the written form of the content.
    void RememberLoadedFile(ByteBuffer bytes);
    // After a whole write of the own file.
    void RememberWrittenFile(ByteBuffer bytes);
    // Saves the noted changes by appending them to the own file: true or false as the save's
    // result, none when only a whole write can save them.
    std::optional<bool> AppendChanges();
    bool WriteWholeFile(const CWString& target, bool isOwnFile);

    OwnFileState ownFile;
};
extern template class Object<ChengFengNeiCunPeiZhiJiLei>;
