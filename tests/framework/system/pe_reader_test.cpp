// The PE resource reader against program files from the test writer (PE32 and PE32+), against
// damaged and forged files, and the writer itself against the layout Windows documents and, when
// installed, against objdump.

#include "framework/system/files.h"
#include "framework/system/pe_reader.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_folder.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <random>

namespace {

// Encodes a square of one colour as PNG in memory through a QBuffer; the colours later tell which
// image the reader picked.
ByteBuffer PngOfSize(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ByteBuffer(encoded.constData(), static_cast<size_t>(encoded.size()));
}

// 16, 32 (8 and 32 bits), 48 and 256 pixels, each a colour of its own.
std::vector<IcoImageSpec> SampleIcons()
{
    // The entry of width and height 0 holds the 256-pixel image, since an .ico directory byte
    // cannot hold 256.
    return {{16, 16, 32, PngOfSize(16, 0xFFFF0000)},
            {32, 32, 8, PngOfSize(32, 0xFF00FF00)},
            {32, 32, 32, PngOfSize(32, 0xFF0000FF)},
            {48, 48, 32, PngOfSize(48, 0xFFFFFF00)},
            {0, 0, 32, PngOfSize(256, 0xFF00FFFF)}};
}

// All twelve standard names, several with non-ASCII values so the UTF-16 encoding is checked as
// well as the lookup.
const std::vector<std::pair<CWString, CWString>> kAllTwelve = {
    {u"Comments", u"注释"},           {u"CompanyName", u"澄枫软件"},  {u"FileDescription", u"软件匣舟"},
    {u"FileVersion", u"2.53.0.0"},    {u"InternalName", u"box"},      {u"LegalCopyright", u"(C) 2024"},
    {u"LegalTrademarks", u"TM"},      {u"OriginalFilename", u"box.exe"}, {u"ProductName", u"匣舟"},
    {u"ProductVersion", u"2.53"},     {u"PrivateBuild", u"private"},  {u"SpecialBuild", u"special"}};

PeImageSpec SampleSpec(bool is64Bit)
{
    PeImageSpec spec;
    spec.is64Bit = is64Bit;
    spec.version = SimpleVersionSpec(kAllTwelve);
    spec.iconFile = WriteIcoFile(SampleIcons());
    return spec;
}

// Uses the first translation's key, as the reader would, so a missing or unmatched translation
// gives an empty string.
CWString Lookup(const PeVersionInfo& info, CWConstString name) { return FindVersionString(info, FirstTranslationKey(info), name); }

QImage DecodeIco(const ByteBuffer& ico)
{
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size())), "ICO");
}

// Reads count bytes (1 to 4) at at as little-endian, from the highest byte down: bytes 0x34 0x12
// with count 2 give 0x1234. The caller keeps at + count within the buffer.
uint32_t Le(const ByteBuffer& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// An .ico file whose directory and image offsets all lie inside it.
bool IsWellFormedIco(const ByteBuffer& ico)
{
    // An .ico header is 6 bytes: reserved 0, type 1 and a non-zero image count.
    if (ico.size() < 6 || Le(ico, 0, 2) != 0 || Le(ico, 2, 2) != 1 || Le(ico, 4, 2) == 0)
        return false;
    const size_t count = Le(ico, 4, 2);
    // Each directory entry is 16 bytes, so 5 images need at least 6 + 80 = 86 bytes.
    if (ico.size() < 6 + 16 * count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        // Size sits 8 bytes into an entry and offset 12; both are widened to 64 bits so offset +
        // size cannot wrap before the comparison.
        const uint64_t size = Le(ico, 6 + 16 * i + 8, 4), offset = Le(ico, 6 + 16 * i + 12, 4);
        if (size == 0 || offset + size > ico.size())
            return false;
    }
    return true;
}

// The parameter is is64Bit, so each test runs on a PE32 and a PE32+ image.
class PeReaderTest : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(PeReaderTest, ReadsTheTwelveStandardStringsAndTheFixedVersion)
{
    const ByteBuffer file = WritePeImage(SampleSpec(GetParam()));
    const PeVersionInfo info = ReadPeVersionInfo(file);
    ASSERT_TRUE(info.found);
    EXPECT_EQ(FirstTranslationKey(info), u"080404B0");
    for (const auto& [name, value] : kAllTwelve)
        EXPECT_EQ(Lookup(info, name), value) << Utf8FromText(name);
    // Lower-case key and name still find "FileVersion" under "080404B0".
    EXPECT_EQ(FindVersionString(info, u"080404b0", u"fileversion"), u"2.53.0.0") << "names and keys without case";
    ASSERT_TRUE(info.hasFixedInfo);
    EXPECT_EQ(info.fixedInfo.fileVersionHigh, (2u << 16) | 53u);
    EXPECT_EQ(info.fixedInfo.fileVersionLow, 0u);
    EXPECT_EQ(info.fixedInfo.productVersionHigh, 0u) << "\"2.53\" is not a four-part version";
    EXPECT_EQ(info.fixedInfo.fileType, 1u);

    TempFolder temp;
    ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"box.exe"), file));
    const PeVersionInfo fromFile = ReadPeVersionInfoFromFile(temp.Join(u"box.exe"));
    EXPECT_EQ(Lookup(fromFile, u"ProductName"), u"匣舟");
    // Reading from disk must give the same tables as reading the bytes.
    EXPECT_EQ(fromFile.stringTables.size(), info.stringTables.size());
}

