// Adding, reading and changing items; locating an item; DisplayRows.
#include "components/tree_box_items.h"

#include "components/tree_box_bytes.h"
#include "framework/core/text.h"

#include <algorithm>
#include <atomic>

using namespace tree_bytes;

namespace {
// Revisions come from one counter for the whole process, so two stores (or a store and its
// copy) never share one for different contents.
std::atomic<int32_t> lastBufferRevision{0};

// Maps a flags byte to the same byte with the expanded state flipped. Values 0 and 1 are
// collapsed, 2 and 3 expanded, and 1 and 3 are the pair SetItemExpanded treats as bold, so
// toggling keeps that: 0↔2, 1↔3. Any other value comes back unchanged.
uint8_t ToggledFlags(uint8_t flags)
{
    switch (flags) {
    case 0:
        return 2;
    case 2:
        return 0;
    case 1:
        return 3;
    case 3:
        return 1;
    default:
        return flags;
    }
}

// Any value of 2 or more counts as expanded. This matches the `GetItemFlags(...) < 2` tests for
// collapsed items in BuildDisplayRows and the ensure-visible walk.
bool IsExpanded(uint8_t flags) { return flags >= 2; }

// State 3 never advances. With two check states the cycle is 0→1→0; otherwise it is 0→1→2→0. Any
// state whose successor passes the limit goes to 0. Example with three states: state 2 gives 3,
// which is above 2, so the result is 0.
uint8_t AdvancedCheck(uint8_t state, int32_t checkStateCount)
{
    if (state == 3)
        return 3;
    const int limit = checkStateCount == 2 ? 1 : 2;
    return state + 1 <= limit ? uint8_t(state + 1) : 0;
}

// Breaks up the separator wherever it appears in UTF-16LE text bytes: the code unit holding the
// pattern's first byte becomes U+FFFD, whose bytes (FD FF) end every match.
void BreakSeparators(uint8_t* bytes, size_t count, const ByteBuffer& separator)
{
    // Each pass resumes after the code unit it just overwrote, so the loop ends once no match is
    // left. hit/2 rounds down, so a match starting on an odd byte breaks the unit that byte
    // belongs to. Example: a hit at byte 7 rewrites bytes 6 and 7, and the search goes on from 8.
    for (int64_t from = 0;;) {
        const int64_t hit = FindForward(bytes, int64_t(count), separator.data(), int64_t(separator.size()), from);
        if (hit < 0)
            return;
        const int64_t unit = hit / 2;
        bytes[2 * unit] = 0xFD;
        bytes[2 * unit + 1] = 0xFF;
        from = 2 * unit + 2;
    }
}

// Writes two bytes per UTF-16 code unit; the destination must hold text.size()*2 bytes. Empty text
// copies nothing, so a null data pointer is never passed to memcpy.
void CopyText(uint8_t* to, CWConstString text)
{
    if (!text.empty())
        std::memcpy(to, text.data(), text.size() * 2);
}
} // namespace

// Takes the same path as EncodeItemText, but against a separator the caller gives, and returns
// text rather than bytes.
CWString WithoutSeparatorBytes(CWConstString text, const ByteBuffer& separator)
{
    ByteBuffer bytes(text.size() * 2);
    CopyText(bytes.data(), text);
    BreakSeparators(bytes.data(), bytes.size(), separator);
    return TextFromUtf16Bytes(bytes);
}

// ---- Adding

ByteBuffer TreeItemStore::EncodeItemText(CWConstString text) const
{
    ByteBuffer bytes(text.size() * 2);
    CopyText(bytes.data(), text);
    BreakSeparators(bytes.data(), bytes.size(), ItemSeparator);
    return bytes;
}

