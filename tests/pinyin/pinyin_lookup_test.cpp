/*
 * Tests the pinyin lookup: the process-wide table built from the resources, the decoding that
 * fills a map from the character and entry byte buffers, and PinyinTable's lazy one-time fill.
 * Units and Entries build little-endian resource bytes by hand, and CountingLoader hands them to a
 * PinyinTable so that a test can count how often the fill runs. An entry's low 16 bits index the
 * plain syllable list, and its high 16 bits index the toned list.
 */
#include "pinyin/pinyin_lookup.h"

#include "framework/ui/resources.h"
#include "pinyin/pinyin_syllables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Writes each UTF-16 unit as two bytes, low byte first, as the characters resource is read; u'中'
// (0x4E2D) gives 0x2D, 0x4E.
ByteBuffer Units(std::initializer_list<char16_t> characters)
{
    ByteBuffer bytes;
    for (const char16_t c : characters) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    return bytes;
}

// Writes each value as four bytes, least significant first; 40 gives 40, 0, 0, 0.
ByteBuffer Entries(std::initializer_list<uint32_t> values)
{
    ByteBuffer bytes;
    for (const uint32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    return bytes;
}

// The plain syllable index that the tests below expect to read as "zhong".
constexpr uint32_t kZhong = 40;

// Rebuilds a table from raw resource bytes, counting how often the loader runs.
struct CountingLoader {
    ByteBuffer characters;
    ByteBuffer entries;
    std::atomic<int> runs{0};

    PinyinTable::Loader Loader()
    {
        // The loader runs only when the table first needs its data, and runs counts those calls.
        return [this](ZhengShuDaoZhengShuMoXuHaXiBiao& map) {
            ++runs;
            FillPinyinIndexMap(map, characters, entries);
        };
    }
};

} // namespace

TEST(PinyinLookup, SampleCharactersAndNonChineseInput)
{
    const struct {
        char16_t character;
        const char16_t* syllable;
    } cases[] = {
        {u'\u3007', u"ling"}, {u'\u96F6', u"ling"}, {u'\u4E2D', u"zhong"}, {u'\u4E00', u"yi"},
        {u'\u4E72', u"chal"}, {u'\u6730', u"mù"},   {u'\u6728', u"mu"},    {u'\u5C14', u"er"},
        {u'谁', u"shui"},      {u'俩', u"liang"},      // their first readings, shéi and liǎ, are not syllables of the list
        {u'a', u""},          {u'Z', u""},          {u'0', u""},           {u' ', u""},
        {u'\0', u""},         {u'\u3006', u""},     {u'\uFA1F', u""},      {u'\uFFFF', u""},
        {char16_t(0xD800), u""}, {char16_t(0xDFFF), u""},
    };
    // The entry count is taken before the lookups and compared after them, so a lookup of a
    // missing character that added to the map would show.
    const size_t filled = ProcessPinyinTable().EntryCount();
    for (const auto& c : cases)
        EXPECT_EQ(LookupPinyin(c.character), CWString(c.syllable)) << "U+" << std::hex << int(c.character);
    EXPECT_EQ(ProcessPinyinTable().EntryCount(), filled) << "a miss must not add to the map";
}

TEST(PinyinLookup, HighHalfNamesTheTonedSyllable)
{
    const struct {
        char16_t character;
        const char16_t* toned;
    } cases[] = {{u'\u3007', u"líng"}, {u'\u4E2D', u"zhōng"}, {u'\u6730', u"mù"}, {u'\u4E72', u"chal"}, {u'\u7EFF', u"lǜ"},
                 {u'谁', u"shuí"},      {u'俩', u"liǎng"}};
    for (const auto& c : cases) {
        uint32_t entry = 0xFFFFFFFF;
        ASSERT_TRUE(ProcessPinyinTable().FindEntry(c.character, entry));
        ASSERT_LT(entry >> 16, PinyinSyllablesWithTones.size());
        EXPECT_EQ(PinyinSyllablesWithTones[entry >> 16], CWString(c.toned));
    }
    // The toned list holds "lǜ", but the plain lookup gives "lv".
    EXPECT_EQ(LookupPinyin(u'\u7EFF'), u"lv");
}