TEST_P(PeReaderTest, IconGroupBecomesTheSameIcoFile)
{
    const PeImageSpec spec = SampleSpec(GetParam());
    const ByteBuffer file = WritePeImage(spec);
    const ByteBuffer ico = ReadPeIconFile(file);
    // The group and its images are rebuilt into an .ico file byte-identical to the one the writer
    // embedded.
    EXPECT_EQ(ico, spec.iconFile);
    EXPECT_FALSE(DecodeIco(ico).isNull()) << "Qt reads the result";

    TempFolder temp;
    ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"a.exe"), file));
    EXPECT_EQ(ReadPeIconFileFromFile(temp.Join(u"a.exe")), spec.iconFile);
}

INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeReaderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pe64" : "Pe32"; });

TEST(PeReader, PicksTheImageThatSuitsTheWantedSize)
{
    const ByteBuffer file = WritePeImage(SampleSpec(false));
    // Traced through the five sample images: 24 has no exact match and takes the 32-bit 32-pixel
    // image, 40 takes 48, 8 takes the smallest (16), 200 takes 256.
    const std::vector<std::pair<int, QRgb>> cases = {
        {16, 0xFFFF0000}, {32, 0xFF0000FF}, // 32 bits before 8 at the same size
        {24, 0xFF0000FF}, {40, 0xFFFFFF00}, // the nearest larger
        {8, 0xFFFF0000},  {200, 0xFF00FFFF}, {256, 0xFF00FFFF},
        {300, 0xFF00FFFF}, // larger than all: the largest
    };
    for (const auto& [wanted, colour] : cases) {
        SCOPED_TRACE(wanted);
        const ByteBuffer ico = ReadPeIconFile(file, wanted);
        ASSERT_TRUE(IsWellFormedIco(ico));
        // Asking for a size yields an .ico holding exactly one image.
        EXPECT_EQ(Le(ico, 4, 2), 1u);
        const QImage image = DecodeIco(ico);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixel(0, 0), colour);
    }
}

// The lookup takes the table of the first translation, whatever order the tables are in.
TEST(PeReader, FirstTranslationChoosesTheStringTable)
{
    PeVersionSpec version;
    version.stringTables = {{u"040904b0", {{u"FileVersion", u"english"}}}, {u"080404B0", {{u"FileVersion", u"中文"}}}};
    // A translation holds the language in its low word and the code page in its high word:
    // 0x04B00804 becomes key "080404B0". 0x04E40804 asks for code page 0x04E4, and no table has
    // that key.
    for (const auto& [translations, expected] :
         std::vector<std::pair<std::vector<uint32_t>, CWString>>{{{0x04B00804, 0x04B00409}, u"中文"},
                                                                 {{0x04B00409, 0x04B00804}, u"english"},
                                                                 {{0x04E40804}, u""}, // no table for code page 1252
                                                                 {{}, u""}}) {
        version.translations = translations;
        // Encoded and parsed directly, without a PE image around the resource.
        const PeVersionInfo info = ParseVersionResource(EncodeVersionResource(version));
        EXPECT_EQ(Lookup(info, u"FileVersion"), expected) << Utf8FromText(FirstTranslationKey(info));
    }
}