// Appends one item as [text bytes][separator][record], with no offset table. Item n is therefore
// found only by walking separators, which is what LocateItem does.
void TreeItemStore::AppendItem(CWConstString text, int32_t level, int32_t icon, int32_t value)
{
    if (!StoreLayoutSound())
        return;
    // Written in place: a fill of many items costs no allocation per item.
    const size_t textStart = ItemBuffer.size();
    const size_t textBytes = text.size() * 2;
    // resize zero-fills the new bytes, so fields not written below (flags and check state) start
    // at 0.
    ItemBuffer.resize(textStart + textBytes + size_t(SeparatorLength + RecordLength), 0);
    uint8_t* at = ItemBuffer.data() + textStart;
    CopyText(at, text);
    BreakSeparators(at, textBytes, ItemSeparator);
    at += textBytes;
    // StoreLayoutSound has already checked that ItemSeparator.size() equals SeparatorLength, so
    // the full separator is copied.
    std::memcpy(at, ItemSeparator.data(), std::min<size_t>(ItemSeparator.size(), size_t(SeparatorLength)));
    uint8_t* record = at + SeparatorLength;
    // The record begins with four int32 fields in host byte order: level, icon, current icon (-1
    // here), value.
    const int32_t head[4] = {level, icon, -1, value};
    std::memcpy(record, head, sizeof head); // flags and check state stay 0
    if (RecordLength >= kFullRecordLength) {
        const int32_t colours[2] = {-1, -1};
        std::memcpy(record + kRecordTextColour, colours, sizeof colours);
    }
    // The item is counted and the revision moved before OnItemAppended runs, so that hook already
    // sees the new item.
    ++ItemCount;
    NoteBufferChanged();
    OnItemAppended(text, icon, value);
}

void TreeItemStore::AddTreeBoxItem(CWConstString text, int32_t icon, int32_t, int32_t value, int32_t, int32_t,
                                   int32_t, int32_t, int32_t, int32_t)
{
    // Only text, icon and value are used; the other arguments are ignored and every item added
    // here is at level 0.
    AppendItem(text, 0, icon, value);
}

bool TreeItemStore::AddTreeBoxItemAtLevel(CWConstString text, int32_t icon, int32_t value, int32_t level)
{
    if (!StoreLayoutSound())
        return false;
    // The level rule: the first item must be level 0, and each later item may be at most one
    // deeper than the item before it. Example: after a level-2 item, levels 0 to 3 are accepted
    // and 4 is refused.
    int32_t lastLevel = -1;
    if (ItemCount > 0) {
        // AppendItem always ends the buffer with a separator followed by a record, so the last
        // item's separator sits at this fixed distance from the end.
        const int64_t lastSeparator = int64_t(ItemBuffer.size()) - RecordLength - SeparatorLength;
        lastLevel = LevelAtSeparator(lastSeparator);
        if (lastLevel < 0)
            return false;
    }
    if (level < 0 || level > lastLevel + 1)
        return false;
    AppendItem(text, level, icon, value);
    return true;
}

int32_t TreeItemStore::AddTreeBoxIcon(const WeiTuDuiXiangLei& picture, int32_t, int32_t, int32_t)
{
    // The larger side of the picture becomes IconSize for the whole box, so each new icon
    // overrides the size the earlier ones set. A picture with no size is refused with -1.
    const int32_t side = std::max(picture.GetWidth(), picture.GetHeight());
    if (side <= 0)
        return -1;
    IconList.push_back(picture);
    IconDrawModes.push_back(-1);
    IconSize = side;
    RepaintAfterItemChange();
    return static_cast<int32_t>(IconList.size()) - 1;
}

// Record length is fixed for the whole buffer, so it can only be switched while no item or byte is
// stored.
bool TreeItemStore::UseCompactRecords()
{
    if (ItemCount != 0 || !ItemBuffer.empty())
        return false;
    CompactRecords = 1;
    RecordLength = kCompactRecordLength;
    return true;
}

void TreeItemStore::ClearItemBuffer()
{
    ItemBuffer.clear();
    ItemCount = 0;
    // -1 never equals a buffer size, so SpliceDisplayRows stops patching until the display list is
    // rebuilt.
    IndexedBufferSize = -1;
    NoteBufferChanged();
    ResetIndexes();
}

void TreeItemStore::ClearIcons()
{
    IconList.clear();
    IconDrawModes.clear();
    IconDrawModes.shrink_to_fit();
    IconSize = 0;
}

void TreeItemStore::NoteBufferChanged()
{
    // The atomic increment wraps past the int32 maximum into negatives. The counter is then
    // restarted so that revisions stay positive.
    int32_t next = ++lastBufferRevision;
    if (next < 0) { // wrapped: -1 means "never started"
        lastBufferRevision = 0;
        next = ++lastBufferRevision;
    }
    bufferRevision = next;
}

