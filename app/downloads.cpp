// Downloads of programs: one program is fetched as an archive, saved beside the launcher,
// unpacked, rebranded in a branded build and handed back to the main thread for its record to
// be rebuilt; then the same thread takes the queued programs one after another.
//
// Record states: 0 idle, 1 queued, 2 downloading, 3 taken (marked by whoever starts it, before
// the thread runs), 4 unpacking. A stop request moves 1, 2 or 3 to 0; 4 cannot be stopped.
//
//   start (row click, download-all)   0 -> 3, then the worker: 3 -> 2 (place free) or 3 -> 1
//   start from OpenProgram            0 -> 2 or 0 -> 1 on the main thread
//   a finishing download takes        1 -> 3 -> 2 or back to 1 (limit reached again)
//   the archive saved                 2 -> 4
//   the end                           2 or 4 -> 0
// A worker that finds its record no longer in the state it was started in was stopped before
// it began and only looks at the queue.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "commandset/text_helpers.h"
#include "framework/archive_extraction.h"
#include "framework/clock.h"
#include "framework/files.h"
#include "framework/message_box.h"
#include "framework/messages.h"
#include "framework/notice_window.h"
#include "framework/process.h"
#include "web/web_access.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
constexpr int32_t kDownloadTimeoutMs = 1800000;
constexpr int64_t kSampleIntervalMs = 1000;
// The unpacking hint names a security product that leaves downloaded programs alone.
constexpr char16_t kRecommendedSecurityProduct[] = u"火绒安全软件（https://www.huorong.cn/）";

enum class DownloadEnd { NotStarted, Queued, Started, Ended };
// NotPlaced: the archive was read but its files could not be written or moved into place.
enum class UnpackEnd { Unpacked, ArchiveUnusable, NotPlaced };

struct ProgressContext {
    ZhuChuangKouLei* window;
    int32_t index;
};

int ProgressThunk(void* data, curl_off_t totalBytes, curl_off_t doneBytes, curl_off_t, curl_off_t)
{
    const auto* context = static_cast<const ProgressContext*>(data);
    return context->window->OnDownloadProgress(context->index, totalBytes, doneBytes);
}

// Moves every file of source into target (folders created, files replaced), so that a program
// is only ever updated from a completely unpacked copy.
bool MergeFolderInto(const CWString& source, const CWString& target)
{
    if (!FsCreateFolders(target))
        return false;
    for (const FolderEntry& entry : FsListFolder(source)) {
        const CWString from = source + u"/" + entry.name;
        const CWString to = target + u"/" + entry.name;
        if (entry.isLink)
            continue; // the extraction never makes links
        if (entry.isFolder ? !MergeFolderInto(from, to) : !FsRenameReplace(from, to))
            return false;
    }
    return true;
}

CWString WithoutTrailingSeparator(CWString path)
{
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    return path;
}

class Download {
public:
    Download(ZhuChuangKouLei& window, int32_t index, bool openAfterwards, bool onWorker)
        : w(window), index(index), openAfterwards(openAfterwards), onWorker(onWorker)
    {
    }
    // Steps up to the end of this one program; bodyReceived tells whether bytes arrived.
    DownloadEnd Run();
    bool bodyReceived = false;

private:
    RuanJianXinXi& Record() { return w.programTable[index]; }
    DownloadEnd TakePlace();
    void Prepare();
    bool Transfer(); // fetch, check and save the archive
    UnpackEnd Unpack();
    void Rebrand();
    void HandBack();
    void RemoveStaging()
    {
        if (!staging.empty())
            (void)FsDeleteTree(staging);
    }
    void End();
    void Fail(CWConstString text);
    bool StopRequested();

    ZhuChuangKouLei& w;
    const int32_t index;
    const bool openAfterwards;
    const bool onWorker;
    CWString archivePath;
    CWString staging;
};

