#include "commandset/digests.h"
#include "commandset/ini_set.h"
#include "framework/system/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/byte_helpers.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <random>

using namespace std::string_literals;

namespace {

CWString Serialised(const ChengFengNeiCunPeiZhiJiLei& set, bool creationOrder = false)
{
    CWString out;
    set.SerializeConfigText(out, creationOrder);
    return out;
}

ByteBuffer FromSpacedHex(std::string_view hex)
{
    ByteBuffer out;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

void WriteFile(const CWString& path, std::string_view bytes) { ASSERT_TRUE(FsWriteFileAtomic(path, ByteBuffer(bytes))); }

// What a fresh load of the file holds, in the written form.
CWString SavedContent(const CWString& path)
{
    ChengFengNeiCunPeiZhiJiLei loaded;
    loaded.LoadConfigFile(path);
    return Serialised(loaded);
}

// Runs a write of the test's in the moment between a save's comparison of the file and its append,
// for as long as it lives.
class WriteInTheAppendGap {
public:
    explicit WriteInTheAppendGap(std::function<void(CWConstString)> write) { SetAppendSeamForTests(std::move(write)); }
    ~WriteInTheAppendGap() { SetAppendSeamForTests({}); }
    WriteInTheAppendGap(const WriteInTheAppendGap&) = delete;
    WriteInTheAppendGap& operator=(const WriteInTheAppendGap&) = delete;
};

// Runs f from the event loop the next time pending messages are dispatched.
template <class F>
void PostToEventLoop(F f)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

} // namespace

TEST(IniSet, ParseRules)
{
    struct ParseCase {
        std::u16string text;
        std::u16string written; // the set serialised by name
    };
    const ParseCase cases[] = {
        {u"[s]\r\nk=v=w\r\n", u"[s]\r\nk=v=w\r\n"},                  // split at the first "="
        {u"[ s ]\r\n k = v \r\n", u"[ s ]\r\n k = v \r\n"},            // nothing trimmed
        {u"k=v\r\n[s]\r\na=b", u"[s]\r\na=b\r\n"},                     // lines before any section ignored
        {u"[s]\r\na=1\nb=2\r\n", u"[s]\r\na=1\r\nb=2\r\n"},           // a lone LF ends a line in a CRLF text
        {u"[s]\r\na=1\rb=2\r\n", u"[s]\r\na=1\r\nb=2\r\n"},           // so does a lone CR
        {u"[s]\n\ra=1\r\r\nb=2", u"[s]\r\na=1\r\nb=2\r\n"},           // LF CR is two line ends
        {u"[s]\na=1\nb=2\n", u"[s]\r\na=1\r\nb=2\r\n"},                // LF only
        {u"[s]\ra=1\rb=2", u"[s]\r\na=1\r\nb=2\r\n"},                  // CR only
        {u"[a]\r\nk=1\r\n[b] \r\nk=2", u"[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},  // blanks after a section line
        {u"\t [b]\t\r\nk=2\r\n \r\nx=3", u"[b]\r\nk=2\r\nx=3\r\n"},    // tabs and blanks around it
        {u"[s]\r\n [t]x=1", u"[s]\r\n [t]x=1\r\n"},                       // trimmed, still not a section line
        {u"[s]\r\nb=1\r\na=2\r\nb=3", u"[s]\r\na=2\r\nb=3\r\n"},       // a repeated key overwrites
        {u"[s]x\r\na=1", u""},                                         // a section line with a tail is an entry line
        {u"[s]\r\n[t]x=1", u"[s]\r\n[t]x=1\r\n"},
        {u"[a]b]\r\nk=v", u"[a]b]\r\nk=v\r\n"},
        {u"[\r\nk=v", u""},                                            // "[" alone opens no section
        {u"[]\r\n;c=d\r\n=v", u"[]\r\n=v\r\n;c=d\r\n"},                // empty names, no comments
        {u"[s]\r\nno equals\r\n\r\n\r\nk=v", u"[s]\r\nk=v\r\n"},
        {u"[s]\r\n[t]\r\nk=v\r\n[s]\r\nx=1", u"[s]\r\nx=1\r\n[t]\r\nk=v\r\n"}, // a section seen again continues
        {u"only=entries", u""},
        {u"", u""},
        {u"[s]\r\n\0w=1\r\nx=2"s, u"[s]\r\nw=1\r\nx=2\r\n"},             // a NUL that begins a line ends it
        {u"\0[s]\r\n\0\0k=v\0\r\n=e\0"s, u"[s]\r\n=e\0\r\nk=v\0\r\n"s}, // elsewhere it belongs to the line
    };
    for (const auto& c : cases) {
        ChengFengNeiCunPeiZhiJiLei set;
        set.ParseConfigText(c.text);
        EXPECT_EQ(Serialised(set), c.written) << "text: " << Utf8FromText(c.text);
    }
}

TEST(IniSet, ParseMergesIntoExistingSections)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.SetConfigValue(u"s", u"a", u"0");
    set.SetConfigValue(u"s", u"b", u"2");
    set.ParseConfigText(u"orphan=1\r\n[s]\r\na=1");
    EXPECT_EQ(Serialised(set), u"[s]\r\na=1\r\nb=2\r\n");
    EXPECT_EQ(set.GetConfigValue(u"s", u"orphan", u"none"), u"none");
}

TEST(IniSet, SectionOrdersAndRecreation)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.ParseConfigText(u"[b]\r\nx=1\r\n[a]\r\ny=2\r\n[c]\r\nz=3");
    EXPECT_EQ(Serialised(set), u"[a]\r\ny=2\r\n[b]\r\nx=1\r\n[c]\r\nz=3\r\n");
    EXPECT_EQ(Serialised(set, true), u"[b]\r\nx=1\r\n[a]\r\ny=2\r\n[c]\r\nz=3\r\n");

    // Deleting a section and creating it again puts it last in creation order.
    EXPECT_EQ(set.DeleteConfigEntry(u"b", u""), 0);
    set.SetConfigValue(u"b", u"x", u"new");
    WenBenShuZuLei names;
    EXPECT_EQ(set.ListConfigSections(names, u"", u"", true), 3);
    EXPECT_EQ(names, (WenBenShuZuLei{u"a", u"c", u"b"}));
    EXPECT_EQ(Serialised(set, true), u"[a]\r\ny=2\r\n[c]\r\nz=3\r\n[b]\r\nx=new\r\n");
}

TEST(IniSet, DeleteCodesAndEmptySections)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.SetConfigValue(u"s", u"k", u"v");
    EXPECT_EQ(set.DeleteConfigEntry(u"missing", u"k"), 1);
    EXPECT_EQ(set.DeleteConfigEntry(u"s", u"missing"), 2);
    EXPECT_EQ(set.DeleteConfigEntry(u"s", u"k"), 0);
    // The emptied section stays and is listed, but is not written.
    WenBenShuZuLei names;
    EXPECT_EQ(set.ListConfigSections(names, u"", u"", false), 1);
    EXPECT_EQ(Serialised(set), u"");
    EXPECT_EQ(set.DeleteConfigEntry(u"s", u""), 0);
    EXPECT_EQ(set.ListConfigSections(names, u"", u"", false), 0);
    EXPECT_EQ(set.DeleteConfigEntry(u"s", u""), 1);
}