// ---- Layout checks

namespace {
// Far above any layout the box writes; keeps every offset sum within int32.
constexpr int32_t kLongestLayoutPart = 1 << 16;
} // namespace

bool TreeItemStore::StoreLayoutSound() const
{
    // Every offset computation trusts these fields. When they don't hold, the store reports no
    // items at all rather than reading with broken lengths.
    if (ItemCount < 0 || SeparatorLength < 1 || SeparatorLength > kLongestLayoutPart
        || int64_t(ItemSeparator.size()) != SeparatorLength || RecordLength < kCompactRecordLength
        || RecordLength > kLongestLayoutPart)
        return false;
    // Every item takes its separator and its record at least.
    return int64_t(ItemCount) <= int64_t(ItemBuffer.size()) / (SeparatorLength + RecordLength);
}

// Every "item < ItemsInStore()" check rejects all items while the layout is unsound.
int32_t TreeItemStore::ItemsInStore() const { return StoreLayoutSound() ? ItemCount : 0; }

int32_t TreeItemStore::RecordLevelAt(int64_t separator) const
{
    // The level is the record's first int32, read with -1 as the fallback. A level equal to or
    // above the item count is impossible, because each level needs one ancestor per step above it.
    const int32_t level = ReadInt32(ItemBuffer, separator + SeparatorLength, -1);
    return level >= 0 && level < ItemsInStore() ? level : -1;
}

// ---- Reading

int64_t TreeItemStore::FindSeparator(int64_t from) const
{
    return FindForward(ItemBuffer.data(), int64_t(ItemBuffer.size()), ItemSeparator.data(),
                       int64_t(ItemSeparator.size()), from);
}

int32_t TreeItemStore::LevelAtSeparator(int64_t separator) const
{
    const int64_t size = int64_t(ItemBuffer.size());
    // Checks that the separator bytes really are at this offset and that the whole record fits,
    // before the level is read.
    if (separator < 0 || separator + SeparatorLength + RecordLength > size ||
        std::memcmp(ItemBuffer.data() + separator, ItemSeparator.data(), ItemSeparator.size()) != 0)
        return -1;
    return RecordLevelAt(separator);
}

bool TreeItemStore::SeparatorOfTriple(const ZhengShuShuZuLei& pos, int64_t& separator) const
{
    // A triple is {text start, offset of the record's last byte, level}, as FillTriple writes it.
    if (pos.size() < 2)
        return false;
    // Example: text at 0 of 6 bytes, separator 4, record 24 gives a record end of 6+4+24-1 = 33,
    // and 33-24-4+1 = 6 recovers the separator. A triple that has gone stale after the buffer
    // changed is refused unless the separator bytes still sit there.
    const int64_t candidate = int64_t(pos[1]) - RecordLength - SeparatorLength + 1;
    if (candidate < pos[0] || candidate < 0 || candidate + SeparatorLength + RecordLength > int64_t(ItemBuffer.size()))
        return false;
    if (std::memcmp(ItemBuffer.data() + candidate, ItemSeparator.data(), ItemSeparator.size()) != 0)
        return false;
    separator = candidate;
    return true;
}

bool TreeItemStore::EnsureLocated(int32_t item, ZhengShuShuZuLei& pos)
{
    if (item < 0 || item >= ItemsInStore())
        return false;
    // A triple the caller holds is taken as it is, but never with a level no item can have.
    if (pos.size() >= 3 && (pos[2] < 0 || pos[2] >= ItemsInStore()))
        return false;
    // A triple with at least two entries is reused without searching. Only an empty or short one
    // triggers a walk from LocateItem, which also fills pos for later calls.
    return pos.size() >= 2 || LocateItem(item, pos, -1);
}

const uint8_t* TreeItemStore::RecordOf(int32_t item, ZhengShuShuZuLei& pos)
{
    int64_t separator = 0;
    if (!EnsureLocated(item, pos) || !SeparatorOfTriple(pos, separator))
        return nullptr;
    // Points into ItemBuffer; the pointer is only good until the buffer is resized.
    return ItemBuffer.data() + separator + SeparatorLength;
}

int32_t TreeItemStore::GetItemValue(int32_t item)
{
    ZhengShuShuZuLei pos;
    return GetItemValue(item, pos);
}

