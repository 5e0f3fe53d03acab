#pragma once
// TreeItemStore: the items of the tree/list box ChengFengShuXingKuang1 (tree_box.h) in one byte
// buffer, the tree navigation over it, the list of displayed items and the four background
// indexes. The box derives from it, so everything here is also the box's own interface.
//
// Section index
//   item buffer format and position triples ........ below
//   adding, reading and changing items .............. tree_box_items.cpp
//   locating, navigation, display rows .............. tree_box_items.cpp, tree_box_navigation.cpp
//   background indexes and their passes ............. tree_box_indexes.cpp
//
// Item buffer (ItemBuffer, little-endian, items back to back in item order, no header):
//   text          2n bytes  UTF-16LE code units, no terminator (n may be 0)
//   separator     4 bytes   01 02 03 04 (ItemSeparator)
//   record +0     int32     level: 0 top level, at most one deeper than the item before
//          +4     int32     icon index into IconList, -1 none
//          +8     int32     icon index while the item is current, -1: the one at +4
//          +12    int32     value, the caller's
//          +16    byte      flags: bit 0 bold, bit 1 expanded (0, 1 collapsed; 2, 3 expanded)
//          +17    byte      check state: 0 empty, 1 marked, 2 partly marked, other: no box
//          +18    int32     text colour, -1 the box's          } full records only
//          +22    int32     background colour, -1 the box's    } (26 bytes; compact: 18)
// Item boundaries are found only by searching for the separator, so a text never holds its
// bytes: a code unit that would make them is stored as U+FFFD (U+0201 U+0403 in a row, say).
//
// Marker lists (DisplayRows, ItemStartIndex): 03 04, then per element an int32 and 03 04;
// element k has its int32 at byte 6k + 2, a list of m elements is 6m + 2 bytes long.
//
// Position triple (ZhengShuShuZuLei): [text start, record end, level] of one item. A lookup
// given fewer than two values locates the item first and leaves its triple there; two or more
// are taken as the item's triple. Callers pass an empty array unless they hold the triple.
//
// Threads: all of it runs on the main thread, except the index passes. A pass works on its own
// copy of the buffer (taken when the pass is started, with the item count and the buffer's
// revision) and hands its result back through a locked slot; the main thread takes a finished
// result over the next time it asks whether an index is complete, and only when the result was
// built from the buffer it holds now (same size and same revision), so an index never describes
// another buffer. The destructor stops every pass and waits for it.

#include "commandset/thread_pool.h"
#include "framework/ui/bitmap.h"
#include "framework/core/byte_buffer.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <cstdint>
#include <memory>
#include <optional>

inline constexpr int32_t kFullRecordLength = 26;
inline constexpr int32_t kCompactRecordLength = 18;
// Offsets inside a record.
inline constexpr int32_t kRecordLevel = 0;
inline constexpr int32_t kRecordIcon = 4;
inline constexpr int32_t kRecordCurrentIcon = 8;
inline constexpr int32_t kRecordValue = 12;
inline constexpr int32_t kRecordFlags = 16;
inline constexpr int32_t kRecordCheck = 17;
inline constexpr int32_t kRecordTextColour = 18;
inline constexpr int32_t kRecordBackground = 22;

// SetItem's flags and check arguments besides a value to store.
inline constexpr int32_t kKeepFlags = -1;
inline constexpr int32_t kToggleExpanded = -2;
inline constexpr int32_t kKeepCheck = -1;
inline constexpr int32_t kAdvanceCheck = -2;
// GetItemFlags for an item that cannot be read.
inline constexpr uint8_t kNoFlags = 255;

// Index pass kinds (thread-pool task kinds).
enum class IndexKind : int32_t { ItemStart = 1, LastDescendant = 2, Parent = 3, Siblings = 4 };

// The bookkeeping of one background index (main thread; only the gate is shared with the pass).
class TreeIndexPass : public Object<TreeIndexPass> {
public:
    static constexpr char kClassName[] = "TreeIndexPass";

    TreeIndexPass() = default;
    // A copy runs no pass: its gate shares the mutex but starts free.
    TreeIndexPass(const TreeIndexPass& other) : Object() { CopyFieldsFrom(other); }
    TreeIndexPass& operator=(const TreeIndexPass& other)
    {
        AssignObject(other);
        return *this;
    }

