#include "commandset/ini_set.h"

#include "commandset/digests.h"
#include "commandset/text_helpers.h"
#include "framework/system/files.h"
#include "framework/ui/messages.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {
constexpr std::string_view kByteOrderMark("\xFF\xFE", 2); // UTF-16LE, as the launcher writes its files

bool StartsWith(const ByteBuffer& bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && bytes.View().substr(0, prefix.size()) == prefix;
}

// The text of a settings file and the digest of the bytes it stands for. The launcher writes
// UTF-16LE behind FF FE, and those bytes (less the mark) are hashed as they are, so a file it
// wrote and reads back compares equal. Files of editors and other tools are decoded by their mark
// (EF BB BF, FE FF); a file without one is UTF-16 when its bytes look like it (LooksLikeUtf16:
// little-endian first, as such files were always read; a stray NUL in a UTF-8 or GBK file does
// not make it UTF-16, however short the file); else the file is UTF-8 when it is valid UTF-8,
// unless it reads better as GBK (ReadsBetterAsGbkThanUtf8: "系统" in GBK is valid UTF-8 "ϵͳ";
// a UTF-8 file of only accented Latin, Greek or Cyrillic letters is misread as GBK in turn);
// else in the system code page. Their digest covers the text's UTF-16LE form, the form a save
// compares with.
struct SettingsText {
    CWString text;
    CWString digest;
    bool undecodable = false; // some bytes stand for no character and were read as U+FFFD
    bool guessed = false;     // no mark, and bytes outside ASCII whose encoding was a guess
};

bool HasNonAsciiByte(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

SettingsText Utf16SettingsText(const ByteBuffer& bytes, size_t skip, ByteOrder order)
{
    const size_t count = bytes.size() - skip;
    CWString text = TextFromUtf16Bytes(bytes.data() + skip, count, order);
    // The launcher's own form is hashed as it lies in the file.
    CWString digest = order == ByteOrder::LittleEndian ? Sha1HexOfBytes(bytes.data() + skip, count)
                                                       : Sha1HexOfBytes(Utf16BytesFromText(text));
    return {std::move(text), std::move(digest), count % 2 != 0};
}

// One NUL byte is a stray one, never a sign of UTF-16: in a file of 16 bytes or less it alone
// makes one unit in eight, and the file would read as nonsense (and be saved so).
bool LooksLikeUtf16File(std::string_view bytes, ByteOrder order)
{
    return std::count(bytes.begin(), bytes.end(), '\0') >= 2 && LooksLikeUtf16(bytes, order);
}

SettingsText DecodeMarklessOrUtf8File(const ByteBuffer& bytes, bool utf8Mark)
{
    if (!utf8Mark && LooksLikeUtf16File(bytes.View(), ByteOrder::LittleEndian))
        return Utf16SettingsText(bytes, 0, ByteOrder::LittleEndian);
    if (!utf8Mark && LooksLikeUtf16File(bytes.View(), ByteOrder::BigEndian))
        return Utf16SettingsText(bytes, 0, ByteOrder::BigEndian);
    const std::string_view rest = bytes.View().substr(utf8Mark ? 3 : 0);
    SettingsText decoded;
    if (utf8Mark || (IsValidUtf8(rest) && !ReadsBetterAsGbkThanUtf8(rest))) {
        decoded.text = TextFromUtf8(rest);
        decoded.undecodable = !IsValidUtf8(rest);
    } else {
        // GBK has no code for U+FFFD, so every one in the text stands for bytes that were lost.
        decoded.text = TextFromSystemCodePage(rest);
        decoded.undecodable = decoded.text.find(kReplacementCharacter) != CWString::npos;
    }
    decoded.digest = Sha1HexOfBytes(Utf16BytesFromText(decoded.text));
    return decoded;
}

SettingsText DecodeSettingsFile(const ByteBuffer& bytes)
{
    // A one-byte file cannot hold a mark; comparing only what is there would drop a byte that isn't.
    const bool utf8Mark = StartsWith(bytes, "\xEF\xBB\xBF");
    const bool bigEndianMark = StartsWith(bytes, "\xFE\xFF");
    if (StartsWith(bytes, kByteOrderMark))
        return Utf16SettingsText(bytes, 2, ByteOrder::LittleEndian);
    if (bigEndianMark)
        return Utf16SettingsText(bytes, 2, ByteOrder::BigEndian);
    SettingsText decoded = DecodeMarklessOrUtf8File(bytes, utf8Mark);
    // The guess may be wrong (UTF-8 "café" reads as GBK "caf茅"): the file's own bytes are kept
    // before a save first replaces them.
    decoded.guessed = !utf8Mark && HasNonAsciiByte(bytes.View());
    return decoded;
}

// One line of a settings text and where the next one starts. A line ends at "\r\n", "\n" or
// "\r"; a NUL at its start ends it at once (an empty line), so what follows reads as the next line.
struct TextLine {
    CWConstString text;
    size_t next = 0;
};

TextLine LineAt(CWConstString text, size_t start)
{
    if (text[start] == u'\0')
        return {CWConstString(), start + 1};
    const size_t end = std::min(text.find_first_of(u"\r\n", start), text.size());
    return {text.substr(start, end - start), end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1)};
}