DownloadEnd Download::TakePlace()
{
    bool queued = false;
    {
        std::lock_guard active(w.activeDownloadLock);
        std::lock_guard state(w.recordStateLock);
        if (index < 0 || index >= static_cast<int32_t>(w.programTable.size()))
            return DownloadEnd::NotStarted;
        RuanJianXinXi& record = Record();
        // From OpenProgram the record must be idle (no second download of one program, none
        // while the table is rebuilt); a worker's record must still be marked as taken.
        if (openAfterwards ? record.downloadState != DownloadState::Idle || w.updateCheckRunning != 0
                           : record.downloadState != DownloadState::TakenFromQueue)
            return DownloadEnd::NotStarted;
        record.stopRequest = 0;
        const int32_t limit = std::max(1, w.downloadThreadLimit);
        queued = w.runningDownloads >= limit;
        if (queued) {
            record.percent = 0;
            record.statusText = u"同时下载最多 " + TextFromInteger(limit) + u" 个，正在排队..";
            record.downloadState = DownloadState::Queued;
        } else {
            record.downloadState = DownloadState::Downloading;
            ++w.runningDownloads;
        }
    }
    w.RepaintRecordRow(index);
    return queued ? DownloadEnd::Queued : DownloadEnd::Started;
}

void Download::Prepare()
{
    {
        std::lock_guard state(w.recordStateLock);
        RuanJianXinXi& record = Record();
        record.total = 0;
        record.percent = 0;
        record.statusText = u"准备下载中..";
        record.bytesAtLastSample = 0;
        record.tickAtLastSample = static_cast<int64_t>(GetTickCount64Ms());
    }
    w.RepaintRecordRow(index);
}

bool Download::StopRequested()
{
    std::lock_guard state(w.recordStateLock);
    return Record().stopRequest != 0 || Record().downloadState != DownloadState::Downloading;
}

void Download::Fail(CWConstString text)
{
    bool alone = false;
    {
        std::lock_guard active(w.activeDownloadLock);
        alone = w.runningDownloads == 1 && w.silentDownloads == 0;
    }
    if (!alone)
        return;
    const CWString title = w.GetProgramName(index, true);
    const CWString message(text);
    // Message boxes belong to the main thread; the worker waits for the answer.
    if (IsMainThread())
        (void)ShowMessageBox(nullptr, message, title, kMbOk | kMbIconInformation);
    else
        CallOnMainThread([&] { return static_cast<int64_t>(ShowMessageBox(nullptr, message, title, kMbOk | kMbIconInformation)); });
}

bool Download::Transfer()
{
    CWString address;
    {
        std::lock_guard state(w.recordStateLock);
        address = Record().downloadAddress;
    }
    if (StopRequested())
        return false;
    ChengFengWangYeFangWenLei access;
    ProgressContext context{&w, index};
    access.EnableTransferProgress(true);
    access.transfer.SetProgressFunction(&ProgressThunk, &context);
    CWString charsetName;
    ByteBuffer body = access.FetchWebPage(address, std::nullopt, -1, kDownloadTimeoutMs, u"", u"", u"-1", u"", u"", u"",
                                          charsetName, nullptr, 0);
    bodyReceived = !body.empty();
    // The transfer clears the body unless it ended normally with a 2xx status; a size the
    // server announced must be met, a body sent without one (chunked) is taken as it came.
    int64_t total = 0;
    bool stopped = false;
    {
        std::lock_guard state(w.recordStateLock);
        total = Record().total;
        stopped = Record().stopRequest != 0;
    }
    if (body.empty() || (total > 0 && static_cast<int64_t>(body.size()) != total)) {
        if (!stopped)
            Fail(u"下载失败，请检查网络是否畅通，再重试下载！");
        return false;
    }
    archivePath = ProgramDirectoryText() + w.GetProgramName(index, true) + u".rar";
    (void)FsDeleteFile(archivePath);
    if (!FsWriteFileAtomic(archivePath, body)) {
        Fail(u"已经下载成功，但是无法保存下载文件，请检查该位置是否可用：" + archivePath);
        return false;
    }
    return true;
}

