/*
 * Holds the brand values of a rebranded build in globals, fills them from an RC4-enciphered brand
 * file and writes such files when a downloaded program is rebranded. Loading deciphers the file,
 * checks its first 40 bytes against a value derived from the executable's MD5 and the body, splits
 * the body into seven fields and applies them. Writing derives the same check value for the target
 * executable, puts it before the content and enciphers the whole. BrandedName and UnbrandedName
 * only change names once a load has set BrandName. RebrandProgram relies on this, renaming the
 * executable first so the written file is tied to it.
 */
#include "app/brand_file.h"

#include "app/maker_hosts.h"

#include "commandset/digests.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/process.h"
#include "web/page_redirect.h"

#include <algorithm>
#include <cstdlib>

// A non-empty BrandName is what marks a branded build. ClearBrandValues empties all seven values
// at the start of every load.
CWString BrandName;
CWString BrandContactNumber;
CWString BrandHomepage;
CWString BrandWebAddress;
CWString BrandTutorialAddress;
ByteBuffer BrandLogo;
ByteBuffer BrandLogoHover;

namespace {

// The separator is encoded in the system code page like the text fields, so splitting a read body
// and building a new one agree on its bytes.
ByteBuffer SeparatorBytes() { return SystemCodePageBytesFromText(kBrandFieldSeparator); }

// RC4 is symmetric, so this one call deciphers on read and enciphers on write.
ByteBuffer TransformWithBrandKey(const ByteBuffer& data) { return Rc4Transform(data, BrandFileKey()); }

// Keeps only the low byte of each UTF-16 unit. The hexadecimal digest texts passed here are ASCII,
// so each unit fits in one byte.
ByteBuffer AsciiBytes(CWConstString text)
{
    ByteBuffer bytes;
    for (char16_t unit : text)
        bytes.push_back(static_cast<uint8_t>(unit));
    return bytes;
}

// An address that does not start with "http" (ignoring ASCII case) gets "http://" in front.
CWString WithHttpScheme(CWConstString address)
{
    if (AsciiLowerText(address.substr(0, 4)) == u"http")
        return CWString(address);
    return u"http://" + CWString(address);
}

void ApplyBrandFields(const std::vector<ByteBuffer>& fields)
{
    BrandName = TextFromSystemCodePage(fields[0]);
    BrandContactNumber = TextFromSystemCodePage(fields[1]);
    BrandHomepage = TextFromSystemCodePage(fields[2]);
    BrandWebAddress = TextFromSystemCodePage(fields[3]);
    BrandTutorialAddress = TextFromSystemCodePage(fields[4]);
    BrandLogo = fields[5];
    BrandLogoHover = fields[6];
    if (BrandWebAddress.empty())
        BrandWebAddress = BrandHomepage;
    BrandWebAddress = WithHttpScheme(BrandWebAddress);
    if (BrandTutorialAddress.empty())
        BrandTutorialAddress = BrandWebAddress;
}

CWString JoinPath(CWConstString folder, CWConstString name) { return CWString(folder) + u"\\" + CWString(name); }

// Moves source to target unless they are the same path (a move onto itself would lose the file).
void MoveUnlessSame(CWConstString source, CWConstString target)
{
    if (source != target)
        (void)MoveFileOrFolder(source, target, false);
}

// text with the first occurrence of search replaced (unchanged when absent or search is empty).
CWString ReplaceFirst(CWConstString text, CWConstString search, CWConstString replacement)
{
    return search.empty() ? CWString(text) : ReplaceSubstring(text, search, replacement, 0, 1);
}

// Renames only the last path part. It skips the rename when branding leaves that part unchanged or
// would give a name that reaches outside the parent folder.
void RenameFolderToBrand(CWConstString folder)
{
    CWString lastPart = GetFileNamePart(folder);
    CWString brandedPart = BrandedName(lastPart);
    if (brandedPart == lastPart || !IsSingleName(brandedPart))
        return;
    MoveUnlessSame(folder, JoinPath(GetParentPath(folder), brandedPart));
}

void ShowRebrandFailure(CWConstString text) { ShowMessageBox(nullptr, text, u"信息:", kMbOk | kMbIconInformation); }

} // namespace