TEST(IniSet, ListFiltersAndLookupsInsertNothing)
{
    ChengFengNeiCunPeiZhiJiLei set;
    for (const char16_t* name : {u"", u"澄枫·A", u"匣舟", u"x1"})
        set.SetConfigValue(name, u"k", u"v");
    WenBenShuZuLei names = {u"stale"};
    EXPECT_EQ(set.ListConfigSections(names, u"·", u"", false), 1);
    EXPECT_EQ(names, (WenBenShuZuLei{u"澄枫·A"}));
    EXPECT_EQ(set.ListConfigSections(names, u"", u"x", false), 3);
    EXPECT_EQ(names, (WenBenShuZuLei{u"", u"匣舟", u"澄枫·A"}));
    EXPECT_EQ(set.ListConfigSections(names, u"X", u"", false), 0); // case-sensitive

    EXPECT_EQ(set.GetConfigValue(u"nope", u"k", u"default"), u"default");
    EXPECT_EQ(set.GetConfigValue(u"匣舟", u"nope", u"default"), u"default");
    CWString target = u"old";
    set.ReadConfigValueInto(target, u"匣舟", u"k", u"default");
    EXPECT_EQ(target, u"v");
    EXPECT_EQ(set.ListConfigSections(names, u"", u"", false), 4);
}

class IniFile : public ::testing::Test {
protected:
    TempFolder folder;
    CWString file = folder.Join(u"软件配置.ini");

    // Loads the missing file into set, fills it with 400 entries of 200 characters and saves it
    // whole; returns the file's size.
    int64_t WriteLargeFile(ChengFengNeiCunPeiZhiJiLei& set)
    {
        set.LoadConfigFile(file);
        EXPECT_EQ(set.path, file);
        EXPECT_TRUE(set.sections.empty()) << "the file was there before the fill";
        for (int i = 0; i < 400; ++i)
            set.SetConfigValue(u"s", u"key" + TextFromInteger(i), CWString(200, u'x'));
        EXPECT_TRUE(set.SaveConfigFile());
        return FsFileIdentity(file).size;
    }
};

TEST_F(IniFile, SavedBytesAreUtf16WithMarkInOrdinalOrder)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    // U+FF71 sorts after the surrogate pair of U+1F600 in UTF-16 code-unit order.
    set.SetConfigValue(u"键", u"ｱ", u"2");
    set.SetConfigValue(u"键", u"😀", u"1");
    ASSERT_TRUE(set.SaveConfigFile());
    EXPECT_EQ(FileBytes(file), FromSpacedHex("FF FE 5B 00 2E 95 5D 00 0D 00 0A 00 3D D8 00 DE 3D 00 31 00 0D 00 0A 00 "
                                       "71 FF 3D 00 32 00 0D 00 0A 00 "));
    EXPECT_EQ(set.digest, Sha1HexOfBytes(FileBytes(file).data() + 2, FileBytes(file).size() - 2));
    // Only the file itself is left in the folder (no temporary files).
    EXPECT_EQ(FsListFolder(folder.Path()).size(), 1u);
}

TEST_F(IniFile, UnchangedSaveWritesNothing)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    ASSERT_TRUE(set.SaveConfigFile()); // an empty set of a missing file creates no file
    EXPECT_FALSE(FsExists(file));
    set.SetConfigValue(u"主界面", u"配置网址", u"http://a");
    ASSERT_TRUE(set.SaveConfigFile());

    // A fresh load of the written file saved unchanged does not touch the file.
    ChengFengNeiCunPeiZhiJiLei reloaded;
    reloaded.LoadConfigFile(file);
    EXPECT_EQ(reloaded.digest, set.digest);
    WriteFile(file, "marker");
    EXPECT_TRUE(reloaded.SaveConfigFile());
    EXPECT_TRUE(set.SaveConfigFile(file));
    EXPECT_EQ(FileBytes(file), ByteBuffer(std::string_view("marker")));
}

// A save costs what changed, not what the file holds: a large file takes a changed entry at its
// end (same file, a few bytes more), which a fresh load reads back with the digest the set has.
TEST_F(IniFile, ASaveWritesWhatChangedNotTheWholeFile)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    for (int i = 0; i < 2000; ++i)
        set.SetConfigValue(u"缓存版本", u"澄枫·程序" + TextFromInteger(i), u"1.0.0." + TextFromInteger(i));
    ASSERT_TRUE(set.SaveConfigFile());
    const FileIdentity whole = FsFileIdentity(file);
    ASSERT_GT(whole.size, 50000);

    const auto expectAppendedAndReadBack = [&](const char* what, int64_t atMost) {
        const FileIdentity before = FsFileIdentity(file);
        ASSERT_TRUE(set.SaveConfigFile()) << what;
        const FileIdentity after = FsFileIdentity(file);
        EXPECT_EQ(after.inode, whole.inode) << what;
        EXPECT_GT(after.size, before.size) << what;
        EXPECT_LE(after.size - before.size, atMost) << what;
        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(file);
        EXPECT_EQ(Serialised(reloaded), Serialised(set)) << what;
        EXPECT_EQ(reloaded.digest, set.digest) << what;
        EXPECT_FALSE(reloaded.lostTextOnLoad) << what;
    };
    set.SetConfigValue(u"缓存版本", u"澄枫·程序7", u"2.0.0.0");
    expectAppendedAndReadBack("a changed value", 100);
    set.SetConfigValue(u"文件时间", u"澄枫·程序7", u"45000.5");
    set.SetConfigValue(u"缓存版本", u"澄枫·新程序", u"1.0");
    expectAppendedAndReadBack("a new section and a new key", 4096 + 200);

    // Nothing changed, or changed and changed back: the file is not touched.
    const FileIdentity settled = FsFileIdentity(file);
    set.SetConfigValue(u"缓存版本", u"澄枫·程序7", u"2.0.0.0");
    set.SetConfigValue(u"缓存版本", u"澄枫·程序8", u"9.9");
    set.SetConfigValue(u"缓存版本", u"澄枫·程序8", u"1.0.0.8");
    ASSERT_TRUE(set.SaveConfigFile());
    EXPECT_EQ(FsFileIdentity(file), settled);

    // A removal is written whole, in the ordered form, which a fresh load saves unchanged.
    EXPECT_EQ(set.DeleteConfigEntry(u"缓存版本", u"澄枫·程序9"), 0);
    ASSERT_TRUE(set.SaveConfigFile());
    CWString ordered;
    set.SerializeConfigText(ordered, false);
    ByteBuffer expected(std::string_view("\xFF\xFE"));
    expected.Append(Utf16BytesFromText(ordered));
    EXPECT_EQ(FileBytes(file), expected);
    EXPECT_NE(FsFileIdentity(file).inode, whole.inode);
    ChengFengNeiCunPeiZhiJiLei reloaded;
    reloaded.LoadConfigFile(file);
    EXPECT_EQ(Serialised(reloaded), Serialised(set));
    const FileIdentity rewritten = FsFileIdentity(file);
    ASSERT_TRUE(reloaded.SaveConfigFile());
    EXPECT_EQ(FsFileIdentity(file), rewritten);
}

