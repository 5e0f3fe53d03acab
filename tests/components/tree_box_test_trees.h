#pragma once
// Shared by the tree/list box tests: trees given by their levels, filled into an item store, and
// a plain model that answers every navigation question by looking at the levels directly.

#include "components/tree_box_items.h"

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct LevelModel {
    std::vector<int32_t> levels;

    int32_t Count() const { return int32_t(levels.size()); }
    int32_t Parent(int32_t i) const
    {
        for (int32_t j = i - 1; j >= 0; --j)
            if (levels[j] < levels[i])
                return j;
        return -1;
    }
    int32_t Root(int32_t i) const
    {
        int32_t root = -1;
        for (int32_t p = Parent(i); p >= 0; p = Parent(p))
            root = p;
        return root;
    }
    int32_t PreviousSibling(int32_t i) const
    {
        for (int32_t j = i - 1; j >= 0 && levels[j] >= levels[i]; --j)
            if (levels[j] == levels[i])
                return j;
        return -1;
    }
    int32_t NextSibling(int32_t i) const
    {
        for (int32_t j = i + 1; j < Count() && levels[j] >= levels[i]; ++j)
            if (levels[j] == levels[i])
                return j;
        return -1;
    }
    int32_t Descendants(int32_t i) const
    {
        int32_t j = i + 1;
        while (j < Count() && levels[j] > levels[i])
            ++j;
        return j - i - 1;
    }
    // Items whose ancestors are all expanded, in order.
    std::vector<int32_t> Displayed(const std::vector<bool>& expanded) const
    {
        std::vector<int32_t> shown;
        for (int32_t i = 0; i < Count(); ++i) {
            bool visible = true;
            for (int32_t p = Parent(i); p >= 0 && visible; p = Parent(p))
                visible = expanded[size_t(p)];
            if (visible)
                shown.push_back(i);
        }
        return shown;
    }
};

// Texts of varying length: empty, Latin, CJK.
inline CWString ItemTextFor(int32_t i)
{
    static const CWString samples[] = {u"", u"a", u"软件匣舟", u"Item", u"澄枫·工具箱", u"x y z"};
    return samples[size_t(i) % 6] + TextFromInteger(i % 7 == 3 ? -1 : i).substr(0, size_t(i % 4));
}

inline void FillStore(TreeItemStore& store, const std::vector<int32_t>& levels)
{
    for (size_t i = 0; i < levels.size(); ++i) {
        const bool added = store.AddTreeBoxItemAtLevel(ItemTextFor(int32_t(i)), int32_t(i % 3) - 1, int32_t(i) * 10,
                                                       levels[i]);
        (void)added;
    }
}

// A random well-formed tree: levels start at 0 and rise by at most one.
inline std::vector<int32_t> RandomLevels(std::mt19937& random, int32_t count, int32_t maximumLevel)
{
    std::vector<int32_t> levels;
    int32_t level = 0;
    for (int32_t i = 0; i < count; ++i) {
        levels.push_back(level);
        const int32_t step = int32_t(random() % 3); // 0 deeper, 1 same, 2 shallower
        if (step == 0 && level < maximumLevel)
            ++level;
        else if (step == 2)
            level = int32_t(random() % uint32_t(level + 1));
    }
    return levels;
}

// Bounded wait for every index to be complete (the bound is for a build that never ends, and
// leaves a slow, busy machine its time).
inline bool WaitForCompleteIndexes(TreeItemStore& store)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(store.IsItemIndexComplete() && store.IsParentIndexComplete() && store.IsSiblingIndexComplete() &&
             store.IsLastDescendantIndexComplete())) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