CWString BrandFileKey()
{
    // A variable that is set but empty falls back to the default key.
    const char* configured = std::getenv("CF_BRAND_FILE_KEY");
    return configured && *configured ? TextFromUtf8(configured) : CWString(kDefaultBrandFileKey);
}

bool IsBrandedBuild() { return !BrandName.empty(); }

void ClearBrandValues()
{
    BrandName.clear();
    BrandContactNumber.clear();
    BrandHomepage.clear();
    BrandWebAddress.clear();
    BrandTutorialAddress.clear();
    BrandLogo.clear();
    BrandLogoHover.clear();
}

CWString BrandedName(CWConstString name)
{
    return IsBrandedBuild() ? ReplaceFirst(name, kMakerName, BrandName) : CWString(name);
}

// Each place where BrandName occurs is tried as the spot kMakerName came from. A candidate counts
// only if branding it gives name back. Example: brand "B" and name "BB·x" give kMakerName+"B·x"
// and "B"+kMakerName+"·x", and both brand back to "BB·x".
CWString UnbrandedName(CWConstString name, const std::function<bool(const CWString&)>& exists)
{
    if (!IsBrandedBuild())
        return CWString(name);
    CWString firstFit;
    // Searching again from at + 1 lets overlapping occurrences be tried.
    for (size_t at = name.find(BrandName); at != CWConstString::npos; at = name.find(BrandName, at + 1)) {
        CWString candidate = CWString(name.substr(0, at)) + kMakerName + CWString(name.substr(at + BrandName.size()));
        if (BrandedName(candidate) != name)
            continue;
        if (!exists || exists(candidate))
            return candidate;
        if (firstFit.empty())
            firstFit = std::move(candidate);
    }
    return firstFit.empty() ? ReplaceFirst(name, BrandName, kMakerName) : firstFit;
}

bool IsSingleName(CWConstString name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return name.find_first_of(u"\\/:") == CWConstString::npos;
}

// The result is the SHA-1 hex of (the MD5 hex of the executable's bytes followed by body): 40
// ASCII bytes, matching kBrandCheckValueLength.
ByteBuffer DeriveBrandCheckValue(CWConstString executablePath, const ByteBuffer& body)
{
    ByteBuffer executable;
    if (!FsIsFile(executablePath) || !FsReadFile(executablePath, executable))
        return {};
    ByteBuffer checked = AsciiBytes(Md5HexOfBytes(executable));
    checked.Append(body);
    return AsciiBytes(Sha1HexOfBytes(checked));
}

std::optional<ByteBuffer> ReadBrandFileBody(CWConstString executablePath, CWConstString filePath)
{
    ByteBuffer data = TransformWithBrandKey(ReadFileToBuffer(filePath));
    if (data.size() < kBrandCheckValueLength)
        return std::nullopt;
    ByteBuffer body(data.data() + kBrandCheckValueLength, data.size() - kBrandCheckValueLength);
    ByteBuffer expected = DeriveBrandCheckValue(executablePath, body);
    // Only the first kBrandCheckValueLength deciphered bytes are compared. An unreadable
    // executable gives an empty expected value and counts as no match.
    if (expected.empty() || !std::equal(expected.begin(), expected.end(), data.begin()))
        return std::nullopt;
    return body;
}

