// Tree navigation over the item buffer. Each lookup has two ways to its answer: table reads while
// the background indexes it needs are complete, and searches of the buffer otherwise; both give
// the same answer on a well-formed buffer (levels from 0, rising by at most one per item).
#include "components/tree_box_items.h"

#include "components/tree_box_bytes.h"

using namespace tree_bytes;

namespace {
// Leaves [-1, -1, -1] in outPos, the triple every lookup here reports when it finds no item.
void SetNone(ZhengShuShuZuLei& outPos) { outPos.assign({-1, -1, -1}); }
} // namespace

// Rejects any number outside 0..ItemsInStore()-1; since ItemsInStore() is 0 for a store whose
// layout fields disagree, every lookup in such a store ends here with -1.
int32_t TreeItemStore::ItemOrNone(int32_t found, ZhengShuShuZuLei& outPos) const
{
    // A damaged buffer (or an item count written from outside) can lead a search past the list.
    if (found >= 0 && found < ItemsInStore())
        return found;
    SetNone(outPos);
    return -1;
}

int64_t TreeItemStore::FindLevelPattern(int32_t level, int64_t from) const
{
    // The pattern is the separator followed by the level as a record stores it, so a match is an
    // item boundary at exactly that level; text cannot hold the separator bytes, so a match inside
    // a text is ruled out.
    ByteBuffer pattern(ItemSeparator);
    AppendInt32(pattern, level);
    return FindForward(ItemBuffer.data(), int64_t(ItemBuffer.size()), pattern.data(), int64_t(pattern.size()), from);
}

int64_t TreeItemStore::FindLevelPatternBackward(int32_t level, int64_t lastStart) const
{
    ByteBuffer pattern(ItemSeparator);
    AppendInt32(pattern, level);
    return FindBackward(ItemBuffer.data(), int64_t(ItemBuffer.size()), pattern.data(), int64_t(pattern.size()),
                        lastStart);
}

// Searching backward from the spot where the previous item's separator sits when its text is empty
// passes over this item's own separator; the text starts right after that earlier item's record,
// or at 0 for the first item. Example with a 26-byte record: previous separator at 10 gives a text
// start of 40.
int64_t TreeItemStore::TextStartOfSeparator(int64_t separator) const
{
    // The item before ends with a whole separator and record right before this item's text.
    const int64_t previous = FindBackward(ItemBuffer.data(), int64_t(ItemBuffer.size()), ItemSeparator.data(),
                                          int64_t(ItemSeparator.size()), separator - SeparatorLength - RecordLength);
    return previous < 0 ? 0 : previous + SeparatorLength + RecordLength;
}

int64_t TreeItemStore::RecordEndOfItem(int32_t item) const
{
    // Needs a complete ItemStartIndex; example: text at 40 holding 3 code units puts the separator
    // at 46 and the record end at 46 + 4 + 26 - 1 = 75.
    const int32_t start = GetItemStartOffset(item);
    const int64_t separator = start < 0 ? -1 : FindSeparator(start);
    return separator < 0 ? -1 : separator + SeparatorLength + RecordLength - 1;
}

int32_t TreeItemStore::CountItemsInRange(const ZhengShuShuZuLei& range)
{
    // A range end of -1 is GetSubtreeInfo's mark for "no descendants", so it counts nothing.
    if (range.size() < 2 || range[1] == -1)
        return 0;
    if (IsItemIndexComplete()) {
        const int32_t first = ItemIndexAtOffset(range[0], -1, false);
        // The item whose text starts right after the range is one past its last item; at the
        // buffer's end ItemIndexAtOffset gives ItemCount, hence last may equal itemCount.
        const int32_t last = ItemIndexAtOffset(range[1] + 1, first, false);
        const int32_t itemCount = ItemsInStore();
        const bool valid = first >= 0 && first < itemCount && last >= 0 && last <= itemCount;
        return valid ? last - first : 0;
    }
    int32_t count = 0;
    for (int64_t from = range[0];;) {
        const int64_t separator = FindSeparator(from);
        if (separator < 0 || separator > range[1])
            return count;
        ++count;
        // Resumes after the whole record so that record bytes are never taken for a separator.
        from = separator + SeparatorLength + RecordLength;
    }
}

int32_t TreeItemStore::GetSubtreeInfo(int32_t item, bool includeSelf)
{
    ZhengShuShuZuLei pos;
    ZhengShuShuZuLei out;
    return GetSubtreeInfo(item, pos, out, includeSelf);
}