TEST(PeReader, OnlySpecialBuildLeavesTheOthersEmpty)
{
    PeImageSpec spec;
    spec.version = SimpleVersionSpec({{u"SpecialBuild", u"只有这个"}});
    const PeVersionInfo info = ReadPeVersionInfo(WritePeImage(spec));
    for (const CWConstString name : kStandardVersionStringNames)
        EXPECT_EQ(Lookup(info, name), name == u"SpecialBuild" ? u"只有这个" : u"") << Utf8FromText(CWString(name));
    // The spec sets no icon file, so the image carries no icon group to read.
    EXPECT_TRUE(ReadPeIconFile(WritePeImage(spec)).empty()) << "no icon group";
}

TEST(PeReader, FilesWithoutResourcesGiveEmptyResults)
{
    TempFolder temp;
    const ByteBuffer noResources = WritePeImage(PeImageSpec{});
    const ByteBuffer text("[匣舟]\r\n最新版本=1\r\n");
    // A PE image with no resources, plain text and empty bytes all read as not found.
    for (const ByteBuffer& bytes : {noResources, text, ByteBuffer()}) {
        EXPECT_FALSE(ReadPeVersionInfo(bytes).found);
        EXPECT_TRUE(ReadPeIconFile(bytes).empty());
    }
    EXPECT_FALSE(ReadPeVersionInfoFromFile(temp.Join(u"missing.exe")).found);
    EXPECT_TRUE(ReadPeIconFileFromFile(temp.Path()).empty()) << "a folder";
}

// A truncated or malformed file was read: its offsets past the end only mean it has no icon, which
// holds until it is written again. Only a file that could not be read at all says so.
TEST(PeReader, OffsetsPastTheEndAreNoReadFailure)
{
    TempFolder temp;
    const ByteBuffer valid = WritePeImage(SampleSpec(false));
    const CWString path = temp.Join(u"cut.exe");
    // Every 97th prefix: each cut file exists and is read, so fileReadable must be set even though
    // no icon comes out.
    for (size_t length = 0; length < valid.size(); length += 97) {
        ASSERT_TRUE(FsWriteFileAtomic(path, ByteBuffer(valid.data(), length)));
        bool fileReadable = false;
        (void)ReadPeIconFileFromFile(path, 32, fileReadable);
        EXPECT_TRUE(fileReadable) << length << " bytes";
    }
    ByteBuffer forged = valid;
    // The PE header offset is little-endian at 0x3C; from the writer's 0x40, these two bytes make
    // it 0x7F0000F0.
    forged[0x3C] = 0xF0; // the PE header far beyond the end
    forged[0x3F] = 0x7F;
    ASSERT_TRUE(FsWriteFileAtomic(path, forged));
    bool fileReadable = false;
    EXPECT_TRUE(ReadPeIconFileFromFile(path, 32, fileReadable).empty());
    EXPECT_TRUE(fileReadable);
    // Reset to true before each call, so only the reader clearing it passes the check.
    fileReadable = true;
    EXPECT_TRUE(ReadPeIconFileFromFile(temp.Path(), 32, fileReadable).empty());
    EXPECT_FALSE(fileReadable) << "a folder";
    fileReadable = true;
    EXPECT_TRUE(ReadPeIconFileFromFile(temp.Join(u"missing.exe"), 32, fileReadable).empty());
    EXPECT_FALSE(fileReadable) << "a missing file";
}