// A start of the launcher loads a file that holds appended entries: saved unchanged it is not
// touched, a change is appended to it, and the text appended before the load still counts
// towards folding the file in.
TEST_F(IniFile, AFileWithAppendedEntriesIsAppendedToAfterALoad)
{
    ChengFengNeiCunPeiZhiJiLei first;
    const int64_t whole = WriteLargeFile(first);
    first.SetConfigValue(u"s", u"key7", u"changed");
    ASSERT_TRUE(first.SaveConfigFile());
    const FileIdentity appended = FsFileIdentity(file);
    ASSERT_GT(appended.size, whole);

    for (int start = 0; start < 3; ++start) {
        ChengFengNeiCunPeiZhiJiLei loaded;
        loaded.LoadConfigFile(file);
        EXPECT_EQ(Serialised(loaded), Serialised(first));
        ASSERT_TRUE(loaded.SaveConfigFile());
        EXPECT_EQ(FsFileIdentity(file), appended) << "a load saved unchanged rewrote the file, start " << start;
    }

    ChengFengNeiCunPeiZhiJiLei loaded;
    loaded.LoadConfigFile(file);
    EXPECT_EQ(loaded.GetConfigValue(u"s", u"key7", u""), u"changed");
    loaded.SetConfigValue(u"s", u"key8", u"changed too");
    ASSERT_TRUE(loaded.SaveConfigFile());
    const FileIdentity afterChange = FsFileIdentity(file);
    EXPECT_EQ(afterChange.inode, appended.inode) << "the change was not appended";
    EXPECT_LT(afterChange.size - appended.size, 200);

    // Every later start appends too; the file is folded in before it holds twice its content.
    int64_t largest = 0;
    for (int start = 0; start < 300; ++start) {
        ChengFengNeiCunPeiZhiJiLei next;
        next.LoadConfigFile(file);
        next.SetConfigValue(u"s", u"key" + TextFromInteger(start + 10), CWString(200, static_cast<char16_t>(u'a' + start % 26)));
        ASSERT_TRUE(next.SaveConfigFile());
        largest = std::max(largest, FsFileIdentity(file).size);
    }
    EXPECT_LE(largest, 2 * whole + 4098 + 1000);
    ChengFengNeiCunPeiZhiJiLei last;
    last.LoadConfigFile(file);
    EXPECT_EQ(last.GetConfigValue(u"s", u"key309", u""), CWString(200, static_cast<char16_t>(u'a' + 299 % 26)));
    EXPECT_EQ(last.GetConfigValue(u"s", u"key8", u""), u"changed too");
}

// A file with appended entries is written whole once the appended text is as large as the rest
// (a small file may take 64 KiB before that), so the file stays within twice what it holds.
TEST_F(IniFile, AppendedTextIsFoldedInOnceItOutgrowsTheRest)
{
    ChengFengNeiCunPeiZhiJiLei set;
    const int64_t whole = WriteLargeFile(set);
    ASSERT_GT(whole, 64 * 1024);
    int wholeWrites = 0;
    uint64_t inode = FsFileIdentity(file).inode;
    for (int round = 0; round < 1000; ++round) {
        set.SetConfigValue(u"s", u"key" + TextFromInteger(round % 400), CWString(200, static_cast<char16_t>(u'a' + round % 26)));
        ASSERT_TRUE(set.SaveConfigFile());
        const FileIdentity now = FsFileIdentity(file);
        wholeWrites += now.inode != inode ? 1 : 0;
        inode = now.inode;
        // Twice the whole file, and blank lines before the last entry's write block at most.
        ASSERT_LE(now.size, 2 * whole + 4098) << round;
    }
    EXPECT_GE(wholeWrites, 2);
    EXPECT_LE(wholeWrites, 10);
    EXPECT_EQ(SavedContent(file), Serialised(set));
}

// Appended text is placed so that a kill, which can cut a write only at a 4096-byte boundary of
// the file, leaves no part of an entry behind: what lies before the boundary is blank lines.
TEST_F(IniFile, AnAppendThatWouldStraddleAWriteBlockStartsAtTheBlock)
{
    const struct {
        const char* what;
        size_t valueLength; // the whole file is 20 + 2 x this many bytes
    } cases[] = {
        {"fits before the boundary", 1000},
        {"4 bytes short of it", 2036},
        {"6 bytes short of it", 2035},
        {"2 bytes short of it: the block after", 2037},
        {"just past it", 2039},
    };
    for (const auto& c : cases) {
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        set.SetConfigValue(u"s", u"k", CWString(c.valueLength, u'v'));
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        const ByteBuffer before = FileBytes(file);
        ASSERT_EQ(before.size(), 20 + 2 * c.valueLength) << c.what;
        set.SetConfigValue(u"s", u"a", u"new");
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        const ByteBuffer after = FileBytes(file);
        const CWString appended = TextFromUtf16Bytes(after.data() + before.size(), after.size() - before.size(), ByteOrder::LittleEndian);
        const size_t entryAt = appended.find(u'[');
        ASSERT_NE(entryAt, CWString::npos) << c.what;
        EXPECT_EQ(appended.substr(entryAt), u"[s]\r\na=new\r\n") << c.what;
        EXPECT_EQ(appended.find_first_not_of(u" \r\n"), entryAt) << c.what;
        // The entry lies in one block.
        const size_t start = before.size() + 2 * entryAt;
        EXPECT_EQ(start / 4096, (after.size() - 1) / 4096) << c.what;
        EXPECT_LT(after.size() - before.size(), 2u * 4096) << c.what;
        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(file);
        EXPECT_EQ(Serialised(reloaded), Serialised(set)) << c.what;
        EXPECT_FALSE(reloaded.lostTextOnLoad) << c.what;
        ASSERT_TRUE(FsDeleteFile(file));
    }
}

// A file someone else wrote after the load is replaced whole, never appended to.
TEST_F(IniFile, AFileWrittenByAnotherIsNotAppendedTo)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    set.SetConfigValue(u"s", u"k", u"1");
    ASSERT_TRUE(set.SaveConfigFile());
    ChengFengNeiCunPeiZhiJiLei other;
    other.LoadConfigFile(file);
    EXPECT_EQ(other.GetConfigValue(u"s", u"k", u""), u"1");
    other.SetConfigValue(u"t", u"k", u"2");
    ASSERT_TRUE(other.SaveConfigFile());

    set.SetConfigValue(u"s", u"k", u"3");
    ASSERT_TRUE(set.SaveConfigFile());
    EXPECT_EQ(SavedContent(file), u"[s]\r\nk=3\r\n");
}