    int32_t done = 0;          // 1: the index holds a finished pass's result
    int32_t restart = 0;       // 1 from a (re)start until its result is taken over
    int32_t sizeSnapshot = -1; // ItemBuffer size the current or last pass was started for
    int32_t revisionSnapshot = -1;
    ChengFengDuiLieWeiYiLei gate; // at most one pass of this kind runs

    static constexpr auto Fields()
    {
        using C = TreeIndexPass;
        return std::tuple{CF_FIELD(C, done), CF_FIELD(C, restart), CF_FIELD(C, sizeSnapshot),
                          CF_FIELD(C, revisionSnapshot), CF_FIELD(C, gate)};
    }

protected:
    void CopyFieldsFrom(const ObjectBase& other) override
    {
        Object::CopyFieldsFrom(other);
        gate.ReleaseUniqueQueue();
    }
};
extern template class Object<TreeIndexPass>;

struct TreeIndexWorkers; // the passes' shared slot and threads (tree_box_indexes.cpp)

// Owns the passes' shared state. A copy gets a fresh one: passes belong to the store that
// started them, and assignment keeps the target's own.
class TreeIndexWorkersHolder {
public:
    TreeIndexWorkersHolder();
    TreeIndexWorkersHolder(const TreeIndexWorkersHolder& other);
    TreeIndexWorkersHolder& operator=(const TreeIndexWorkersHolder&) { return *this; }
    ~TreeIndexWorkersHolder();
    TreeIndexWorkers& operator*() const { return *workers; }
    TreeIndexWorkers* operator->() const { return workers.get(); }

private:
    std::unique_ptr<TreeIndexWorkers> workers;
};

class TreeItemStore {
public:
    TreeItemStore();
    // A copy takes the items and the finished indexes; no pass runs for it yet.
    TreeItemStore(const TreeItemStore& other);
    TreeItemStore& operator=(const TreeItemStore& other);
    // Stops the index passes and waits for them before any member goes.
    virtual ~TreeItemStore();

    // ---- Adding (main thread)
    // Appends a top-level item: text, separator, record (level 0, icon, -1, value, flags 0,
    // check 0, colours -1). The third and the last six arguments are accepted and ignored.
    void AddTreeBoxItem(CWConstString text, int32_t icon, int32_t unused, int32_t value, int32_t unused1 = 0,
                        int32_t unused2 = 0, int32_t unused3 = 0, int32_t unused4 = 0, int32_t unused5 = 0,
                        int32_t unused6 = 0);
    // The same at a level: refused (false) unless the level keeps the tree well formed (the first
    // item at 0, every item at most one deeper than the one before, never below 0).
    [[nodiscard]] bool AddTreeBoxItemAtLevel(CWConstString text, int32_t icon, int32_t value, int32_t level);
    // Appends a copy of the picture and makes IconSize its larger side; returns its index. An
    // empty picture (larger side 0) is refused with -1 and the icons stay as they are.
    int32_t AddTreeBoxIcon(const WeiTuDuiXiangLei& picture, int32_t unused1 = 0, int32_t unused2 = 0,
                           int32_t unused3 = 0);
    // Records of 18 bytes (no colours); only while the buffer is empty.
    [[nodiscard]] bool UseCompactRecords();