// The archive is unpacked into a fresh folder first and only the program's own folder is moved
// into place when every entry came out: a broken archive leaves the installed program as it was
// and no half-unpacked folder that would count as installed, and nothing of the archive lands
// outside the program's folder. The caller removes the staging folder once it has dealt with the
// archive.
UnpackEnd Download::Unpack()
{
    const CWString directory = WithoutTrailingSeparator(ProgramDirectoryText());
    const CWString deliveredFolder = w.GetBrandedProgramName(index, true);
    const CWString programFolder = w.GetProgramName(index, true);
    if (!IsUsableProgramName(deliveredFolder) || !IsUsableProgramName(programFolder))
        return UnpackEnd::NotPlaced;
    staging = UnpackingFolder(programFolder);
    (void)FsDeleteTree(staging); // left by an earlier unpacking of this program that was cut short
    RarJieYaLei extraction;
    const bool extracted = extraction.OpenArchive(archivePath, u"", RarOpenMode::Extract) && extraction.ExtractAll(staging);
    extraction.CloseArchive();
    if (!extracted)
        return extraction.archiveAtFault ? UnpackEnd::ArchiveUnusable : UnpackEnd::NotPlaced;
    const CWString unpackedFolder = staging + u"/" + deliveredFolder;
    if (!FsIsFolder(unpackedFolder))
        return UnpackEnd::ArchiveUnusable; // the archive does not hold the program's folder
    return MergeFolderInto(unpackedFolder, directory + u"/" + deliveredFolder) ? UnpackEnd::Unpacked : UnpackEnd::NotPlaced;
}

void Download::Rebrand()
{
    const CWString folder = WithoutTrailingSeparator(ProgramDirectoryText()) + u"/" + w.GetBrandedProgramName(index, true);
    const CWString deliveredName = w.GetBrandedProgramName(index, false);
    const CWString shownName = w.GetProgramName(index, false);
    const CWString homepage = Record().homepage;
    const CWString tutorial = Record().tutorial;
    auto rebrand = [&] {
        RebrandProgram(folder, deliveredName, shownName, homepage, tutorial);
        return int64_t{0};
    };
    // The rebranding may tell the user about a failure, and message boxes belong to the main
    // thread: a worker has it run there and waits.
    if (IsMainThread())
        rebrand();
    else
        CallOnMainThread(rebrand);
}