// String values as different resource compilers write them: with or without the terminating
// zero in the length, or the length in bytes.
TEST(PeReader, StringValueEndsAtItsZeroWhateverTheLengthSays)
{
    const ByteBuffer block = EncodeVersionResource(SimpleVersionSpec({{u"FileVersion", u"2.53.0.0"}, {u"Comments", u"x"}}));
    const ByteBuffer key = Utf16BytesFromText(u"FileVersion");
    // The key follows a 6-byte node header (total length, value length, type), so the node starts
    // 6 bytes before it.
    const size_t nodeAt = block.View().find(key.View()) - 6;
    for (const uint16_t valueLength : {uint16_t(8), uint16_t(9), uint16_t(18), uint16_t(0xFFFF)}) {
        ByteBuffer patched = block;
        patched[nodeAt + 2] = static_cast<uint8_t>(valueLength);
        patched[nodeAt + 3] = static_cast<uint8_t>(valueLength >> 8);
        const PeVersionInfo info = ParseVersionResource(patched);
        EXPECT_EQ(Lookup(info, u"FileVersion"), u"2.53.0.0") << valueLength;
        // Comments comes after FileVersion, so it stays readable only if the next node is found
        // from the total length, not the value length.
        EXPECT_EQ(Lookup(info, u"Comments"), u"x");
    }
}

// Forged headers and directories, each at a place the writer's layout fixes: the PE header at
// 0x40, the optional header at 0x58, the section table after it, the resources at 0x200.
TEST(PeReader, ForgedOffsetsAndSizesGiveEmptyResults)
{
    PeImageSpec versionOnly;
    versionOnly.version = SimpleVersionSpec({{u"FileVersion", u"1.0.0.0"}});
    struct Forgery {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
    };
    const ByteBuffer valid = WritePeImage(versionOnly);
    ASSERT_TRUE(ReadPeVersionInfo(valid).found);
    // The section table follows the 224-byte optional header of a PE32 image.
    const size_t sectionAt = 0x58 + 224, resourceAt = 0x200;
    // Each directory is a 16-byte header plus one 8-byte entry, so the data entry of the version
    // resource sits at 0x200 + 72 = 0x248.
    const size_t versionDataEntryAt = resourceAt + 3 * (16 + 8); // after the root, type and language directories
    // The data entry holds an RVA; subtracting the section's RVA 0x1000 and adding its raw offset
    // 0x200 gives the file offset.
    const size_t versionAt = Le(valid, versionDataEntryAt, 4) - 0x1000 + resourceAt;
    // Six bytes in, the key starts, so its first unit must be 'V' if the layout holds.
    ASSERT_EQ(Le(valid, versionAt + 6, 2), uint32_t(u'V')) << "the layout the table assumes";
    const std::vector<Forgery> forgeries = {
        {"PE header beyond the file", 0x3C, 0xFFFFFFF0, 4},
        {"65535 sections", 0x46, 0xFFFF, 2},
        {"optional header larger than the file", 0x54, 0xFFFF, 2},
        {"resource directory outside every section", 0x58 + 96 + 16, 0x7FFFFFFF, 4},
        {"section raw offset beyond the file", sectionAt + 20, 0xFFFFFF00, 4},
        {"65535 root entries", resourceAt + 14, 0xFFFF, 2},
        {"type directory at a huge offset", resourceAt + 20, 0xFFFFFFF0, 4},
        {"version data of 4 GiB", versionDataEntryAt + 4, 0xFFFFFFF0, 4},
        {"version data before the section", versionDataEntryAt, 0x10, 4},
        {"root node length below its header", versionAt, 4, 2},
        {"key without its end", versionAt, 20, 2},
    };
    for (const Forgery& forgery : forgeries) {
        ByteBuffer forged = valid;
        // Writes the forged value little-endian over the given number of bytes.
        for (int i = 0; i < forgery.bytes; ++i)
            forged[forgery.at + i] = static_cast<uint8_t>(forgery.value >> (8 * i));
        EXPECT_FALSE(ReadPeVersionInfo(forged).found) << forgery.what;
    }
}