    // ---- Reading (failure: value 0, icon and colour -1, flags 255, check 255, empty text)
    int32_t GetItemValue(int32_t item);
    int32_t GetItemValue(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetItemIcon(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetItemCurrentIcon(int32_t item, ZhengShuShuZuLei& pos);
    uint8_t GetItemFlags(int32_t item, ZhengShuShuZuLei& pos);
    uint8_t GetItemCheckState(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetItemLevel(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetItemTextColour(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetItemBackgroundColour(int32_t item, ZhengShuShuZuLei& pos);
    CWString GetItemText(int32_t item, ZhengShuShuZuLei& pos);
    CWString GetItemText(int32_t item);

    // ---- Changing (main thread)
    // Replaces the text (when given), stores or toggles the flags (kKeepFlags, kToggleExpanded
    // or a value), stores or advances the check state (kKeepCheck, kAdvanceCheck or a value);
    // splices DisplayRows when the expanded state changed; repaints unless noRedraw.
    bool SetItem(int32_t item, const std::optional<CWString>& text, int32_t flags, int32_t check,
                 ZhengShuShuZuLei& pos, bool noRedraw);
    // Expands, collapses or toggles; the bold bit stays.
    bool SetItemExpanded(int32_t item, bool expand, bool toggle, ZhengShuShuZuLei& pos);

    // ---- Locating and navigation (failure: 0 / -1, outPos [-1, -1, -1] for parent and siblings)
    // Fills pos with item's triple. A pos of two or more values is the triple of knownItem (an
    // earlier item) and the search goes on after it.
    bool LocateItem(int32_t item, ZhengShuShuZuLei& pos, int32_t knownItem);
    // Items covered by [text start of one item, record end of the same or a later one].
    int32_t CountItemsInRange(const ZhengShuShuZuLei& range);
    // Number of descendants (+1 with includeSelf); out := [byte after the item's record, record
    // end of the last descendant or -1, level + 1] (with includeSelf out[0] := pos[0] and a
    // missing end := pos[1]). out may be pos.
    int32_t GetSubtreeInfo(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& out, bool includeSelf);
    int32_t GetSubtreeInfo(int32_t item, bool includeSelf);
    int32_t GetParentItem(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos);
    int32_t GetParentItem(int32_t item);
    // The top-level ancestor, -1 for a top-level item; pos keeps item's own triple.
    int32_t GetRootItem(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetParentSeparatorOffset(int32_t item, ZhengShuShuZuLei& pos);
    int32_t GetPreviousSibling(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos);
    int32_t GetPreviousSibling(int32_t item);
    int32_t GetNextSibling(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos);
    int32_t GetNextSibling(int32_t item);

    // ---- Display rows
    // start < 0: rebuilds DisplayRows for the whole tree. start >= 0: appends to out an entry
    // (03 04, int32) for each descendant of start displayed while start is expanded. Returns
    // the number of entries.
    int32_t BuildDisplayRows(int32_t start, const ZhengShuShuZuLei* pos, ByteBuffer* out);
    // The item at display position p (from 1); -1 outside.
    int32_t ItemAtDisplayPosition(int32_t p) const;
    // Byte offset of item's entry in DisplayRows (6 x position - 6), -1 when not displayed.
    int32_t FindDisplayRowEntry(int32_t item) const;
    // FindDisplayRowEntry / 6 + 1: 1 also for an item that is not displayed.
    int32_t DisplayPositionOfItem(int32_t item) const;

    // ---- Background indexes (tree_box_indexes.cpp)
    // The item whose text starts at offset, searched forwards from fromItem or backwards from
    // it (the whole list when fromItem < 0); ItemCount when none.
    int32_t ItemIndexAtOffset(int32_t offset, int32_t fromItem, bool backwards);
    // Element item of ItemStartIndex / ParentIndex; -1 for an item outside 0..ItemCount-1;
    // bytes past the end of the index read as 0.
    int32_t GetItemStartOffset(int32_t item) const;
    int32_t GetParentIndex(int32_t item) const;
    // Complete: a pass finished for the buffer as it is now. Asking takes finished results over.
    bool IsItemIndexComplete();
    bool IsParentIndexComplete();
    bool IsSiblingIndexComplete();
    bool IsLastDescendantIndexComplete();
    // Starts a pass for every index built for another buffer than the current one. Result 1.
    int32_t StartItemIndexing();
    // The work of one pool task (runs on the worker); nothing unless sender is this store's pool.
    int32_t RunIndexTask(ChengFengXianChengChiLei& sender, int32_t kind);
    // Tells every pass to stop and waits for it (pool workers and pass threads).
    void StopIndexPasses();
    // Waits until the passes started so far have ended and takes their results over (tests,
    // benchmarks). With the pool, waits while it has workers and tasks to run.
    void WaitForIndexPasses();

    // Empties the buffer (its storage stays) and the item count, forces DisplayRows to be
    // rebuilt and resets the indexes as in a new store (passes still running for the old buffer
    // find their results dropped). No repaint.
    void ClearItemBuffer();
    // Empties the icon list (the draw modes' storage released) and IconSize.
    void ClearIcons();

    // ---- Layout checks (the fields below come from outside: a stream or a direct assignment)
    // The layout fields agree: SeparatorLength is the separator's length, a record holds at
    // least its head (level to check state), and ItemCount lies between 0 and the number of
    // items the buffer can hold. Every operation treats a store that fails as empty.
    bool StoreLayoutSound() const;
    // ItemCount of a sound store, 0 otherwise.
    int32_t ItemsInStore() const;

    // ---- Fields (the application reads the buffer, the separator, the record length, the item
    //      count and ItemStartIndex directly; the box lists them among its fields)
    ByteBuffer ItemBuffer;
    ByteBuffer ItemSeparator{0x01, 0x02, 0x03, 0x04};
    int32_t SeparatorLength = 4;
    int32_t RecordLength = kFullRecordLength;
    int32_t ItemCount = 0;
    ObjectArray<WeiTuDuiXiangLei> IconList;
    ZhengShuShuZuLei IconDrawModes;
    int32_t IconSize = 0;
    int32_t CheckStateCount = 2;
    int32_t CompactRecords = 0;
    int32_t IndexedBufferSize = 0;
    int32_t DisplayRowCount = 0;
    ByteBuffer DisplayRows;
    // Changes with every change of the buffer's layout; unique in the process, so a copy's
    // indexes and another store's passes never pass for each other's.
    int32_t bufferRevision = 0;

    ChengFengXianChengChiLei threadPool;
    int32_t UseThreadPool = 0;
    ByteBuffer ItemStartIndex;
    TreeIndexPass ItemStartIndexPass;
    ByteBuffer ParentIndex;
    TreeIndexPass ParentIndexPass;
    ByteBuffer PreviousSiblingIndex;
    ByteBuffer NextSiblingIndex;
    TreeIndexPass SiblingIndexPass;
    ByteBuffer LastDescendantIndex;
    TreeIndexPass LastDescendantIndexPass;
    ByteBuffer reservedIndex1; // two index slots no operation fills
    TreeIndexPass reservedIndexPass1;
    ByteBuffer reservedIndex2;
    TreeIndexPass reservedIndexPass2;

protected:
    // The box repaints (LayoutAndPaintTreeBox(-1)) and raises ItemAdded through these.
    virtual void RepaintAfterItemChange() {}
    virtual void OnItemAppended(CWConstString /*text*/, int32_t /*icon*/, int32_t /*value*/) {}

    // A new revision for a changed buffer layout.
    void NoteBufferChanged();

private:
    // Offsets inside the buffer of the item whose triple is pos; false when pos does not name
    // a separator followed by a whole record.
    bool SeparatorOfTriple(const ZhengShuShuZuLei& pos, int64_t& separator) const;
    bool EnsureLocated(int32_t item, ZhengShuShuZuLei& pos);
    // The record of item (located through pos); nullptr when it cannot be read.
    const uint8_t* RecordOf(int32_t item, ZhengShuShuZuLei& pos);
    int64_t FindSeparator(int64_t from) const;
    int64_t FindLevelPattern(int32_t level, int64_t from) const;
    int64_t FindLevelPatternBackward(int32_t level, int64_t lastStart) const;
    int32_t LevelAtSeparator(int64_t separator) const;
    // The level in the record after separator; -1 for a level no well-formed tree of this store
    // has (below 0 or not below its item count).
    int32_t RecordLevelAt(int64_t separator) const;
    int64_t TextStartOfSeparator(int64_t separator) const;
    int64_t RecordEndOfItem(int32_t item) const; // through ItemStartIndex
    int32_t ItemOrNone(int32_t found, ZhengShuShuZuLei& outPos) const;
    void FillTriple(ZhengShuShuZuLei& out, int64_t textStart, int64_t recordEnd, int32_t level) const;
    ByteBuffer EncodeItemText(CWConstString text) const;
    void AppendItem(CWConstString text, int32_t level, int32_t icon, int32_t value);
    void SpliceDisplayRows(int32_t item, const ZhengShuShuZuLei& pos, bool expanded);

    // Indexes (tree_box_indexes.cpp).
    TreeIndexPass& PassOf(IndexKind kind);
    bool IndexComplete(IndexKind kind);
    void ResetIndexes();
    void AdoptFinishedIndexes();
    void StartIndexPass(IndexKind kind);
    void RunIndexPass(IndexKind kind);
    void BindPoolTask();

    TreeIndexWorkersHolder indexWorkers;
};

// The text with every code unit replaced by U+FFFD that would let the separator bytes appear in
// its UTF-16LE form (also across two or three units).
CWString WithoutSeparatorBytes(CWConstString text, const ByteBuffer& separator);