// Example: "a" SEP "b" gives "a", "b" and five empty fields. With more than six separators, the
// seventh field ends at the next separator and the rest is dropped.
std::vector<ByteBuffer> SplitBrandFields(const ByteBuffer& body)
{
    const ByteBuffer separatorBytes = SeparatorBytes();
    const std::string_view separator = separatorBytes.View();
    const std::string_view bytes = body.View();
    std::vector<ByteBuffer> fields;
    size_t start = 0;
    while (fields.size() < kBrandFieldCount) {
        size_t found = bytes.find(separator, start);
        fields.emplace_back(bytes.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
        if (found == std::string_view::npos)
            break;
        start = found + separator.size();
    }
    fields.resize(kBrandFieldCount);
    return fields;
}

bool LoadOemBrandingFileFrom(CWConstString executablePath, CWConstString brandFilePath, bool letMismatchPass,
                             CWString& applicationName)
{
    ClearBrandValues();
    // An empty read deciphers to an empty buffer and falls into the unbranded case below.
    const ByteBuffer data = TransformWithBrandKey(ReadFileToBuffer(brandFilePath));
    // A missing file, or one that holds no more than its check value, leaves the build unbranded.
    if (data.size() <= kBrandCheckValueLength)
        return true;
    const ByteBuffer body(data.data() + kBrandCheckValueLength, data.size() - kBrandCheckValueLength);
    // A file made for another executable (the launcher after its own upgrade, say) is read all
    // the same when the caller lets a mismatch pass, as the start does.
    if (!ReadBrandFileBody(executablePath, brandFilePath) && !letMismatchPass)
        return false;
    ApplyBrandFields(SplitBrandFields(body));
    // A brand name holding a path separator would let BrandedName build paths into other folders,
    // so every value is dropped.
    if (!BrandName.empty() && !IsSingleName(BrandName))
        ClearBrandValues();
    if (IsBrandedBuild())
        applicationName = ReplaceSubstring(applicationName, kMakerName, BrandName);
    return true;
}

bool LoadOemBrandingFile(bool letMismatchPass, CWString& applicationName)
{
    return LoadOemBrandingFileFrom(GetExecutablePath(), JoinPath(GetProgramDirectory(), kBrandFileName),
                                   letMismatchPass, applicationName);
}

bool WriteOemBrandingFile(CWConstString executablePath, CWConstString filePath, const ByteBuffer& content)
{
    if (filePath.empty())
        return false;
    // The check value depends on the executable's current bytes, so the executable must already be
    // at executablePath when this is called.
    ByteBuffer data = DeriveBrandCheckValue(executablePath, content);
    if (data.empty())
        return false;
    data.Append(content);
    return WriteWholeFile(filePath, TransformWithBrandKey(data));
}

ByteBuffer BuildProgramBrandContent(CWConstString homepage, CWConstString tutorial)
{
    const CWString separator = kBrandFieldSeparator;
    // The third field holds only the host of the launcher's own brand homepage. The trailing
    // separator comes before the raw logo bytes, which are appended without encoding.
    CWString texts = BrandName + separator + BrandContactNumber + separator + GetUrlHost(BrandHomepage, false) +
                     separator + CWString(homepage) + separator + CWString(tutorial) + separator;
    ByteBuffer content = SystemCodePageBytesFromText(texts);
    content.Append(BrandLogo);
    content.Append(SeparatorBytes());
    content.Append(BrandLogoHover);
    return content;
}

void RebrandProgram(CWConstString folder, CWConstString deliveredName, CWConstString shownName,
                    CWConstString homepage, CWConstString tutorial)
{
    // The trailing backslash is removed so GetFileNamePart yields the folder's own name.
    const CWString programFolder = RemoveTrailingBackslash(folder);
    const CWString deliveredExe = JoinPath(programFolder, CWString(deliveredName) + u".exe");
    if (!IsSingleName(deliveredName) || !IsSingleName(shownName) || !IsSingleName(GetFileNamePart(programFolder))) {
        ShowRebrandFailure(u"OEM失败，因为原始程序不存在！");
        return;
    }
    const CWString shownExe = JoinPath(programFolder, CWString(shownName) + u".exe");
    // The move comes before the file is written so the check value is derived from the executable
    // under its shown name.
    MoveUnlessSame(deliveredExe, shownExe);
    // If the delivered executable still exists, the move failed. Otherwise there was nothing to
    // move.
    if (!FsIsFile(shownExe)) {
        ShowRebrandFailure(FsExists(deliveredExe) ? u"OEM失败，请关掉软件或重启电脑再试！"
                                                  : u"OEM失败，因为原始程序不存在！");
        return;
    }
    const CWString deliveredIni = JoinPath(programFolder, CWString(deliveredName) + u".ini");
    if (FsExists(deliveredIni))
        MoveUnlessSame(deliveredIni, JoinPath(programFolder, CWString(shownName) + u".ini"));
    (void)WriteOemBrandingFile(shownExe, JoinPath(programFolder, kBrandFileName),
                               BuildProgramBrandContent(homepage, tutorial));
    // This comes last because every path above is built from the old folder name.
    RenameFolderToBrand(programFolder);
}