int32_t TreeItemStore::GetItemValue(int32_t item, ZhengShuShuZuLei& pos)
{
    // On failure each getter returns its own default: 0 for the value, -1 for icons and colours,
    // kNoFlags for flags and check state.
    const uint8_t* record = RecordOf(item, pos);
    return record ? ReadInt32(record, RecordLength, kRecordValue, 0) : 0;
}

int32_t TreeItemStore::GetItemIcon(int32_t item, ZhengShuShuZuLei& pos)
{
    const uint8_t* record = RecordOf(item, pos);
    return record ? ReadInt32(record, RecordLength, kRecordIcon, -1) : -1;
}

int32_t TreeItemStore::GetItemCurrentIcon(int32_t item, ZhengShuShuZuLei& pos)
{
    const uint8_t* record = RecordOf(item, pos);
    return record ? ReadInt32(record, RecordLength, kRecordCurrentIcon, -1) : -1;
}

uint8_t TreeItemStore::GetItemFlags(int32_t item, ZhengShuShuZuLei& pos)
{
    const uint8_t* record = RecordOf(item, pos);
    return record ? record[kRecordFlags] : kNoFlags;
}

uint8_t TreeItemStore::GetItemCheckState(int32_t item, ZhengShuShuZuLei& pos)
{
    const uint8_t* record = RecordOf(item, pos);
    return record ? record[kRecordCheck] : kNoFlags;
}

int32_t TreeItemStore::GetItemLevel(int32_t item, ZhengShuShuZuLei& pos)
{
    int64_t separator = 0;
    if (!EnsureLocated(item, pos) || !SeparatorOfTriple(pos, separator))
        return -1;
    return RecordLevelAt(separator);
}

int32_t TreeItemStore::GetItemTextColour(int32_t item, ZhengShuShuZuLei& pos)
{
    // Compact records have no colour fields, so -1 is returned without reading.
    if (CompactRecords != 0 || RecordLength < kFullRecordLength)
        return -1;
    const uint8_t* record = RecordOf(item, pos);
    return record ? ReadInt32(record, RecordLength, kRecordTextColour, -1) : -1;
}

int32_t TreeItemStore::GetItemBackgroundColour(int32_t item, ZhengShuShuZuLei& pos)
{
    if (CompactRecords != 0 || RecordLength < kFullRecordLength)
        return -1;
    const uint8_t* record = RecordOf(item, pos);
    return record ? ReadInt32(record, RecordLength, kRecordBackground, -1) : -1;
}

CWString TreeItemStore::GetItemText(int32_t item)
{
    ZhengShuShuZuLei pos;
    return GetItemText(item, pos);
}

CWString TreeItemStore::GetItemText(int32_t item, ZhengShuShuZuLei& pos)
{
    int64_t separator = 0;
    if (!EnsureLocated(item, pos) || !SeparatorOfTriple(pos, separator))
        return {};
    // The text is exactly the bytes from the triple's start up to its separator.
    return TextFromUtf16Bytes(ItemBuffer.data() + pos[0], size_t(separator - pos[0]));
}

// ---- Changing

bool TreeItemStore::SetItem(int32_t item, const std::optional<CWString>& text, int32_t flags, int32_t check,
                            ZhengShuShuZuLei& pos, bool noRedraw)
{
    int64_t separator = 0;
    if (!EnsureLocated(item, pos) || !SeparatorOfTriple(pos, separator))
        return false;
    // Replacing the text changes the item's length. pos[1] is moved to the new record end, but the
    // offsets of all later items shift by the difference.
    if (text) {
        const ByteBuffer bytes = EncodeItemText(*text);
        const auto first = ItemBuffer.begin() + pos[0];
        ItemBuffer.erase(first, ItemBuffer.begin() + separator);
        ItemBuffer.insert(ItemBuffer.begin() + pos[0], bytes.begin(), bytes.end());
        separator = pos[0] + int64_t(bytes.size());
        pos[1] = int32_t(separator + SeparatorLength + RecordLength - 1);
        NoteBufferChanged();
    }
    const int64_t record = separator + SeparatorLength;
    const uint8_t oldFlags = ItemBuffer[size_t(record + kRecordFlags)];
    uint8_t newFlags = oldFlags;
    // kToggleExpanded flips the expanded state, kKeepFlags leaves the byte as it is, and any other
    // value is stored raw.
    if (flags == kToggleExpanded)
        newFlags = ToggledFlags(oldFlags);
    else if (flags != kKeepFlags)
        newFlags = uint8_t(flags);
    ItemBuffer[size_t(record + kRecordFlags)] = newFlags;
    // Display rows are spliced only when the expanded state changes. Example: 1→3 splices, 0→1
    // does not.
    if (IsExpanded(oldFlags) != IsExpanded(newFlags))
        SpliceDisplayRows(item, pos, IsExpanded(newFlags));

    uint8_t& checkState = ItemBuffer[size_t(record + kRecordCheck)];
    // kAdvanceCheck steps through the cycle of AdvancedCheck; any other value except kKeepCheck is
    // stored as it is.
    if (check == kAdvanceCheck)
        checkState = AdvancedCheck(checkState, CheckStateCount);
    else if (check != kKeepCheck)
        checkState = uint8_t(check);
    // The ensure-visible path passes true while it opens several ancestors, then paints once
    // itself.
    if (!noRedraw)
        RepaintAfterItemChange();
    return true;
}