int32_t TreeItemStore::GetSubtreeInfo(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& out, bool includeSelf)
{
    if (!EnsureLocated(item, pos))
        return -1;
    const int32_t textStart = pos[0];
    const int32_t recordEnd = pos[1];
    const int32_t level = pos.size() >= 3 ? pos[2] : GetItemLevel(item, pos);
    // textStart and recordEnd are copied out first because out may be pos and is overwritten
    // below.
    const int64_t after = int64_t(recordEnd) + 1;
    int32_t count = 0;
    int64_t lastEnd = -1;
    if (IsLastDescendantIndexComplete() && IsItemIndexComplete()) {
        // An entry of 0 means no descendants, since item 0 can never descend from another; an item
        // whose record ends the buffer has none, so its entry is not read.
        const int32_t last = after >= int64_t(ItemBuffer.size()) ? 0 : ReadInt32(LastDescendantIndex, 4 * int64_t(item), 0);
        if (last > 0) {
            // Descendants follow their ancestor contiguously: item 3 with last descendant 7 has 4.
            count = last - item;
            lastEnd = RecordEndOfItem(last);
        }
    } else {
        // Without the indexes, descendants are the run of following items deeper than this one,
        // ending at the first item at the same or a shallower level.
        for (int64_t from = after;;) {
            const int64_t separator = FindSeparator(from);
            if (separator < 0 || LevelAtSeparator(separator) <= level)
                break;
            ++count;
            lastEnd = separator + SeparatorLength + RecordLength - 1;
            from = lastEnd + 1;
        }
    }
    out.assign({int32_t(after), int32_t(lastEnd), level + 1});
    if (!includeSelf)
        return count;
    out[0] = textStart;
    // With no descendants the subtree ends at the item's own record.
    if (out[1] == -1)
        out[1] = recordEnd;
    return count + 1;
}

int32_t TreeItemStore::GetParentItem(int32_t item)
{
    ZhengShuShuZuLei pos;
    ZhengShuShuZuLei outPos;
    return GetParentItem(item, pos, outPos);
}

int32_t TreeItemStore::GetParentItem(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos)
{
    // A level-0 item has no parent.
    if (!EnsureLocated(item, pos) || pos.size() < 3 || pos[2] <= 0) {
        SetNone(outPos);
        return -1;
    }
    const int32_t textStart = pos[0];
    const int32_t recordEnd = pos[1];
    const int32_t level = pos[2];
    // Both indexes are needed: RecordEndOfItem and GetItemStartOffset read ItemStartIndex.
    if (IsParentIndexComplete() && IsItemIndexComplete()) {
        const int32_t parent = GetParentIndex(item);
        const int64_t parentEnd = parent < 0 ? -1 : RecordEndOfItem(parent);
        if (parentEnd < 0) {
            SetNone(outPos);
            return -1;
        }
        FillTriple(outPos, GetItemStartOffset(parent), parentEnd, level - 1);
        return ItemOrNone(parent, outPos);
    }
    // The parent is the nearest earlier item exactly one level up; because levels rise by at most
    // one per item, no item in between can be shallower.
    const int64_t separator = FindLevelPatternBackward(level - 1, int64_t(textStart) - SeparatorLength - RecordLength);
    if (separator < 0) {
        SetNone(outPos);
        return -1;
    }
    const int64_t parentStart = TextStartOfSeparator(separator);
    const int32_t parent = IsItemIndexComplete()
                               ? ItemIndexAtOffset(int32_t(parentStart), item, true)
                               : item - CountItemsInRange({int32_t(parentStart), recordEnd}) + 1;
    FillTriple(outPos, parentStart, separator + SeparatorLength + RecordLength - 1, level - 1);
    return ItemOrNone(parent, outPos);
}

int32_t TreeItemStore::GetRootItem(int32_t item, ZhengShuShuZuLei& pos)
{
    if (!EnsureLocated(item, pos))
        return -1;
    // Stays -1 for a top-level item, whose first GetParentItem call fails.
    int32_t root = -1;
    ZhengShuShuZuLei current = pos;
    for (int32_t at = item;;) {
        ZhengShuShuZuLei parentPos;
        const int32_t parent = GetParentItem(at, current, parentPos);
        if (parent < 0 || parent >= at) // a parent always comes first; anything else ends the walk
            return root;
        root = parent;
        at = parent;
        current = parentPos;
    }
}

int32_t TreeItemStore::GetParentSeparatorOffset(int32_t item, ZhengShuShuZuLei& pos)
{
    if (!EnsureLocated(item, pos) || pos.size() < 3 || pos[2] <= 0)
        return -1;
    if (IsParentIndexComplete() && IsItemIndexComplete()) {
        const int32_t parent = GetParentIndex(item);
        return parent < 0 ? -1 : int32_t(FindSeparator(GetItemStartOffset(parent)));
    }
    // The separator of the nearest earlier item one level up, which is the parent's.
    return int32_t(FindLevelPatternBackward(pos[2] - 1, int64_t(pos[0]) - SeparatorLength - RecordLength));
}