// Blanks and tabs around a line do not stop it from being a section line.
std::optional<CWString> SectionName(CWConstString line)
{
    const size_t first = line.find_first_not_of(u" \t");
    if (first == CWConstString::npos)
        return std::nullopt;
    const CWConstString trimmed = line.substr(first, line.find_last_not_of(u" \t") + 1 - first);
    if (trimmed.size() < 2 || trimmed.front() != u'[' || trimmed.back() != u']')
        return std::nullopt;
    return CWString(trimmed.substr(1, trimmed.size() - 2));
}

// True when parsing the text leaves out a line that holds something besides blanks and tabs: a
// line that is neither a section line nor an entry, or an entry before the first section.
bool ParsingDropsLines(CWConstString text)
{
    bool inSection = false;
    for (size_t start = 0; start < text.size();) {
        const auto [line, next] = LineAt(text, start);
        start = next;
        if (SectionName(line))
            inSection = true;
        else if (line.find_first_not_of(u" \t") != CWConstString::npos && (!inSection || line.find(u'=') == CWConstString::npos))
            return true;
    }
    return false;
}

bool Contains(const CWString& text, const CWString& part) { return text.find(part) != CWString::npos; }

// The UTF-16LE file bytes of text behind the byte-order mark, built in one allocation.
ByteBuffer FileBytesOf(const CWString& text)
{
    ByteBuffer bytes(2 + text.size() * 2);
    bytes[0] = static_cast<uint8_t>(kByteOrderMark[0]);
    bytes[1] = static_cast<uint8_t>(kByteOrderMark[1]);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

// A file whose end can take appended entries: UTF-16LE behind its mark, whole code units, and its
// last line ended (an entry appended after an unended line would join it).
bool TakesAppendedEntries(const ByteBuffer& bytes)
{
    const size_t size = bytes.size();
    if (size < 2 || size % 2 != 0 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return false;
    if (size == 2)
        return true;
    return bytes[size - 1] == 0 && (bytes[size - 2] == '\n' || bytes[size - 2] == '\r');
}

// Appended text may be as large as the whole file it follows, but a small file may take this much
// before it is written whole again.
constexpr int64_t kMinimumAppendRoom = 64 * 1024;
constexpr char16_t kBlankLine[] = u"\r\n";  // 4 bytes in the file
constexpr char16_t kBlankOddLine[] = u" \r\n"; // 6 bytes: a line of a blank is no entry either

// Blank lines that move text of `length` bytes, to be appended at `offset`, to the start of the
// next write block when it would straddle one: a kill then cuts the write, if at all, within the
// blank lines. `length` fits one block.
CWString PaddingBefore(int64_t offset, int64_t length)
{
    int64_t gap = kFsWriteBlock - offset % kFsWriteBlock;
    if (length <= gap)
        return {};
    if (gap == 2)
        gap += kFsWriteBlock; // one even line is at least 4 bytes: the block after the next one
    CWString padding;
    if (gap % 4 != 0) {
        padding += kBlankOddLine;
        gap -= 6;
    }
    for (; gap > 0; gap -= 4)
        padding += kBlankLine;
    return padding;
}

// The folder a file would be created in exists (a link to a folder counts).
bool ParentFolderExists(const CWString& filePath)
{
    const std::string native = NativePath(filePath);
    const size_t slash = native.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const CWString parentPath = PathFromNative(parent);
    return FsExists(parentPath) && !FsIsFile(parentPath);
}

// Lets the windows stay alive during long settings work, one dispatch per section. Any handler may
// run here (the save is called from the use count, the pin, a record's rebuild and the forced
// upgrade): a caller uses nothing of the program table that it read before the save.
void DispatchPerSection(int32_t sectionCount)
{
    for (int32_t i = 0; i < sectionCount; ++i)
        ProcessPendingMessages();
}
} // namespace

void ChengFengNeiCunPeiZhiJiLei::OwnFileState::Forget()
{
    known = false;
    identity = {};
    wholeSize = 0;
    bytes = ByteBuffer();
    text = Sha1Stream();
    changes.clear();
}

void ChengFengNeiCunPeiZhiJiLei::BeforeOverwrite()
{
    ownFile.Forget();
    Object::BeforeOverwrite();
}

bool ChengFengNeiCunPeiZhiJiLei::LoadConfigFile(const CWString& filePath)
{
    ownFile.Forget();
    sectionIndex.clear();
    sections.clear();
    path = filePath;
    pathUnreadable = false;
    lostTextOnLoad = false;
    encodingGuessedOnLoad = false;
    ByteBuffer bytes;
    if (!filePath.empty() && !FsReadFile(filePath, bytes)) {
        bytes.clear();
        pathUnreadable = FsExists(filePath);
    }
    SettingsText decoded = DecodeSettingsFile(bytes);
    lostTextOnLoad = decoded.undecodable || ParsingDropsLines(decoded.text);
    encodingGuessedOnLoad = decoded.guessed;
    ParseConfigText(std::move(decoded.text));
    digest = std::move(decoded.digest);
    if (!filePath.empty() && !pathUnreadable && !lostTextOnLoad && !encodingGuessedOnLoad)
        RememberLoadedFile(std::move(bytes));
    return true;
}

void ChengFengNeiCunPeiZhiJiLei::RememberLoadedFile(ByteBuffer bytes)
{
    // Entries can be appended to the written form, and to that form followed by entries appended
    // earlier: UTF-16LE behind its mark, ending with a line break. Any other form is written
    // whole at the first save that changes something.
    if (!bytes.empty() && !TakesAppendedEntries(bytes))
        return;
    ownFile.identity = FsFileIdentity(path);
    // Changed between the read and now: what the file holds is not known.
    if (ownFile.identity.size != static_cast<int64_t>(bytes.size()) && !(bytes.empty() && ownFile.identity.size < 0))
        return;
    ownFile.known = true;
    // Text appended before this load counts towards folding the file in: the whole size is what
    // the content takes in the written form.
    ownFile.wholeSize = bytes.empty() ? 0 : std::min(static_cast<int64_t>(bytes.size()), 2 + 2 * static_cast<int64_t>(ConfigTextLength()));
    if (bytes.size() > 2)
        ownFile.text.Add(bytes.data() + 2, bytes.size() - 2);
    ownFile.bytes = std::move(bytes);
}

void ChengFengNeiCunPeiZhiJiLei::RememberWrittenFile(ByteBuffer bytes)
{
    ownFile.Forget();
    ownFile.identity = FsFileIdentity(path);
    if (ownFile.identity.size != static_cast<int64_t>(bytes.size()))
        return;
    ownFile.known = true;
    ownFile.wholeSize = ownFile.identity.size;
    ownFile.text.Add(bytes.data() + 2, bytes.size() - 2);
    ownFile.bytes = std::move(bytes);
}

void ChengFengNeiCunPeiZhiJiLei::NoteChange(const CWString& section, const CWString& key, const CWString* before,
                                            const CWString* after)
{
    if (!ownFile.known)
        return;
    const auto [entry, added] =
        ownFile.changes.try_emplace({section, key}, before != nullptr ? std::optional<CWString>(*before) : std::nullopt);
    // Back to what the file gives: nothing to save for it.
    const std::optional<CWString>& inFile = entry->second;
    if (inFile.has_value() == (after != nullptr) && (after == nullptr || *inFile == *after))
        ownFile.changes.erase(entry);
}

void ChengFengNeiCunPeiZhiJiLei::ParseConfigText(CWString text)
{
    int32_t current = -1;
    CWString currentName;
    // Lines end at "\r\n", "\n" or "\r", mixed as editors leave them.
    for (size_t start = 0; start < text.size();) {
        const auto [line, next] = LineAt(text, start);
        start = next;
        if (line.empty())
            continue;
        if (std::optional<CWString> section = SectionName(line)) {
            current = SectionPosition(*section);
            currentName = std::move(*section);
            continue;
        }
        const size_t equals = line.find(u'=');
        if (current < 0 || equals == CWConstString::npos)
            continue;
        // Files written by this class are in key order, so the end is the right hint and
        // inserting costs constant time; any other order is still stored correctly.
        WenBenDaoWenBenHaXiBiao& table = sections[static_cast<size_t>(current)];
        CWString key(line.substr(0, equals));
        CWString value(line.substr(equals + 1));
        if (ownFile.known) {
            const auto found = table.find(key);
            NoteChange(currentName, key, found == table.end() ? nullptr : &found->second, &value);
        }
        table.insert_or_assign(table.end(), std::move(key), std::move(value));
    }
}

std::vector<std::pair<CWString, int32_t>> ChengFengNeiCunPeiZhiJiLei::CollectSections(bool creationOrder) const
{
    std::vector<std::pair<CWString, int32_t>> names(sectionIndex.begin(), sectionIndex.end());
    if (creationOrder)
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return names;
}

size_t ChengFengNeiCunPeiZhiJiLei::ConfigTextLength() const
{
    size_t length = 0;
    for (const auto& [name, position] : sectionIndex) {
        const auto& table = sections[static_cast<size_t>(position)];
        if (!table.empty())
            length += name.size() + 4;
        for (const auto& [key, value] : table)
            length += key.size() + value.size() + 3;
    }
    return length;
}

int32_t ChengFengNeiCunPeiZhiJiLei::BuildConfigText(CWString& out, bool creationOrder) const
{
    const auto names = CollectSections(creationOrder);
    // Sized exactly first, so that a large set is built without reallocation.
    out.clear();
    out.reserve(ConfigTextLength());
    for (const auto& [name, position] : names) {
        const auto& table = sections[static_cast<size_t>(position)];
        if (table.empty())
            continue;
        out += u'[';
        out += name;
        out += u"]\r\n";
        for (const auto& [key, value] : table) {
            out += key;
            out += u'=';
            out += value;
            out += u"\r\n";
        }
    }
    return static_cast<int32_t>(names.size());
}

void ChengFengNeiCunPeiZhiJiLei::SerializeConfigText(CWString& out, bool creationOrder) const
{
    // The text is complete before any handler can run, so a handler that changes or saves this
    // set meanwhile cannot leave a mix of two states in it.
    DispatchPerSection(BuildConfigText(out, creationOrder));
}

bool ChengFengNeiCunPeiZhiJiLei::SaveConfigFile(const CWString& filePath)
{
    const CWString target = filePath.empty() ? path : filePath;
    // The digest and the noted changes describe the own file only: another file is written whole
    // whatever it holds, and writing it leaves the own file's state alone, so the own file is
    // still saved later.
    const bool ownFile = target == path;
    std::optional<bool> saved;
    if (ownFile)
        saved = AppendChanges();
    if (!saved)
        saved = WriteWholeFile(target, ownFile);
    // Handlers run only once the file and the digest agree; one that saves again finds them so.
    // Nothing of this save's texts is held while they run, however deep they nest.
    DispatchPerSection(static_cast<int32_t>(sectionIndex.size()));
    return *saved;
}

std::optional<bool> ChengFengNeiCunPeiZhiJiLei::AppendChanges()
{
    if (!ownFile.known)
        return std::nullopt;
    if (ownFile.changes.empty())
        return true; // the file holds the content already
    // A section line, then the changed entries of that section (the noted changes come in
    // section and key order).
    CWString text;
    const CWString* section = nullptr;
    for (const auto& [entry, inFile] : ownFile.changes) {
        const CWString* value = StoredValue(entry.first, entry.second);
        if (value == nullptr)
            return std::nullopt; // a removal: only the whole text leaves an entry out
        if (section == nullptr || *section != entry.first) {
            section = &entry.first;
            text += u'[';
            text += entry.first;
            text += u"]\r\n";
        }
        text += entry.second;
        text += u'=';
        text += *value;
        text += u"\r\n";
    }
    const int64_t length = static_cast<int64_t>(text.size()) * 2;
    const int64_t offset = ownFile.identity.size;
    // The file must be there with its mark; appended text as large as the rest (or a change too
    // large for one write block) goes in a whole write, which also orders the file again.
    const int64_t appended = offset + length - ownFile.wholeSize;
    if (offset < 2 || length > kFsWriteBlock || appended > std::max(ownFile.wholeSize, kMinimumAppendRoom))
        return std::nullopt;
    text.insert(0, PaddingBefore(offset, length));
    const ByteBuffer bytes = Utf16BytesFromText(text);
    switch (FsAppendToFile(path, ownFile.identity, ownFile.bytes.View(), bytes.data(), bytes.size())) {
    case AppendResult::Refused:
    case AppendResult::Overtaken:
        return std::nullopt; // someone else wrote the file: it is written whole, the set's content wins
    case AppendResult::Failed:
        // The changes stay noted, so the next save tries them again.
        if (ownFile.identity.size < 0)
            ownFile.Forget();
        return false;
    case AppendResult::Appended:
        break;
    }
    ownFile.text.Add(bytes.data(), bytes.size());
    ownFile.bytes.Append(bytes);
    digest = TextFromAscii(HexLower(ownFile.text.Digest()));
    ownFile.changes.clear();
    return true;
}

bool ChengFengNeiCunPeiZhiJiLei::WriteWholeFile(const CWString& target, bool isOwnFile)
{
    CWString text;
    BuildConfigText(text, false);
    ByteBuffer bytes = FileBytesOf(text);
    text = CWString();
    const CWString newDigest = Sha1HexOfBytes(bytes.data() + 2, bytes.size() - 2);
    if (isOwnFile && newDigest == digest) {
        ownFile.changes.clear(); // the file holds this content already
        return true;
    }
    const bool saved = (!isOwnFile || KeepOriginalBeforeRewrite()) && WriteConfigFile(target, bytes);
    // Stored only after success, so a failed save is tried again by the next one.
    if (saved && isOwnFile) {
        digest = newDigest;
        RememberWrittenFile(std::move(bytes));
    }
    return saved;
}

bool ChengFengNeiCunPeiZhiJiLei::WriteConfigFile(const CWString& target, const ByteBuffer& bytes) const
{
    if (target.empty() || (target == path && pathUnreadable))
        return false;
    // Settings files are written into existing folders only; a missing folder is a failed save.
    if (!ParentFolderExists(target))
        return false;
    // A temporary file renamed over the target: a failed write leaves the old file whole.
    return FsWriteFileAtomic(target, bytes);
}

bool ChengFengNeiCunPeiZhiJiLei::KeepOriginalBeforeRewrite()
{
    // Nothing was lost or guessed, or nothing is there any more to be replaced.
    if ((!lostTextOnLoad && !encodingGuessedOnLoad) || !FsIsFile(path))
        return true;
    // Earlier copies are never replaced: each may be the only one of what it holds.
    for (int32_t number = 1; number <= kMaxKeptOriginals; ++number) {
        const CWString copy = path + (number == 1 ? CWString() : u"." + TextFromInteger(number)) + u".bak";
        if (FsExists(copy))
            continue;
        if (!FsCopyFile(path, copy, false))
            return false;
        lostTextOnLoad = false;
        encodingGuessedOnLoad = false;
        return true;
    }
    return false;
}

int32_t ChengFengNeiCunPeiZhiJiLei::SectionPosition(const CWString& section)
{
    const auto found = sectionIndex.find(section);
    if (found != sectionIndex.end())
        return found->second;
    const auto position = static_cast<int32_t>(sections.size());
    sections.emplace_back();
    sectionIndex.emplace(section, position);
    return position;
}

int32_t ChengFengNeiCunPeiZhiJiLei::SetConfigValue(const CWString& section, const CWString& key, const CWString& value)
{
    // The reader splits lines at CR and LF (and at a NUL that begins a line) and a key line at its
    // first "=": what holds them where the reader would split would come back as other entries,
    // or as another section.
    if (section.find_first_of(u"\r\n") != CWString::npos || key.find_first_of(u"\r\n=") != CWString::npos ||
        (!key.empty() && key.front() == u'\0'))
        return -1;
    CWString stored = MarkLineBreaks(value);
    const size_t first = key.find_first_not_of(u" \t");
    if (first != CWString::npos && key[first] == u'[' && SectionName(key + u'=' + stored))
        return -1;
    WenBenDaoWenBenHaXiBiao& table = sections[static_cast<size_t>(SectionPosition(section))];
    if (ownFile.known) {
        const auto found = table.find(key);
        NoteChange(section, key, found == table.end() ? nullptr : &found->second, &stored);
    }
    table.insert_or_assign(key, std::move(stored));
    return 0;
}

const CWString* ChengFengNeiCunPeiZhiJiLei::StoredValue(const CWString& section, const CWString& key) const
{
    const auto found = sectionIndex.find(section);
    if (found == sectionIndex.end())
        return nullptr;
    const auto& table = sections[static_cast<size_t>(found->second)];
    const auto entry = table.find(key);
    return entry == table.end() ? nullptr : &entry->second;
}

CWString ChengFengNeiCunPeiZhiJiLei::GetConfigValue(const CWString& section, const CWString& key,
                                                     const CWString& defaultValue) const
{
    const CWString* value = StoredValue(section, key);
    return value != nullptr ? *value : defaultValue;
}

void ChengFengNeiCunPeiZhiJiLei::ReadConfigValueInto(CWString& target, const CWString& section, const CWString& key,
                                                     const CWString& defaultValue) const
{
    target = GetConfigValue(section, key, defaultValue);
}

int32_t ChengFengNeiCunPeiZhiJiLei::ListConfigSections(WenBenShuZuLei& out, const CWString& include,
                                                       const CWString& exclude, bool creationOrder) const
{
    out.clear();
    for (auto& [name, position] : CollectSections(creationOrder)) {
        if (!include.empty() && (name.empty() || !Contains(name, include)))
            continue;
        if (!exclude.empty() && !name.empty() && Contains(name, exclude))
            continue;
        out.push_back(std::move(name));
    }
    return static_cast<int32_t>(out.size());
}

int32_t ChengFengNeiCunPeiZhiJiLei::DeleteConfigEntry(const CWString& section, const CWString& key)
{
    const auto found = sectionIndex.find(section);
    if (found == sectionIndex.end())
        return 1;
    auto& table = sections[static_cast<size_t>(found->second)];
    if (key.empty()) {
        for (const auto& [entryKey, value] : table)
            NoteChange(section, entryKey, &value, nullptr);
        // The emptied table keeps its place: positions are never reused until the next load.
        table.clear();
        sectionIndex.erase(found);
        return 0;
    }
    const auto entry = table.find(key);
    if (entry == table.end())
        return 2;
    NoteChange(section, key, &entry->second, nullptr);
    table.erase(entry);
    return 0;
}

bool ChengFengNeiCunPeiZhiJiLei::CheckReadFields()
{
    if (!Object::CheckReadFields())
        return false;
    for (const auto& [name, position] : sectionIndex) {
        if (position < 0 || static_cast<size_t>(position) >= sections.size())
            return false;
    }
    return true;
}

template class Object<ChengFengNeiCunPeiZhiJiLei>;