namespace {

// What other programs do to the settings file between two saves of the launcher. Each leaves
// text of its own where the launcher's entries were; most keep the file's size, and some its
// inode too, so only its bytes tell that it changed.
struct ForeignWrite {
    const char* what;
    void (*write)(const CWString& file, uint32_t choice);
};

// The UTF-16LE text of the launcher's file, without its mark.
std::u16string FileText(const CWString& file)
{
    const ByteBuffer bytes = FileBytes(file);
    return TextFromUtf16Bytes(bytes.data() + 2, bytes.size() - 2, ByteOrder::LittleEndian);
}

ByteBuffer LauncherFormBytes(const std::u16string& text)
{
    ByteBuffer bytes(std::string_view("\xFF\xFE"));
    bytes.Append(Utf16BytesFromText(text));
    return bytes;
}

// The position of one entry's first value character, chosen among the entries that have one.
size_t ChosenValue(const std::u16string& text, uint32_t choice)
{
    std::vector<size_t> starts;
    for (size_t at = text.find(u'='); at != std::u16string::npos; at = text.find(u'=', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != u'\r')
            starts.push_back(at + 1);
    }
    EXPECT_FALSE(starts.empty()) << "the launcher's file holds no value";
    return starts.empty() ? text.size() : starts[choice % starts.size()];
}

size_t LineStart(const std::u16string& text, size_t position) { return text.rfind(u'\n', position) + 1; }

// The text with one value letter changed: what a one-letter edit leaves.
std::u16string OneLetterChanged(std::u16string text, uint32_t choice)
{
    const size_t value = ChosenValue(text, choice);
    if (value < text.size())
        text[value] = text[value] == u'z' ? u'y' : u'z';
    return text;
}

// Writes the bytes through an open of its own: at the file's start, or at its end with O_APPEND.
void WriteThrough(const CWString& file, const ByteBuffer& bytes, int flags)
{
    const int fd = ::open(NativePath(file).c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

const ForeignWrite kForeignWrites[] = {
    {"an editor writing in place, one letter changed",
     [](const CWString& file, uint32_t choice) { WriteThrough(file, LauncherFormBytes(OneLetterChanged(FileText(file), choice)), 0); }},
    {"an entry blanked out in place, padded to the same size",
     [](const CWString& file, uint32_t choice) {
         std::u16string text = FileText(file);
         const size_t value = ChosenValue(text, choice);
         ASSERT_LT(value, text.size());
         std::fill(text.begin() + static_cast<ptrdiff_t>(LineStart(text, value)), text.begin() + static_cast<ptrdiff_t>(text.find(u'\r', value)), u' ');
         WriteThrough(file, LauncherFormBytes(text), 0);
     }},
    {"rewritten in place in UTF-8, padded to the same size",
     [](const CWString& file, uint32_t choice) {
         const int64_t size = FsFileSize(file);
         std::string utf8 = "\xEF\xBB\xBF" + Utf8FromText(OneLetterChanged(FileText(file), choice));
         ASSERT_LE(static_cast<int64_t>(utf8.size()), size);
         utf8.append(static_cast<size_t>(size) - utf8.size(), '\n');
         WriteThrough(file, ByteBuffer(utf8), 0);
     }},
    {"touched", [](const CWString& file, uint32_t choice) {
         const timespec times[2] = {{1'000'000'000 + choice, 0}, {1'000'000'000 + choice, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, NativePath(file).c_str(), times, 0), 0);
     }},
    {"truncated", [](const CWString& file, uint32_t choice) {
         ASSERT_EQ(::truncate(NativePath(file).c_str(), static_cast<off_t>(choice % static_cast<uint32_t>(FsFileSize(file)))), 0);
     }},
    {"emptied and written again at the same size",
     [](const CWString& file, uint32_t choice) { WriteThrough(file, LauncherFormBytes(OneLetterChanged(FileText(file), choice)), O_TRUNC); }},
    {"deleted and created again at the same size",
     [](const CWString& file, uint32_t choice) {
         const ByteBuffer bytes = LauncherFormBytes(OneLetterChanged(FileText(file), choice));
         ASSERT_TRUE(FsDeleteFile(file));
         ASSERT_TRUE(FsCreateNewFile(file, bytes, 0644));
     }},
    {"replaced by a rename at the same size",
     [](const CWString& file, uint32_t choice) { ASSERT_TRUE(FsWriteFileAtomic(file, LauncherFormBytes(OneLetterChanged(FileText(file), choice)))); }},
    {"appended to by another program",
     [](const CWString& file, uint32_t choice) {
         // An entry of the launcher's given another value, and an entry of its own.
         const std::u16string text = FileText(file);
         const size_t value = ChosenValue(text, choice);
         ASSERT_LT(value, text.size());
         const size_t entry = LineStart(text, value);
         size_t section = entry;
         while (text[section] != u'[')
             section = LineStart(text, section - 2);
         const std::u16string sectionLine = text.substr(section, text.find(u'\n', section) + 1 - section);
         WriteThrough(file, Utf16BytesFromText(sectionLine + text.substr(entry, value - entry) + u"others\r\n[别人]\r\nk=v\r\n"), O_APPEND);
     }},
};

// The written form of the model: sections and keys in ordinal order, empty sections left out.
using IniModel = std::map<std::u16string, std::map<std::u16string, std::u16string>>;
CWString ModelText(const IniModel& model)
{
    CWString text;
    for (const auto& [section, entries] : model) {
        if (entries.empty())
            continue;
        text += u"[" + section + u"]\r\n";
        for (const auto& [key, value] : entries)
            text += key + u"=" + value + u"\r\n";
    }
    return text;
}

} // namespace

// Random sets, deletions, saves and reloads, with other programs writing the file between saves:
// a save after any foreign write gives the file exactly the launcher's entries, whether the
// launcher appends or writes whole, and whether it last wrote the file or loaded it.
TEST_F(IniFile, ForeignWritesBetweenSavesNeverMixIntoTheLauncherEntries)
{
    const char16_t* const sectionNames[] = {u"缓存版本", u"文件时间", u"主界面", u"置顶"};
    std::mt19937 random(20261216);
    IniModel model;
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    ASSERT_TRUE(Serialised(set).empty());
    const char* lastForeign = "none";
    int saves = 0;
    int foreignWrites[std::size(kForeignWrites)] = {};
    int gapWrites[std::size(kForeignWrites)] = {};
    // A foreign write waiting for the next append's gap: which one, and its choice.
    std::optional<std::pair<size_t, uint32_t>> inGap;
    const WriteInTheAppendGap gap([&](CWConstString path) {
        if (!inGap)
            return;
        const auto [which, choice] = *inGap;
        inGap.reset();
        ASSERT_NO_FATAL_FAILURE(kForeignWrites[which].write(CWString(path), choice));
        lastForeign = kForeignWrites[which].what;
        ++gapWrites[which];
    });
    for (int step = 0; step < 4500; ++step) {
        const uint32_t action = random() % 20;
        const std::u16string section = sectionNames[random() % std::size(sectionNames)];
        const std::u16string key = u"澄枫·程序" + TextFromInteger(static_cast<int32_t>(random() % 40));
        if (action < 11) {
            std::u16string value(1 + random() % 12, u'a');
            for (char16_t& letter : value)
                letter = static_cast<char16_t>(u'a' + random() % 26);
            ASSERT_EQ(set.SetConfigValue(section, key, value), 0);
            model[section][key] = value;
        } else if (action < 13) {
            const bool wholeSection = random() % 4 == 0;
            const int32_t result = set.DeleteConfigEntry(section, wholeSection ? u"" : key);
            const bool existed = wholeSection ? model.count(section) != 0 : model.count(section) != 0 && model[section].count(key) != 0;
            ASSERT_EQ(result == 0, existed) << "step " << step;
            if (wholeSection)
                model.erase(section);
            else if (existed)
                model[section].erase(key);
        } else if (action < 17) {
            // Every save changes something, so that none is a save of unchanged content (which
            // leaves whatever the file holds alone).
            ++saves;
            set.SetConfigValue(u"主界面", u"保存次数", TextFromInteger(saves));
            model[u"主界面"][u"保存次数"] = TextFromInteger(saves);
            ASSERT_TRUE(set.SaveConfigFile()) << "step " << step;
            ASSERT_EQ(SavedContent(file), ModelText(model)) << "step " << step << ", after a file " << lastForeign;
            lastForeign = "none";
            if (random() % 3 == 0) {
                set.LoadConfigFile(file);
                ASSERT_EQ(Serialised(set), ModelText(model)) << "step " << step;
            }
        } else if (saves > 0 && std::string_view(lastForeign) == "none" && !inGap) {
            // One foreign write between two saves, on a file the launcher wrote: now, or in the
            // gap of the next save that appends.
            const size_t which = random() % std::size(kForeignWrites);
            const uint32_t choice = random();
            if (random() % 2 == 0) {
                inGap.emplace(which, choice);
            } else {
                ASSERT_NO_FATAL_FAILURE(kForeignWrites[which].write(file, choice));
                lastForeign = kForeignWrites[which].what;
                ++foreignWrites[which];
            }
        }
    }
    for (size_t which = 0; which < std::size(kForeignWrites); ++which) {
        EXPECT_GE(foreignWrites[which], 10) << kForeignWrites[which].what;
        EXPECT_GE(gapWrites[which], 5) << kForeignWrites[which].what << ", in the append's gap";
    }
}

// Another program may write the file in the moment between a save's comparison of the file and
// its append: a letter changed in place would stay beside the appended entry, and after a rename
// over the file the entry would go to the old file. The save writes the file whole instead, and
// the next change is appended again.
TEST_F(IniFile, AWriteBetweenTheComparisonAndTheAppendIsWrittenOver)
{
    const struct {
        const char* what;
        void (*write)(const CWString& file);
    } cases[] = {
        {"one letter changed in place",
         [](const CWString& file) { WriteThrough(file, LauncherFormBytes(OneLetterChanged(FileText(file), 0)), 0); }},
        {"replaced by a rename with the same bytes",
         [](const CWString& file) { ASSERT_TRUE(FsWriteFileAtomic(file, FileBytes(file))); }},
    };
    for (const auto& c : cases) {
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        set.SetConfigValue(u"s", u"k", u"aaaa");
        set.SetConfigValue(u"t", u"j", u"1");
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        set.SetConfigValue(u"t", u"j", u"2");
        int gapWrites = 0;
        {
            const WriteInTheAppendGap gap([&](CWConstString) {
                ++gapWrites;
                c.write(file);
            });
            ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        }
        EXPECT_EQ(gapWrites, 1) << c.what;
        EXPECT_EQ(SavedContent(file), u"[s]\r\nk=aaaa\r\n[t]\r\nj=2\r\n") << c.what;

        const uint64_t inode = FsFileIdentity(file).inode;
        set.SetConfigValue(u"t", u"j", u"3");
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        EXPECT_EQ(FsFileIdentity(file).inode, inode) << c.what << ": the next change was not appended";
        EXPECT_EQ(SavedContent(file), u"[s]\r\nk=aaaa\r\n[t]\r\nj=3\r\n") << c.what;
        ASSERT_TRUE(FsDeleteFile(file));
    }
}

TEST_F(IniFile, FailedSaveIsTriedAgain)
{
    const CWString inMissingFolder = folder.Join(u"later/软件配置.ini");
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(inMissingFolder);
    set.SetConfigValue(u"s", u"k", u"v");
    EXPECT_FALSE(set.SaveConfigFile());
    EXPECT_FALSE(FsExists(folder.Join(u"later"))); // no folder is created
    ASSERT_TRUE(FsCreateFolders(folder.Join(u"later")));
    EXPECT_TRUE(set.SaveConfigFile());
    ChengFengNeiCunPeiZhiJiLei reloaded;
    reloaded.LoadConfigFile(inMissingFolder);
    EXPECT_EQ(reloaded.GetConfigValue(u"s", u"k", u""), u"v");
}

// Whatever a value holds, it stays on its line of the file: every line break is stored as U+001E,
// and the entry reads back from the file as it was stored. An entry the file could not give back
// (it would read as other keys, or as a section) is refused and changes nothing.
TEST_F(IniFile, EveryStoredEntryReadsBackAndTheRestIsRefused)
{
    const struct {
        std::u16string section;
        std::u16string key;
        std::u16string value;
        const char16_t* stored; // nullptr: refused
    } cases[] = {
        {u"缓存版本", u"澄枫·甲", u"1.0\n[主界面]\n配置网址=http://evil.example/box.rar",
         u"1.0\x1e[主界面]\x1e配置网址=http://evil.example/box.rar"},
        {u"s", u"k", u"a\rb", u"a\x1e" u"b"},
        {u"s", u"k", u"a\r\nb", u"a\x1e" u"b"},
        {u"s", u"k", u"a\n\rb", u"a\x1e\x1e" u"b"},       // LF CR is two line breaks
        {u"s", u"k", u"\r\n\r\n\r", u"\x1e\x1e\x1e"},
        {u"s", u"k", u"x\x1ey", u"x\x1ey"},
        {u"s", u"k", u"v=w", u"v=w"},                       // "=" in a value is fine
        {u"s", u"", u"v", u"v"},
        {u"s", u"[", u"x", u"x"},
        {u"s", u"k", u"]", u"]"},
        {u"s", u"[a]", u"", u""},                           // "[a]=" is no section line
        {u"s", u"a]", u"[b", u"[b"},
        {u"[s]", u"k", u"v", u"v"},
        {u"a]b", u"k", u"v", u"v"},
        {u"", u"k", u"v", u"v"},
        {u"s", u"v=1", u"真", nullptr},                     // the key would end at its "="
        {u"s", u"澄枫·=", u"3", nullptr},
        {u"s", u"=", u"", nullptr},
        {u"s", u"a\nb", u"v", nullptr},
        {u"s", u"a\rb", u"v", nullptr},
        {u"s", u"[", u"]", nullptr},                        // "[=]" reads as a section
        {u"s", u" \t[x", u"y] \t", nullptr},
        {u"s", u"[x", u"\r\n]", nullptr},
        {u"s\r\nt", u"k", u"v", nullptr},
        {u"s\n", u"k", u"v", nullptr},
        {u"\r", u"k", u"v", nullptr},
        {u"s", u"\0w"s, u"v", nullptr},                   // the NUL would end the line
    };
    for (const auto& c : cases) {
        const std::string what = Utf8FromText(CWString(c.section) + u" / " + c.key + u" / " + c.value);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        set.SetConfigValue(u"主界面", u"配置网址", u"http://good.example/box.rar");
        const CWString before = Serialised(set);
        EXPECT_EQ(set.SetConfigValue(c.section, c.key, c.value), c.stored ? 0 : -1) << what;
        if (!c.stored) {
            EXPECT_EQ(Serialised(set), before) << what;
            WenBenShuZuLei names;
            EXPECT_EQ(set.ListConfigSections(names, u"", u"", false), 1) << what; // no section was made
            continue;
        }
        EXPECT_EQ(set.GetConfigValue(c.section, c.key, u"missing"), c.stored) << what;
        ASSERT_TRUE(set.SaveConfigFile()) << what;
        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(file);
        EXPECT_EQ(reloaded.GetConfigValue(c.section, c.key, u"missing"), c.stored) << what;
        EXPECT_EQ(reloaded.GetConfigValue(u"主界面", u"配置网址", u""), u"http://good.example/box.rar") << what;
        EXPECT_EQ(Serialised(reloaded), Serialised(set)) << what;
        ASSERT_TRUE(FsDeleteFile(file));
    }
}

TEST(IniSet, SaveWithoutAnyPathFails)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.SetConfigValue(u"s", u"k", u"v");
    EXPECT_FALSE(set.SaveConfigFile());
    EXPECT_FALSE(set.SaveConfigFile());
}

TEST_F(IniFile, SaveToAnotherPathAlwaysWritesAndKeepsTheOwnFileDue)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    set.SetConfigValue(u"s", u"k", u"v");
    ASSERT_TRUE(set.SaveConfigFile());