// Every prefix of a valid file and many random mutations of it: no crash (the sanitizer build
// watches the reads), and whatever comes out is well formed.
TEST(PeReader, DamagedFilesNeverBreakTheReader)
{
    const ByteBuffer valid = WritePeImage(SampleSpec(true));
    // Every 7th prefix; the version result is only read, since no crash is the check.
    for (size_t length = 0; length < valid.size(); length += 7) {
        const ByteBuffer cut(valid.data(), length);
        const ByteBuffer ico = ReadPeIconFile(cut);
        EXPECT_TRUE(ico.empty() || IsWellFormedIco(ico));
        (void)ReadPeVersionInfo(cut);
    }
    // A fixed seed makes a failing round repeat on every run.
    std::mt19937 random(20240102);
    constexpr int rounds = 100000;
    int withIcon = 0, withVersion = 0;
    for (int round = 0; round < rounds; ++round) {
        ByteBuffer mutated = valid;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Headers and directories more often than image bytes: there the offsets are.
            const size_t limit = random() % 2 ? 0x400 : mutated.size();
            mutated[random() % limit] = static_cast<uint8_t>(random());
        }
        const ByteBuffer all = ReadPeIconFile(mutated), one = ReadPeIconFile(mutated, 32);
        ASSERT_TRUE(all.empty() || IsWellFormedIco(all)) << "round " << round;
        ASSERT_TRUE(one.empty() || (IsWellFormedIco(one) && Le(one, 4, 2) == 1)) << "round " << round;
        const PeVersionInfo info = ReadPeVersionInfo(mutated);
        // A failed read leaves no partial tables or translations behind.
        ASSERT_TRUE(info.found || (info.stringTables.empty() && info.translations.empty()));
        withIcon += !all.empty();
        withVersion += info.found;
    }
    // More than a quarter of mutated files must still give an icon and version info.
    EXPECT_GT(withIcon, rounds / 4) << "most mutations leave a readable file: the reader is not too strict";
    EXPECT_GT(withVersion, rounds / 4);
}

TEST(PeWriter, VersionBlockHasTheDocumentedLayout)
{
    const ByteBuffer block = EncodeVersionResource(SimpleVersionSpec({{u"FileVersion", u"1.2.3.4"}}));
    // wLength covers the whole block.
    EXPECT_EQ(Le(block, 0, 2), block.size()); // wLength
    EXPECT_EQ(Le(block, 2, 2), 52u);          // wValueLength: VS_FIXEDFILEINFO
    EXPECT_EQ(Le(block, 4, 2), 0u);           // binary
    // The key "VS_VERSION_INFO" is 15 units, 30 bytes; with its zero it ends at 6 + 32 = 38,
    // padded to 40, where the value begins.
    EXPECT_EQ(TextFromUtf16Bytes(block.data() + 6, 30), u"VS_VERSION_INFO");
    EXPECT_EQ(Le(block, 40, 4), 0xFEEF04BDu); // the value starts at offset 40 in every version resource
    // The file version's two words follow the value's first 8 bytes, at 48 and 52.
    EXPECT_EQ(Le(block, 48, 4), (1u << 16) | 2u);
    EXPECT_EQ(Le(block, 52, 4), (3u << 16) | 4u);
    // The 52-byte value ends at 92, where StringFileInfo begins; its end is its length from there,
    // rounded up to a multiple of 4.
    const size_t stringFileInfoEnd = (92 + Le(block, 92, 2) + 3) / 4 * 4;
    // 92 plus the 6-byte header is 98; "StringFileInfo" is 14 units, 28 bytes.
    EXPECT_EQ(TextFromUtf16Bytes(block.data() + 98, 28), u"StringFileInfo") << "right after the value";
    EXPECT_EQ(stringFileInfoEnd, block.size() - 68) << "VarFileInfo (68 bytes) last";
}

TEST(PeWriter, ObjdumpReadsHeadersAndResourceDirectory)
{
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
    if (objdump.isEmpty())
        GTEST_SKIP() << "objdump is not installed";
    TempFolder temp;
    for (const bool is64Bit : {false, true}) {
        ASSERT_TRUE(WritePeImageFile(temp.Join(u"a.exe"), SampleSpec(is64Bit)));
        QProcess process;
        // objdump -p prints the file format and the resource directory tree.
        process.start(objdump, {QStringLiteral("-p"), QString::fromStdString(temp.NativeJoin("a.exe"))});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(is64Bit ? QStringLiteral("pei-x86-64") : QStringLiteral("pei-i386")));
        // Type 0x10 is version and 0x0e the icon group.
        EXPECT_TRUE(output.contains(QStringLiteral("Entry: ID: 0x000010"))) << "version";
        EXPECT_TRUE(output.contains(QStringLiteral("Entry: ID: 0x00000e"))) << "icon group";
        // One version resource, one icon group and five icon images, each under language 0x0804:
        // seven entries.
        EXPECT_EQ(output.count(QStringLiteral("Entry: ID: 0x000804")), 7) << "one language entry per resource";
    }
}