// The first letters the search reads come from the same fill as the syllables: for every UTF-16
// unit, the first letter of its syllable, 0 where it has none.
TEST(PinyinLookup, InitialIsTheFirstLetterOfTheSyllableForEveryUnit)
{
    size_t withInitial = 0;
    // The loop variable is 32 bits wide, so it can reach 0xFFFF without wrapping; all 65536 units
    // are visited, surrogates included.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t c = char16_t(unit);
        const CWString syllable = LookupPinyin(c);
        const char16_t expected = syllable.empty() ? char16_t(0) : syllable.front();
        ASSERT_EQ(LookupPinyinInitial(c), expected) << "U+" << std::hex << unit;
        withInitial += expected != 0 ? 1 : 0;
    }
    // The count of units with a first letter must equal the entry count, which holds only if every
    // entry in the process table reads as a non-empty syllable.
    EXPECT_EQ(withInitial, ProcessPinyinTable().EntryCount());
    EXPECT_EQ(LookupPinyinInitial(u'\u6730'), u'm'); // "mù", the one syllable that is not ASCII
    EXPECT_EQ(LookupPinyinInitial(u'a'), 0);

    // An entry whose syllable lies past the list has no first letter either.
    CountingLoader source{Units({u'中', u'国'}), Entries({kZhong, 431})};
    PinyinTable table(source.Loader());
    EXPECT_EQ(table.Initial(u'中'), u'z');
    EXPECT_EQ(table.Initial(u'国'), 0);
    EXPECT_EQ(table.Initial(u'x'), 0);
}

TEST(PinyinResources, EntriesAreParallelDistinctAndInRange)
{
    const ByteBuffer characters = LoadResourceBytes(kPinyinCharactersResource);
    const ByteBuffer entries = LoadResourceBytes(kPinyinIndexesResource);
    ASSERT_FALSE(characters.empty());
    ASSERT_EQ(characters.size() % 2, 0u);
    // The two resources run in parallel: four entry bytes for every two character bytes.
    ASSERT_EQ(entries.size(), characters.size() * 2);

    const size_t count = characters.size() / 2;
    std::set<char16_t> seen;
    for (size_t i = 0; i < count; ++i) {
        // Both values are assembled little-endian, as Units and Entries write them.
        const char16_t c = char16_t(characters[2 * i] | characters[2 * i + 1] << 8);
        uint32_t entry = 0;
        for (int b = 0; b < 4; ++b)
            entry |= uint32_t(entries[4 * i + b]) << (8 * b);
        // Only U+3007 and units from U+3400 to U+FA1E may appear.
        ASSERT_TRUE(c == 0x3007 || (c >= 0x3400 && c <= 0xFA1E)) << i;
        ASSERT_TRUE(seen.insert(c).second) << "listed twice: " << i;
        ASSERT_LT(entry & 0xFFFF, kPinyinSyllableCount) << i;
        ASSERT_LT(entry >> 16, PinyinSyllablesWithTones.size()) << i;
    }
    EXPECT_EQ(ProcessPinyinTable().EntryCount(), count);
    EXPECT_EQ(PinyinSyllablesWithTones[0], u"líng");
    // Putting the plain list into a set checks that it holds kPinyinSyllableCount distinct
    // syllables.
    EXPECT_EQ(std::set<CWString>(PinyinSyllables.begin(), PinyinSyllables.end()).size(), kPinyinSyllableCount);
    for (const WenBenShuZuLei& list : {WenBenShuZuLei(PinyinSyllables.begin(), PinyinSyllables.end()), PinyinSyllablesWithTones})
        for (const CWString& syllable : list)
            EXPECT_EQ(syllable, AsciiLowerText(syllable)) << "every syllable is lower-case";
}