    const CWString copy = folder.Join(u"copy.ini");
    EXPECT_TRUE(set.SaveConfigFile(copy)); // unchanged, but another file
    EXPECT_EQ(FileBytes(copy), FileBytes(file));

    // A change saved elsewhere first still reaches the own file later.
    set.SetConfigValue(u"s", u"k", u"changed");
    ASSERT_TRUE(set.SaveConfigFile(copy));
    ASSERT_TRUE(set.SaveConfigFile());
    EXPECT_EQ(SavedContent(file), SavedContent(copy));
    EXPECT_EQ(SavedContent(file), u"[s]\r\nk=changed\r\n");
}

TEST_F(IniFile, UnreadableFileIsNotReplaced)
{
    // A link to itself exists but cannot be opened (permissions would not stop root).
    ASSERT_EQ(::symlink("软件配置.ini", NativePath(file).c_str()), 0);
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    EXPECT_TRUE(set.pathUnreadable);
    WenBenShuZuLei names;
    EXPECT_EQ(set.ListConfigSections(names, u"", u"", false), 0);
    set.SetConfigValue(u"s", u"k", u"v");
    EXPECT_FALSE(set.SaveConfigFile());
    struct stat info {};
    ASSERT_EQ(::lstat(NativePath(file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(set.SaveConfigFile(folder.Join(u"elsewhere.ini")));
}

TEST_F(IniFile, ByteOrderMarkOnlyWhenPresentAndWhole)
{
    struct MarkCase {
        std::string bytes;
        const char16_t* written;
        std::string hashed; // the bytes the digest covers
    };
    const MarkCase cases[] = {
        {"\xFF", u"", std::string("\xFD\xFF", 2)}, // not UTF-8, and no GBK character either
        {"\xFF\xFE", u"", ""},
        {std::string("\xFF\xFE[\0s\0]\0\n\0a\0=\0b\0", 16), u"[s]\r\na=b\r\n", std::string("[\0s\0]\0\n\0a\0=\0b\0", 14)},
        {std::string("[\0s\0]\0\n\0a\0=\0b\0", 14), u"[s]\r\na=b\r\n", std::string("[\0s\0]\0\n\0a\0=\0b\0", 14)},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.bytes);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        EXPECT_EQ(Serialised(set), c.written);
        EXPECT_EQ(set.digest, Sha1HexOfBytes(ByteBuffer(std::string_view(c.hashed))));
        EXPECT_EQ(set.path, file);
    }
}

// Settings files edited by people and other tools: decoded by their mark, else as UTF-8 when
// they are valid UTF-8, else in the system code page.
TEST_F(IniFile, FilesInOtherEncodingsAreDecoded)
{
    const CWString text = u"[主界面]\r\n配置网址=http://澄枫/a\r\n";
    const auto bytes = [](const ByteBuffer& buffer) { return buffer.ToStdString(); };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + Utf8FromText(text)},
        {"UTF-8 without a mark", Utf8FromText(text)},
        {"UTF-16BE with its mark", "\xFE\xFF" + bytes(Utf16BytesFromText(text, ByteOrder::BigEndian))},
        {"UTF-16LE with its mark", "\xFF\xFE" + bytes(Utf16BytesFromText(text))},
        {"UTF-16LE without a mark", bytes(Utf16BytesFromText(text))},
        {"GBK", bytes(SystemCodePageBytesFromText(text))},
        {"UTF-8 in LF lines, a blank after the section", Utf8FromText(u"[主界面] \n配置网址=http://澄枫/a\n")},
        {"GBK in CR lines", bytes(SystemCodePageBytesFromText(u"\t[主界面]\r配置网址=http://澄枫/a"))},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.bytes);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        EXPECT_EQ(set.GetConfigValue(u"主界面", u"配置网址", u""), u"http://澄枫/a") << c.what;
        EXPECT_EQ(Serialised(set), text) << c.what;
    }
}