int32_t TreeItemStore::GetPreviousSibling(int32_t item)
{
    ZhengShuShuZuLei pos;
    ZhengShuShuZuLei outPos;
    return GetPreviousSibling(item, pos, outPos);
}

int32_t TreeItemStore::GetPreviousSibling(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos)
{
    // The first item (text at 0) has no earlier sibling.
    if (!EnsureLocated(item, pos) || pos.size() < 3 || pos[0] == 0) {
        SetNone(outPos);
        return -1;
    }
    const int32_t textStart = pos[0];
    const int32_t recordEnd = pos[1];
    const int32_t level = pos[2];
    // The item right before is the parent: no earlier sibling.
    if (LevelAtSeparator(int64_t(textStart) - RecordLength - SeparatorLength) == level - 1) {
        SetNone(outPos);
        return -1;
    }
    if (IsSiblingIndexComplete() && IsItemIndexComplete()) {
        // A missing entry reads as -1, no sibling.
        const int32_t sibling = ReadInt32(PreviousSiblingIndex, 4 * int64_t(item), -1);
        const int64_t siblingEnd = sibling < 0 ? -1 : RecordEndOfItem(sibling);
        if (siblingEnd < 0) {
            SetNone(outPos);
            return -1;
        }
        FillTriple(outPos, GetItemStartOffset(sibling), siblingEnd, level);
        return ItemOrNone(sibling, outPos);
    }
    const int32_t parentSeparator = GetParentSeparatorOffset(item, pos);
    const int64_t separator = FindLevelPatternBackward(level, int64_t(textStart) - SeparatorLength - RecordLength);
    // A same-level match before the parent's separator belongs under an earlier parent; a
    // top-level item has no parent separator, so any earlier level-0 item is its sibling.
    if (separator < 0 || (parentSeparator != -1 && separator < parentSeparator)) {
        SetNone(outPos);
        return -1;
    }
    const int64_t siblingStart = TextStartOfSeparator(separator);
    const int32_t sibling = IsItemIndexComplete()
                                ? ItemIndexAtOffset(int32_t(siblingStart), item, true)
                                : item - CountItemsInRange({int32_t(siblingStart), recordEnd}) + 1;
    FillTriple(outPos, siblingStart, separator + SeparatorLength + RecordLength - 1, level);
    return ItemOrNone(sibling, outPos);
}

int32_t TreeItemStore::GetNextSibling(int32_t item)
{
    ZhengShuShuZuLei pos;
    ZhengShuShuZuLei outPos;
    return GetNextSibling(item, pos, outPos);
}

int32_t TreeItemStore::GetNextSibling(int32_t item, ZhengShuShuZuLei& pos, ZhengShuShuZuLei& outPos)
{
    if (!EnsureLocated(item, pos) || pos.size() < 3) {
        SetNone(outPos);
        return -1;
    }
    const int32_t textStart = pos[0];
    const int32_t recordEnd = pos[1];
    const int32_t level = pos[2];
    if (IsSiblingIndexComplete() && IsItemIndexComplete()) {
        // 0 means none, since item 0 can never be a next sibling; a missing entry also reads 0.
        const int32_t sibling = ReadInt32(NextSiblingIndex, 4 * int64_t(item), 0);
        const int64_t siblingEnd = sibling < 1 ? -1 : RecordEndOfItem(sibling);
        if (siblingEnd < 0) {
            SetNone(outPos);
            return -1;
        }
        FillTriple(outPos, GetItemStartOffset(sibling), siblingEnd, level);
        return ItemOrNone(sibling, outPos);
    }
    const int32_t parentSeparator = GetParentSeparatorOffset(item, pos);
    const int64_t separator = FindLevelPattern(level, int64_t(recordEnd) + 1);
    if (separator < 0) {
        SetNone(outPos);
        return -1;
    }
    // Another parent may lie between: then the item found is a cousin, not a sibling.
    if (parentSeparator != -1 &&
        FindLevelPatternBackward(level - 1, separator - SeparatorLength - RecordLength) != parentSeparator) {
        SetNone(outPos);
        return -1;
    }
    const int64_t siblingStart = TextStartOfSeparator(separator);
    const int64_t siblingEnd = separator + SeparatorLength + RecordLength - 1;
    const int32_t sibling = IsItemIndexComplete()
                                ? ItemIndexAtOffset(int32_t(siblingStart), item, false)
                                : item - 1 + CountItemsInRange({textStart, int32_t(siblingEnd)});
    FillTriple(outPos, siblingStart, siblingEnd, level);
    return ItemOrNone(sibling, outPos);
}