bool TreeItemStore::SetItemExpanded(int32_t item, bool expand, bool toggle, ZhengShuShuZuLei& pos)
{
    int64_t separator = 0;
    if (!EnsureLocated(item, pos) || !SeparatorOfTriple(pos, separator))
        return false;
    uint8_t& flags = ItemBuffer[size_t(separator + SeparatorLength + kRecordFlags)];
    const uint8_t oldFlags = flags;
    // Keeps the bold value across explicit expand and collapse. Example: expanding an item whose
    // flags are 1 stores 3, and collapsing 3 stores 1. With toggle set, expand is ignored.
    const bool bold = oldFlags == 1 || oldFlags == 3;
    if (toggle)
        flags = ToggledFlags(oldFlags);
    else
        flags = expand ? (bold ? 3 : 2) : (bold ? 1 : 0);
    const bool expanded = IsExpanded(flags);
    if (IsExpanded(oldFlags) != expanded)
        SpliceDisplayRows(item, pos, expanded);
    RepaintAfterItemChange();
    return true;
}

// ---- Locating

void TreeItemStore::FillTriple(ZhengShuShuZuLei& out, int64_t textStart, int64_t recordEnd, int32_t level) const
{
    out.assign({int32_t(textStart), int32_t(recordEnd), level});
}

bool TreeItemStore::LocateItem(int32_t item, ZhengShuShuZuLei& pos, int32_t knownItem)
{
    if (item < 0 || item > ItemsInStore() - 1)
        return false;
    int32_t counter = -1;
    int64_t textStart = 0;
    // There are three starting points. From a known earlier item's triple, the walk resumes one
    // byte past its record. From a complete index, it starts at the item's own offset. Otherwise
    // it starts at 0 with counter -1. Example: knownItem 3 and item 5 leave two separators to
    // walk.
    if (pos.size() >= 2 && knownItem >= 0 && knownItem < item) {
        counter = knownItem;
        textStart = int64_t(pos[1]) + 1;
    } else if (IsItemIndexComplete()) {
        counter = item - 1;
        textStart = GetItemStartOffset(item);
    }
    // Walk separator by separator; each search starts after the record, so record bytes are
    // never taken for a separator.
    for (;;) {
        const int64_t separator = FindSeparator(textStart);
        if (separator < 0)
            return false;
        if (++counter == item) {
            const int64_t recordEnd = separator + SeparatorLength + RecordLength - 1;
            const int32_t level = RecordLevelAt(separator);
            if (recordEnd >= int64_t(ItemBuffer.size()) || level < 0)
                return false;
            FillTriple(pos, textStart, recordEnd, level);
            return true;
        }
        // The next item's text starts right after this record.
        textStart = separator + SeparatorLength + RecordLength;
    }
}

// ---- Display rows