TEST(PinyinTableFill, DecodesPartialAndRepeatedEntries)
{
    const struct {
        const char* what;
        ByteBuffer characters;
        ByteBuffer entries;
        char16_t probe;
        const char16_t* syllable;
        size_t size;
    } cases[] = {
        {"odd last byte ignored", [] { auto b = Units({u'中'}); b.push_back(0x41); return b; }(), Entries({kZhong}), u'中', u"zhong", 1},
        {"entries missing read as 0", Units({u'中', u'国'}), Entries({kZhong}), u'国', u"ling", 2},
        {"short entry keeps its low bytes", Units({u'中', u'国'}), [] { auto b = Entries({0}); b.push_back(40); b.push_back(0); return b; }(), u'国', u"zhong", 2},
        {"repeated character keeps the later entry", Units({u'中', u'中'}), Entries({0, kZhong}), u'中', u"zhong", 1},
        {"high half is ignored", Units({u'中'}), Entries({0x12340000u | kZhong}), u'中', u"zhong", 1},
        {"last syllable", Units({u'中'}), Entries({430}), u'中', u"nun", 1},
        {"low half past the list", Units({u'中'}), Entries({431}), u'中', u"", 1},
        {"low half 0xFFFF", Units({u'中'}), Entries({0xFFFF}), u'中', u"", 1},
    };
    for (const auto& c : cases) {
        // Each case fills a fresh map, so no case sees another's entries.
        ZhengShuDaoZhengShuMoXuHaXiBiao map;
        FillPinyinIndexMap(map, c.characters, c.entries);
        EXPECT_EQ(map.size(), c.size) << c.what;
        const auto found = map.find(c.probe);
        ASSERT_NE(found, map.end()) << c.what;
        EXPECT_EQ(PinyinSyllableOfEntry(found->second), CWString(c.syllable)) << c.what;
    }
}

TEST(PinyinTableFill, FillsOnceAndMissesNeverInsert)
{
    CountingLoader source{Units({u'中', u'一'}), Entries({kZhong, 11})};
    PinyinTable table(source.Loader());
    // Constructing the table reads nothing.
    EXPECT_EQ(source.runs, 0) << "nothing is read before the first lookup";
    EXPECT_EQ(table.Lookup(u'中'), u"zhong");
    EXPECT_EQ(table.Lookup(u'x'), u"");
    // 国 is not in the source, so it reads as empty, and the miss does not run the loader again.
    EXPECT_EQ(table.Lookup(u'国'), u"");
    EXPECT_EQ(table.Lookup(u'一'), u"yi");
    EXPECT_EQ(table.EntryCount(), 2u);
    EXPECT_EQ(source.runs, 1);
}

TEST(PinyinTableFill, WithoutResourcesEveryLookupIsEmptyAndLoadRunsOnce)
{
    // Empty buffers give an empty map, and after that one fill the lookups below do not run the
    // loader again.
    CountingLoader source;
    PinyinTable table(source.Loader());
    for (const char16_t c : {u'中', u'\u3007', u'a'})
        EXPECT_EQ(table.Lookup(c), u"");
    EXPECT_EQ(table.EntryCount(), 0u);
    EXPECT_EQ(source.runs, 1);
}

TEST(PinyinTableFill, ConcurrentFirstLookupsFillExactlyOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> arrived{0};
    std::atomic<int> runs{0};
    const ByteBuffer characters = LoadResourceBytes(kPinyinCharactersResource);
    const ByteBuffer entries = LoadResourceBytes(kPinyinIndexesResource);
    // The fill holds on until every thread has asked (bounded), so that all of them ask while
    // the table is still empty.
    PinyinTable table([&](ZhengShuDaoZhengShuMoXuHaXiBiao& map) {
        // Counts fills from any thread.
        ++runs;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Yields until all threads have arrived; the ten-second deadline keeps the fill from
        // waiting forever if some thread never gets here.
        while (arrived < kThreads && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        FillPinyinIndexMap(map, characters, entries);
    });

    // Some threads fill the table ahead, as the search's worker does, while the others look up.
    EXPECT_FALSE(table.IsFilled());
    std::vector<CWString> results(kThreads);
    std::vector<char16_t> initials(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++arrived;
            // Threads 0, 3 and 6 call Prepare first and the others go straight to lookups, so both
            // paths race the first fill.
            if (i % 3 == 0)
                table.Prepare();
            initials[i] = table.Initial(u'中');
            results[i] = table.Lookup(u'中');
        });
    for (auto& thread : threads)
        thread.join();

    // Eight threads asked while the table was empty, yet the fill ran once.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(table.IsFilled());
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], u"zhong") << "a thread saw the table before it was complete";
        EXPECT_EQ(initials[i], u'z') << "a thread saw the first letters before they were complete";
    }
    EXPECT_EQ(table.EntryCount(), characters.size() / 2);
}
