// LoadNetworkConfig: brings the catalogue into the main window, from the network (a RAR archive
// holding box.txt, or a text) or from the local copy box.txt beside the launcher.
//
// Decision table of one call (L local copy, D fetch due, N network text obtained):
//   start-up      L  !D  -> local copy parsed, nothing written, no network
//   start-up      L   D  -> N: network text parsed, box.txt rewritten, fetch time = now
//                           !N: local copy parsed, box.txt rewritten from it, fetch time = now
//   start-up     !L  any -> N: network text parsed, box.txt written, fetch time = now
//                           !N: message, false
//   update check         -> N: as above;  !N: message, false, previous catalogue kept
//   any fetch ended by the window's exit or close -> false; no message, nothing written

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "framework/system/archive_extraction.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/transfer.h"
#include "web/web_access.h"

#include <algorithm>

namespace {
constexpr int32_t kCatalogueTimeoutMs = 20000;
constexpr double kFirstValidDate = -657434;
constexpr double kLastValidDate = 2958465;
constexpr char16_t kCatalogueFile[] = u"box.txt";
constexpr char16_t kLauncherSection[] = u"匣舟";
// The referer argument that sends no Referer header (an empty one sends the address).
constexpr char16_t kNoReferer[] = u"-1";

// box.txt decoded from the system code page. The zero byte written after the text ends it: kept,
// it would be written back with one more zero at every rewrite.
CWString ReadCatalogueFile(const CWString& path)
{
    CWString text = TextFromSystemCodePage(ReadFileToBuffer(path));
    const size_t end = text.find(u'\0');
    if (end != CWString::npos)
        text.resize(end);
    return text;
}

CWString ReadLocalCatalogue() { return ReadCatalogueFile(ProgramDirectoryText() + kCatalogueFile); }

// A text that lacks the launcher's own section is no catalogue (an error page, a login portal):
// using it would replace the local copy with something the table cannot be built from.
bool IsCatalogueText(const CWString& text)
{
    ChengFengPeiZhiLei parsed;
    parsed.ParseConfigText(text);
    return parsed.sectionIndex.count(kLauncherSection) != 0;
}

// Whether an entry lands as box.txt in the program directory. Entry names are compared as the
// extraction resolves them ("./box.txt" lands there too) and with letter case kept, as the file
// system keeps it: a "BOX.TXT" lands beside box.txt, not on it.
bool HasCatalogueEntry(RarJieYaLei& archive, const CWString& archivePath)
{
    std::vector<CWString> entries;
    if (!archive.OpenArchive(archivePath, u"", RarOpenMode::List) || !archive.ListEntries(entries))
        return false;
    archive.CloseArchive();
    const std::string catalogueName = Utf8FromText(kCatalogueFile);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const CWString& entry) { return SafeEntryPath(Utf8FromText(entry)) == catalogueName; });
}

// The archive road: the body saved as box.rar, every entry extracted into the program directory,
// the catalogue read from the box.txt the archive itself delivered. When that yields no
// catalogue, the box.txt that was on disk before is put back as it was.
CWString FetchCatalogueArchive(const CWString& address)
{
    ChengFengWangYeFangWenLei web;
    // A catalogue archive is no larger than a page: a body past that bound fails while arriving.
    web.transfer.SetMaximumBodySize(ChengFengWangYeFangWenLei::kLargestPageBody);
    CWString charsetName;
    const ByteBuffer body = web.FetchWebData(address, std::nullopt, 0, kCatalogueTimeoutMs, u"", u"", kNoReferer, u"", u"", u"",
                                             charsetName, nullptr);
    const CWString directory = ProgramDirectoryText();
    const CWString archivePath = directory + u"box.rar";
    const CWString cataloguePath = directory + kCatalogueFile;
    if (!WriteWholeFile(archivePath, body))
        return {};
    const bool hadCatalogue = FsIsFile(cataloguePath);
    const ByteBuffer previous = ReadFileToBuffer(cataloguePath);
    CWString text;
    RarJieYaLei archive;
    // A box.txt left on disk from before would otherwise pass for a fresh catalogue when the
    // archive extracts fine but holds none.
    const bool deliversCatalogue = HasCatalogueEntry(archive, archivePath);
    if (archive.OpenArchive(archivePath, u"", RarOpenMode::Extract) && archive.ExtractAll(directory) && deliversCatalogue)
        text = ReadCatalogueFile(cataloguePath);
    archive.CloseArchive();
    (void)FsDeleteFile(archivePath);
    if (!IsCatalogueText(text)) {
        text.clear();
        if (hadCatalogue && ReadFileToBuffer(cataloguePath) != previous)
            (void)WriteWholeFile(cataloguePath, previous);
    }
    return text;
}