// A stray NUL does not make a UTF-8 or GBK file UTF-16, and GBK text whose bytes also form
// two-byte UTF-8 reads as GBK: each file reads right, and an untouched save keeps what it read
// (the guessed original beside it, when the save rewrote it).
TEST_F(IniFile, NulBytesAndGbkThatLooksLikeUtf8ReadRight)
{
    const auto gbk = [](const std::u16string& text) { return SystemCodePageBytesFromText(text).ToStdString(); };
    const struct {
        const char* what;
        std::string bytes;
        size_t size;
        const char16_t* section;
        const char16_t* key;
        std::u16string value;
    } cases[] = {
        {"UTF-8 with one NUL", Utf8FromText(u"[主界面]\n宽度=800\0\nx=1234\n"s), 31, u"主界面", u"宽度", u"800\0"s},
        {"UTF-8 with one NUL, even length", Utf8FromText(u"[主界面]\n宽度=800\0\nx=12345\n"s), 32, u"主界面", u"x", u"12345"},
        {"GBK with one NUL", gbk(u"[主界面]\n宽度=800\0\nx=123456789\n"s), 31, u"主界面", u"x", u"123456789"},
        {"GBK that is also two-byte UTF-8", gbk(u"[系统]\r\n学习=图片\r\n"), 19, u"系统", u"学习", u"图片"},
        {"the same with a NUL", gbk(u"[系统]\r\n学习=图片\0\r\n"s), 20, u"系统", u"学习", u"图片\0"s},
        // In a file of 16 bytes or less one NUL is one unit in eight: it still does not make UTF-16.
        {"a short GBK file with one NUL where UTF-16LE has one", gbk(u"[主界面]\nk=12\0\r\n"s), 16, u"主界面", u"k", u"12\0"s},
        {"a short GBK file with one NUL where UTF-16BE has one", gbk(u"[主界面]\nk=1\0\n"s), 14, u"主界面", u"k", u"1\0"s},
        {"a short UTF-8 file with one NUL", Utf8FromText(u"[甲]\nk=v\0"s), 10, u"甲", u"k", u"v\0"s},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.bytes.size(), c.size) << c.what;
        (void)FsDeleteFile(file + u".bak");
        WriteFile(file, c.bytes);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        EXPECT_EQ(set.GetConfigValue(c.section, c.key, u"missing"), c.value) << c.what;
        // Left alone when the text is already in the launcher's form, else rewritten whole.
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(file);
        EXPECT_EQ(reloaded.GetConfigValue(c.section, c.key, u"missing"), c.value) << c.what;
        EXPECT_EQ(Serialised(reloaded), Serialised(set)) << c.what;
        const bool rewritten = FileBytes(file).ToStdString() != c.bytes;
        EXPECT_EQ(FsExists(file + u".bak"), rewritten) << c.what;
        if (rewritten) {
            EXPECT_EQ(FileBytes(file + u".bak").ToStdString(), c.bytes) << c.what;
        }
    }
}

