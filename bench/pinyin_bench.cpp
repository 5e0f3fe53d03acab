// LookupPinyin against a peer that binary-searches the same resources in a sorted array:
// once over every table character, and as the search does it, the pinyin initials of
// 10,000 program names of 8 characters.

#include "framework/ui/resources.h"
#include "pinyin/pinyin_lookup.h"
#include "pinyin/pinyin_syllables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// Reads the characters resource as 16-bit units, low byte first; an odd last byte is dropped, so 6
// bytes and 7 bytes both give 3 characters.
std::vector<char16_t> TableCharacters()
{
    const ByteBuffer bytes = LoadResourceBytes(kPinyinCharactersResource);
    std::vector<char16_t> characters;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        characters.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return characters;
}

// The peer: (character, entry) pairs sorted by character.
class SortedPinyinTable {
public:
    SortedPinyinTable()
    {
        ZhengShuDaoZhengShuMoXuHaXiBiao map;
        FillPinyinIndexMap(map, LoadResourceBytes(kPinyinCharactersResource), LoadResourceBytes(kPinyinIndexesResource));
        // The map's iteration order is not relied on: the pairs are copied out and sorted by
        // character (then entry), which is what makes the binary search in Lookup valid.
        pairs.assign(map.begin(), map.end());
        std::sort(pairs.begin(), pairs.end());
    }
    CWString Lookup(char16_t character) const
    {
        // Searching for (character, 0) lands on the first pair whose character is not smaller.
        // With pairs (100, 5) and (200, 9), character 200 finds the second pair and returns the
        // syllable of entry 9. Character 150 lands there too, fails the equality test and gives an
        // empty string.
        const auto found = std::lower_bound(pairs.begin(), pairs.end(), std::pair<uint32_t, uint32_t>(character, 0));
        return found != pairs.end() && found->first == character ? PinyinSyllableOfEntry(found->second) : CWString();
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

const SortedPinyinTable& Peer()
{
    // Built once on first use and shared by both sorted benchmarks. Each calls it before its timed
    // loop, so the build is never timed.
    static const SortedPinyinTable peer;
    return peer;
}

// Program names: mostly table characters, one in eight a Latin letter or digit, as names such
// as "澄枫·PDF转换器" have.
std::vector<CWString> ProgramNames()
{
    const std::vector<char16_t> characters = TableCharacters();
    const CWString latin = u"abcdefghijklmnopqrstuvwxyz0123456789";
    // A fixed seed gives the same 10,000 names in every run and to both initials benchmarks, so
    // their times compare like for like.
    std::mt19937 random(20240808);
    std::vector<CWString> names(10000);
    for (CWString& name : names)
        for (int i = 0; i < 8; ++i)
            name += random() % 8 == 0 ? latin[random() % latin.size()] : characters[random() % characters.size()];
    return names;
}

template <class Lookup>
CWString Initials(const CWString& name, const Lookup& lookup)
{
    CWString initials;
    for (const char16_t c : name) {
        const CWString syllable = lookup(c);
        // A character with no syllable keeps itself, so 'a' or '7' stays as it is, while a table
        // character becomes the first letter of its syllable.
        initials += syllable.empty() ? c : syllable[0];
    }
    return initials;
}

void BM_LookupPinyinAllCharacters(benchmark::State& state)
{
    const std::vector<char16_t> characters = TableCharacters();
    // One lookup before timing, so the first call's one-time cost stays out of the timed loop.
    LookupPinyin(u'\u4E2D');
    for (auto _ : state)
        for (const char16_t c : characters)
            benchmark::DoNotOptimize(LookupPinyin(c));
    // Items are lookups: iterations times the table's character count.
    state.SetItemsProcessed(int64_t(state.iterations() * characters.size()));
}

void BM_SortedSearchAllCharacters(benchmark::State& state)
{
    const std::vector<char16_t> characters = TableCharacters();
    const SortedPinyinTable& peer = Peer();
    for (auto _ : state)
        for (const char16_t c : characters)
            benchmark::DoNotOptimize(peer.Lookup(c));
    state.SetItemsProcessed(int64_t(state.iterations() * characters.size()));
}

void BM_LookupPinyinInitialsOfProgramNames(benchmark::State& state)
{
    const std::vector<CWString> names = ProgramNames();
    for (auto _ : state)
        for (const CWString& name : names)
            benchmark::DoNotOptimize(Initials(name, LookupPinyin));
    // Items here are names, each costing eight lookups.
    state.SetItemsProcessed(int64_t(state.iterations() * names.size()));
}

void BM_SortedSearchInitialsOfProgramNames(benchmark::State& state)
{
    const std::vector<CWString> names = ProgramNames();
    const SortedPinyinTable& peer = Peer();
    for (auto _ : state)
        for (const CWString& name : names)
            benchmark::DoNotOptimize(Initials(name, [&](char16_t c) { return peer.Lookup(c); }));
    state.SetItemsProcessed(int64_t(state.iterations() * names.size()));
}

// What the first lookup pays: decoding both resources into a fresh map.
void BM_FillFromResources(benchmark::State& state)
{
    const ByteBuffer characters = LoadResourceBytes(kPinyinCharactersResource);
    const ByteBuffer entries = LoadResourceBytes(kPinyinIndexesResource);
    for (auto _ : state) {
        // A fresh map each iteration, so every fill starts empty; reading its size keeps the fill
        // from being optimised away.
        ZhengShuDaoZhengShuMoXuHaXiBiao map;
        FillPinyinIndexMap(map, characters, entries);
        benchmark::DoNotOptimize(map.size());
    }
}

} // namespace

BENCHMARK(BM_LookupPinyinAllCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedSearchAllCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupPinyinInitialsOfProgramNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedSearchInitialsOfProgramNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillFromResources)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