CWString FetchCatalogueTextRoad(const CWString& address)
{
    ChengFengWangYeFangWenLei web;
    CWString charsetName;
    const ByteBuffer body = web.FetchWebPage(address, std::nullopt, 0, kCatalogueTimeoutMs, u"", u"", kNoReferer, u"", u"", u"",
                                             charsetName, nullptr, 1);
    return TextFromUtf16Bytes(body);
}

// The archive road is taken when the address ends in ".rar" in any letter case.
bool IsArchiveAddress(const CWString& address)
{
    return address.size() >= 4 && EqualsIgnoreAsciiCase(CWConstString(address).substr(address.size() - 4), u".rar");
}

DateTimeValue AddOneWeek(DateTimeValue date) { return std::clamp(date, kFirstValidDate, kLastValidDate) + 7; }
} // namespace

CWString ZhuChuangKouLei::FetchCatalogueText()
{
    CWString text = IsArchiveAddress(configAddress) ? FetchCatalogueArchive(configAddress) : FetchCatalogueTextRoad(configAddress);
    if (!IsCatalogueText(text))
        text.clear();
    return text;
}

void ZhuChuangKouLei::WriteLocalCatalogue(const CWString& text)
{
    const CWString path = ProgramDirectoryText() + kCatalogueFile;
    ByteBuffer bytes = SystemCodePageBytesFromText(text);
    bytes.push_back(0);
    (void)WriteWholeFile(path, bytes); // a failed write keeps the old copy
}

bool ZhuChuangKouLei::LoadNetworkConfig(bool atStart)
{
    catalogueFetchTried = 0;
    CWString localText;
    bool due = false;
    if (atStart) {
        localText = ReadLocalCatalogue();
        due = CurrentDate() > AddOneWeek(lastCatalogueFetchTime);
    }
    if (!(atStart && !localText.empty() && !due)) {
        const CWString label = due ? u"重新读取" : u"读取";
        const CWString prefix = (atStart && localText.empty()) ? u"本地离线配置文件不存在，"
                                : due                           ? u"距离上次读取网络配置文件已超一周，"
                                                                : u"";
        SetTitleHint(prefix + u"正在" + label + u"网络配置文件..", u"");
        catalogueFetchTried = 1;
        const uint64_t cancels = TransferCancelCount();
        const CWString fetched = FetchCatalogueText();
        // The window was closed or exited from while the fetch dispatched messages, which ended
        // the fetch: the launcher is ending, so nothing is shown, written or noted.
        if (TransferCancelCount() != cancels)
            return false;
        if (IsArchiveAddress(configAddress) && fetched.empty() && !localText.empty())
            WriteLocalCatalogue(localText);
        if (fetched.empty()) {
            if (localText.empty()) {
                ShowMessageBox(nullptr,
                               CWString(u"读取网络配置文件失败！请检查网络是否畅通")
                                   + (IsBrandedBuild() ? u"!" : u"，或咨询作者获得本地离线配置文件！"),
                               u"信息:", kMbIconInformation);
                SetTitleHint(u"", u"");
                return false;
            }
            if (due)
                NoteCatalogueFetchTime();
        } else {
            localText = fetched;
            NoteCatalogueFetchTime();
        }
        SetTitleHint(u"", u"");
        if (IsBrandedBuild())
            (void)FsDeleteFile(ProgramDirectoryText() + kCatalogueFile);
        WriteLocalCatalogue(localText);
    }
    Catalogue.LoadConfigFile(u"");
    Catalogue.ParseConfigText(localText);
    return true;
}

void ZhuChuangKouLei::NoteCatalogueFetchTime()
{
    lastCatalogueFetchTime = CurrentDate();
    AppSettings.currentSection = u"主界面";
    SetConfigText(u"上次读取配置时间", DoubleToText(lastCatalogueFetchTime));
}