void Download::HandBack()
{
    if (onWorker) {
        {
            std::lock_guard guard(w.refreshSetLock);
            w.refreshSet.insert(index);
        }
        w.PostControlMessage(kDownloadFinishedMessage, 0, index);
        for (;;) {
            {
                std::lock_guard guard(w.refreshSetLock);
                if (w.refreshSet.count(index) == 0)
                    break;
            }
            if (w.downloadWorkers.IsClosing()) {
                std::lock_guard guard(w.refreshSetLock);
                w.refreshSet.erase(index);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        w.BuildSoftwareTable(index, true);
    }
}

void Download::End()
{
    {
        std::lock_guard active(w.activeDownloadLock);
        {
            std::lock_guard state(w.recordStateLock);
            // A stopped record may have been started again meanwhile: its state is no longer
            // this download's to end.
            DownloadState& current = Record().downloadState;
            if (current == DownloadState::Downloading || current == DownloadState::Unpacking)
                current = DownloadState::Idle;
        }
        --w.runningDownloads;
    }
    w.RepaintRecordRow(index);
}

DownloadEnd Download::Run()
{
    ProcessPendingMessages();
    const DownloadEnd start = TakePlace();
    if (start != DownloadEnd::Started)
        return start;
    Prepare();
    if (Transfer()) {
        {
            std::lock_guard state(w.recordStateLock);
            Record().downloadState = DownloadState::Unpacking;
            Record().percent = 100;
            Record().statusText = u"正在解压..";
        }
        w.RepaintRecordRow(index);
        const UnpackEnd unpacked = Unpack();
        if (unpacked == UnpackEnd::Unpacked) {
            if (IsBrandedBuild())
                Rebrand();
            HandBack();
            (void)FsDeleteFile(archivePath);
            // Last: a staging folder found at a later start means that its archive is left over.
            RemoveStaging();
        } else {
            // An unbranded build keeps the archive for the user to unpack by hand, unless the
            // archive itself is of no use (unreadable, cut short, an entry refused): then it goes
            // like in a branded build, and the next attempt downloads it anew.
            const bool keepArchive = !IsBrandedBuild() && unpacked == UnpackEnd::NotPlaced;
            if (!keepArchive)
                (void)FsDeleteFile(archivePath);
            RemoveStaging();
            CWString text = u"解压失败，请卸载第三方杀毒软件，再安装" + CWString(kRecommendedSecurityProduct)
                          + u"来取代win10自带杀毒就可以正常使用了。\r\n\r\n如果该软件还在运行，请退出软件或重启电脑后再试！";
            if (keepArchive)
                text += u"\r\n\r\n你也可以手动去匣舟目录下找到本软件压缩包，解压到匣舟目录下。";
            Fail(text);
        }
    }
    End();
    return DownloadEnd::Ended;
}
} // namespace

void ZhuChuangKouLei::DownloadProgram(int32_t index, bool openAfterwards, bool onWorker)
{
    // The queue is worked through in a loop, one program at a time: each program's body is
    // released before the next one is fetched.
    bool bodyReceived = false;
    bool tookQueued = false;
    for (int32_t next = index; next >= 0;) {
        const bool first = !tookQueued;
        Download download(*this, next, first && openAfterwards, onWorker);
        if (download.Run() == DownloadEnd::Queued)
            return;
        if (first)
            bodyReceived = download.bodyReceived;
        next = -1;
        const int32_t count = static_cast<int32_t>(programTable.size());
        for (int32_t i = 0; i < count && next < 0; ++i) {
            ProcessPendingMessages();
            std::lock_guard state(recordStateLock);
            if (programTable[i].downloadState == DownloadState::Queued) {
                programTable[i].downloadState = DownloadState::TakenFromQueue;
                next = i;
            }
        }
        tookQueued = tookQueued || next >= 0;
    }
    if (onWorker)
        PostControlMessage(kDownloadsEndedMessage, 0, 0);
    else
        OnDownloadMessage(kDownloadsEndedMessage, 0, 0);
    if (openAfterwards && bodyReceived && !tookQueued)
        OpenProgram(index, true);
}

int ZhuChuangKouLei::OnDownloadProgress(int32_t index, int64_t totalBytes, int64_t doneBytes)
{
    CWString status;
    {
        std::lock_guard state(recordStateLock);
        RuanJianXinXi& record = programTable[index];
        // A stop is honoured at every report, also while no bytes arrive (libcurl reports at
        // least once a second during a stall).
        if (record.stopRequest != 0 || record.downloadState != DownloadState::Downloading)
            return 1;
        if (doneBytes == 0)
            return 0;
        if (record.total == 0)
            record.total = totalBytes;
        if (doneBytes == record.bytesAtLastSample)
            return 0;
        const int64_t now = static_cast<int64_t>(GetTickCount64Ms());
        const int64_t elapsed = now - record.tickAtLastSample;
        if (elapsed < kSampleIntervalMs)
            return 0;
        const int64_t speed = std::max<int64_t>(
            0, static_cast<int64_t>(static_cast<double>(doneBytes - record.bytesAtLastSample) / static_cast<double>(elapsed) * 1000));
        record.bytesAtLastSample = doneBytes;
        record.tickAtLastSample = now;
        record.percent = totalBytes > 0 ? static_cast<int32_t>(static_cast<double>(doneBytes) / static_cast<double>(totalBytes) * 100) : 0;
        record.statusText = FormatByteSize(totalBytes) + u" > " + FormatByteSize(doneBytes) + u" (每秒" + FormatByteSize(speed) + u")";
    }
    RepaintRecordRow(index);
    return 0;
}