int32_t TreeItemStore::BuildDisplayRows(int32_t start, const ZhengShuShuZuLei* startPos, ByteBuffer* out)
{
    ZhengShuShuZuLei pos;
    ZhengShuShuZuLei range;
    ByteBuffer* target = &DisplayRows;
    const int32_t itemCount = ItemsInStore();
    int32_t i = 0;
    int32_t previous = -1;
    // There are two modes. A negative start rebuilds DisplayRows for the whole list and ends it
    // with a marker. Otherwise only the rows shown under start, down to the end of its subtree,
    // are written into out, and that count is returned for SpliceDisplayRows.
    if (start < 0) {
        DisplayRows.clear();
        DisplayRows.reserve(size_t(itemCount) * kMarkerEntryLength + 2);
    } else {
        if (out == nullptr)
            return 0;
        if (startPos != nullptr)
            pos = *startPos;
        if (!EnsureLocated(start, pos) || GetSubtreeInfo(start, pos, range, false) <= 0)
            return 0;
        target = out;
        i = start + 1;
        previous = start;
    }
    int32_t count = 0;
    while (i < itemCount) {
        if (!LocateItem(i, pos, previous))
            break;
        AppendMarkerEntry(*target, i);
        previous = i;
        if (GetItemFlags(i, pos) < 2) {
            // Collapsed: pos then spans i's whole subtree, and the walk goes on after it.
            const int32_t subtree = GetSubtreeInfo(i, pos, pos, true);
            if (subtree < 1)
                break;
            // The subtree count includes the item itself. Example: a collapsed item 4 with a count
            // of 3 moves i to 6 and then to 7, so 5 and 6 get no rows.
            i += subtree - 1;
            previous = i;
        }
        ++count;
        // range[1] is the record end of the last item in start's subtree; reaching it ends the
        // partial walk.
        if (start >= 0 && pos[1] == range[1])
            return count;
        ++i;
    }
    if (start < 0)
        AppendMarker(DisplayRows);
    return count;
}

int32_t TreeItemStore::ItemAtDisplayPosition(int32_t p) const
{
    // Position p is 1-based, and the list must hold p entries of 6 bytes plus a 2-byte trailing
    // marker. Example: p = 3 needs at least 20 bytes.
    if (DisplayRows.empty() || p < 1 || int64_t(6) * p + 2 > int64_t(DisplayRows.size()))
        return -1;
    return MarkerElement(DisplayRows, p - 1, -1);
}

int32_t TreeItemStore::FindDisplayRowEntry(int32_t item) const
{
    // Entries are compared at their own places only, never across two of them.
    const int64_t count = MarkerElementCount(DisplayRows);
    for (int64_t k = 0; k < count; ++k) {
        if (MarkerElement(DisplayRows, k, -1) == item)
            return int32_t(k * kMarkerEntryLength);
    }
    return -1;
}

// Integer division of -1 by 6 gives 0, so an item that is not listed maps to position 1.
int32_t TreeItemStore::DisplayPositionOfItem(int32_t item) const { return FindDisplayRowEntry(item) / 6 + 1; }

void TreeItemStore::SpliceDisplayRows(int32_t item, const ZhengShuShuZuLei& pos, bool expanded)
{
    // Patches DisplayRows in place only while the list matches the current buffer size; otherwise
    // it leaves the list alone.
    if (IndexedBufferSize != int32_t(ItemBuffer.size()))
        return; // the next paint rebuilds the list anyway
    const int32_t entry = FindDisplayRowEntry(item);
    if (entry < 0) {
        IndexedBufferSize = -1;
        ItemStartIndexPass.sizeSnapshot = -1;
        return;
    }
    ByteBuffer rows;
    const int32_t added = BuildDisplayRows(item, &pos, &rows);
    if (added == 0)
        return;
    // New or removed rows sit right after the toggled item's own entry.
    const auto at = DisplayRows.begin() + entry + kMarkerEntryLength;
    if (expanded) {
        DisplayRows.insert(at, rows.begin(), rows.end());
        DisplayRowCount += added;
        return;
    }
    // Collapsing removes exactly the rows that were shown below the item; a list that does not
    // hold them is rebuilt instead.
    const size_t from = size_t(entry + kMarkerEntryLength);
    if (from + rows.size() > DisplayRows.size() || !std::equal(rows.begin(), rows.end(), at)) {
        IndexedBufferSize = -1;
        return;
    }
    DisplayRows.erase(at, at + int64_t(rows.size()));
    DisplayRowCount -= added;
}

// Explicitly instantiates Object<TreeIndexPass> in this translation unit.
template class Object<TreeIndexPass>;