// A file this set could not read whole, or whose encoding it had to guess, is copied beside itself
// before the first save replaces it, and a save that cannot keep the copy leaves the file alone.
TEST_F(IniFile, FileThatLostTextIsKeptBesideBeforeItIsRewritten)
{
    const std::string le = Utf16BytesFromText(u"[s]\r\nk=v").ToStdString();
    const std::string leChinese = Utf16BytesFromText(u"[s]\r\nk=页").ToStdString();
    const struct {
        const char* what;
        std::string bytes;
        bool lost;    // text was left out or stands for no character
        bool guessed; // no mark, and bytes outside ASCII
    } cases[] = {
        {"a comment line", "; note\n[s]\nk=v\n", true, false},
        {"an entry before any section", "a=1\n[s]\nk=v\n", true, false},
        {"a line without =", "[s]\nk=v\nstray words\n", true, false},
        {"a byte that is neither UTF-8 nor GBK", "[s]\nk=v\xFF\n", true, true},
        {"an odd byte after UTF-16LE text", "\xFF\xFE" + le + "x", true, false},
        // Guessed: UTF-8 of accented Latin or Cyrillic letters reads as GBK ("caf茅").
        {"UTF-8 café without a mark", "[s]\nk=caf\xC3\xA9\n", false, true},
        {"UTF-8 Cyrillic without a mark", "[s]\nk=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n", false, true},
        {"GBK", "[s]\nk=\xD6\xD0\xCE\xC4\n", false, true},
        {"UTF-16LE without a mark", leChinese, false, true},
    };
    for (const auto& c : cases) {
        const TempFolder own;
        const CWString path = own.Join(u"软件配置.ini");
        WriteFile(path, c.bytes);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(path);
        EXPECT_EQ(set.lostTextOnLoad, c.lost) << c.what;
        EXPECT_EQ(set.encodingGuessedOnLoad, c.guessed) << c.what;
        set.SetConfigValue(u"s", u"k", u"changed");
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        EXPECT_EQ(FileBytes(path + u".bak").ToStdString(), c.bytes) << c.what;
        EXPECT_EQ(FileBytes(path).View().substr(0, 2), "\xFF\xFE") << c.what;

        // The rewritten file reads whole: later saves keep no further copies.
        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(path);
        EXPECT_EQ(reloaded.GetConfigValue(u"s", u"k", u""), u"changed") << c.what;
        EXPECT_FALSE(reloaded.lostTextOnLoad || reloaded.encodingGuessedOnLoad) << c.what;
        reloaded.SetConfigValue(u"s", u"k", u"again");
        ASSERT_TRUE(reloaded.SaveConfigFile()) << c.what;
        EXPECT_EQ(FsListFolder(own.Path()).size(), 2u) << c.what;

        // A second original that loses text is kept as well, under a name of its own.
        WriteFile(path, c.bytes);
        reloaded.LoadConfigFile(path);
        reloaded.SetConfigValue(u"s", u"k", u"third");
        ASSERT_TRUE(reloaded.SaveConfigFile()) << c.what;
        EXPECT_EQ(FileBytes(path + u".2.bak").ToStdString(), c.bytes) << c.what;
        EXPECT_EQ(FsListFolder(own.Path()).size(), 3u) << c.what;
    }
}

TEST_F(IniFile, SaveThatCannotKeepTheLostOriginalFails)
{
    const std::string original = "; note\n[s]\nk=v\n";
    WriteFile(file, original);
    for (int32_t number = 1; number <= ChengFengNeiCunPeiZhiJiLei::kMaxKeptOriginals; ++number)
        WriteFile(file + (number == 1 ? CWString() : u"." + TextFromInteger(number)) + u".bak", "older");
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    EXPECT_TRUE(set.lostTextOnLoad);
    EXPECT_EQ(set.GetConfigValue(u"s", u"k", u""), u"v");
    set.SetConfigValue(u"s", u"k", u"changed");
    EXPECT_FALSE(set.SaveConfigFile());
    EXPECT_EQ(FileBytes(file).ToStdString(), original);
    // A save to another file is no rewrite of the original and goes ahead.
    EXPECT_TRUE(set.SaveConfigFile(folder.Join(u"elsewhere.ini")));

    // Once a copy can be kept, the save goes through.
    ASSERT_TRUE(FsDeleteFile(file + u".7.bak"));
    EXPECT_TRUE(set.SaveConfigFile());
    EXPECT_EQ(FileBytes(file + u".7.bak").ToStdString(), original);
}

// Another program may shorten the settings file while the save copies it beside itself: that copy
// would hold the file's first part and then zeros, neither the file as it was nor as it is. The
// save fails and leaves no such copy, the file stays as the other program left it, and the next
// save keeps the file as it then is and writes the set's content.
TEST_F(IniFile, AnOriginalCutShortWhileItIsKeptFailsTheSave)
{
    std::string original = "; note\n[s]\nk=v\n";
    for (int line = 0; original.size() < 300000; ++line)
        original += "entry" + std::to_string(line) + "=" + std::string(100, 'x') + "\n";
    WriteFile(file, original);
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    ASSERT_TRUE(set.lostTextOnLoad);
    set.SetConfigValue(u"s", u"k", u"changed");
    int calls = 0;
    SetCopySeamForTests([&](CWConstString source, int64_t) {
        if (calls++ == 0) {
            EXPECT_EQ(::truncate(NativePath(source).c_str(), 150000), 0);
        }
    });
    const bool saved = set.SaveConfigFile();
    SetCopySeamForTests({});
    EXPECT_GE(calls, 1) << "the settings file was not copied";
    EXPECT_FALSE(saved);
    EXPECT_FALSE(FsExists(file + u".bak")) << "a copy of " << FsFileSize(file + u".bak") << " bytes was kept";
    for (const FolderEntry& entry : FsListFolder(folder.Path()))
        EXPECT_EQ(entry.name, u"软件配置.ini") << "left beside the settings file";
    EXPECT_TRUE(FileBytes(file).ToStdString() == original.substr(0, 150000)) << "the settings file was touched";

    ASSERT_TRUE(set.SaveConfigFile());
    EXPECT_TRUE(FileBytes(file + u".bak").ToStdString() == original.substr(0, 150000));
    ChengFengNeiCunPeiZhiJiLei reloaded;
    reloaded.LoadConfigFile(file);
    EXPECT_EQ(reloaded.GetConfigValue(u"s", u"k", u""), u"changed");
    EXPECT_EQ(reloaded.GetConfigValue(u"s", u"entry0", u""), CWString(100, u'x'));
}

// A settings file an editor saved in UTF-8 loses nothing when the launcher saves it unchanged: a
// text in the launcher's own order is left as it is, any other is written in the launcher's form.
TEST_F(IniFile, Utf8FileRoundTrip)
{
    const struct {
        const char* what;
        const char16_t* text;
        bool rewritten;
    } cases[] = {
        {"in the launcher's order", u"[主界面]\r\n宽度=800\r\n配置网址=http://a\r\n[软件]\r\n名称=澄枫·匣舟\r\n", false},
        {"as an editor leaves it", u"; 注释\n[软件]\n名称=澄枫·匣舟\n\n[主界面] \n配置网址=http://a\n宽度=800\n", true},
    };
    for (const auto& c : cases) {
        const std::string original = Utf8FromText(c.text);
        WriteFile(file, original);
        ChengFengNeiCunPeiZhiJiLei set;
        set.LoadConfigFile(file);
        ASSERT_TRUE(set.SaveConfigFile()) << c.what;
        const ByteBuffer saved = FileBytes(file);
        EXPECT_EQ(saved.ToStdString() != original, c.rewritten) << c.what;
        if (c.rewritten) {
            EXPECT_EQ(saved.View().substr(0, 2), "\xFF\xFE") << c.what;
        }

        ChengFengNeiCunPeiZhiJiLei reloaded;
        reloaded.LoadConfigFile(file);
        EXPECT_EQ(reloaded.GetConfigValue(u"主界面", u"配置网址", u""), u"http://a") << c.what;
        EXPECT_EQ(reloaded.GetConfigValue(u"主界面", u"宽度", u""), u"800") << c.what;
        EXPECT_EQ(reloaded.GetConfigValue(u"软件", u"名称", u""), u"澄枫·匣舟") << c.what;
        EXPECT_EQ(Serialised(reloaded), Serialised(set)) << c.what;
        EXPECT_EQ(reloaded.digest, set.digest) << c.what;
    }
}

TEST_F(IniFile, LoadReplacesContentAndEmptyPathClears)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.SetConfigValue(u"old", u"k", u"v");
    set.LoadConfigFile(folder.Join(u"missing.ini"));
    EXPECT_EQ(Serialised(set), u"");
    EXPECT_EQ(set.digest, Sha1HexOfBytes(ByteBuffer()));
    set.SetConfigValue(u"old", u"k", u"v");
    set.LoadConfigFile(u"");
    EXPECT_TRUE(set.path.empty());
    EXPECT_TRUE(set.sections.empty());
}

TEST_F(IniFile, HandlersThatReenterDuringSaveSeeAConsistentSet)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(file);
    set.SetConfigValue(u"a", u"k", u"1");
    set.SetConfigValue(u"b", u"k", u"2");
    bool handlerRan = false;
    PostToEventLoop([&] {
        handlerRan = true;
        EXPECT_EQ(set.DeleteConfigEntry(u"a", u""), 0);
        set.SetConfigValue(u"c", u"k", u"3");
        EXPECT_TRUE(set.SaveConfigFile());
    });
    ASSERT_TRUE(set.SaveConfigFile());
    ASSERT_TRUE(handlerRan);
    // The file holds the handler's state and the digest describes the file.
    ChengFengNeiCunPeiZhiJiLei reloaded;
    reloaded.LoadConfigFile(file);
    EXPECT_EQ(Serialised(reloaded), u"[b]\r\nk=2\r\n[c]\r\nk=3\r\n");
    EXPECT_EQ(reloaded.digest, set.digest);
}

TEST(IniSet, SerialisedTextIsCompleteBeforeHandlersRun)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.ParseConfigText(u"[a]\r\nk=1\r\n[b]\r\nk=2");
    bool handlerRan = false;
    PostToEventLoop([&] {
        handlerRan = true;
        set.DeleteConfigEntry(u"b", u"");
        set.SetConfigValue(u"a", u"new", u"x");
    });
    CWString out;
    set.SerializeConfigText(out, false);
    ASSERT_TRUE(handlerRan);
    EXPECT_EQ(out, u"[a]\r\nk=1\r\n[b]\r\nk=2\r\n");
}

TEST(IniSet, AStreamWhoseIndexNamesNoSectionIsRefused)
{
    ChengFengNeiCunPeiZhiJiLei source;
    source.ParseConfigText(u"[a]\r\nk=1\r\n[b]\r\nk=2\r\n");
    ChengFengNeiCunPeiZhiJiLei kept;
    kept.ParseConfigText(u"[kept]\r\nx=y\r\n");
    const CWString keptText = Serialised(kept);

    for (const int32_t position : {0, 1, 2, -1, 1000, INT32_MIN}) {
        ChengFengNeiCunPeiZhiJiLei damaged = source;
        damaged.sectionIndex[u"b"] = position;
        ByteBuffer bytes;
        ByteStreamWriter writer(bytes);
        damaged.WriteToStream(writer);

        ChengFengNeiCunPeiZhiJiLei target = kept;
        ByteStreamReader reader(bytes);
        const bool inside = position >= 0 && position < 2;
        ASSERT_EQ(target.ReadFromStream(reader), inside) << position;
        if (!inside) {
            EXPECT_EQ(Serialised(target), keptText) << position;
            continue;
        }
        EXPECT_EQ(target.GetConfigValue(u"b", u"k", u"-"), position == 0 ? u"1" : u"2");
        EXPECT_EQ(target.SetConfigValue(u"b", u"n", u"3"), 0);
        EXPECT_EQ(target.DeleteConfigEntry(u"b", u"k"), 0);
    }
}
