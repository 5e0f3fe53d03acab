// Downloads of programs: one program is fetched as an archive, saved beside the launcher,
// unpacked, rebranded in a branded build and handed back to the main thread for its record to
// be rebuilt; then the same thread takes the queued programs one after another.
//
// Record states: 0 idle, 1 queued, 2 downloading, 3 taken (marked by whoever starts it, before
// the thread runs), 4 unpacking, 5 stopping. A record has at most one worker: a worker holds it
// in states 2, 3, 4 and 5, a queued record has none.
//
//   start (row click, download-all)   0 -> 3, then the worker: 3 -> 2 (place free) or 3 -> 1
//   start from OpenProgram            0 -> 2 or 0 -> 1 on the main thread
//   a finishing download takes        1 -> 3 -> 2 or back to 1 (limit reached again)
//   the archive saved                 2 -> 4
//   a stop                            1 -> 0; 2 or 3 -> 5 (4 cannot be stopped)
//   the worker lets go                2, 4 or 5 -> 0; 5 -> 0 also before it began
// Only an idle record can be started, so a stop is never undone by a start while its worker
// still runs. A worker finds its record by identity each time it touches it: the table may have
// been sorted between the start and the worker taking its place.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "app/program_install.h"
#include "commandset/text_helpers.h"
#include "framework/system/archive_extraction.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "web/web_access.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {
constexpr int32_t kDownloadTimeoutMs = 1800000;
constexpr int64_t kSampleIntervalMs = 1000;

enum class DownloadEnd { NotStarted, Queued, Started, Ended };
// NotPlaced: the archive was read but its files could not be written or moved into place.
enum class UnpackEnd { Unpacked, ArchiveUnusable, NotPlaced };

class Download;
struct ProgressContext {
    ZhuChuangKouLei* window;
    Download* download;
};
int ProgressThunk(void* data, curl_off_t totalBytes, curl_off_t doneBytes, curl_off_t, curl_off_t);

CWString WithoutTrailingSeparator(CWString path)
{
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    return path;
}

class Download {
public:
    Download(ZhuChuangKouLei& window, RecordIdentity identity, bool openAfterwards, bool onWorker)
        : w(window), identity(std::move(identity)), openAfterwards(openAfterwards), onWorker(onWorker)
    {
    }
    // Steps up to the end of this one program; bodyReceived tells whether bytes arrived.
    DownloadEnd Run();
    bool bodyReceived = false;
    // Where the record is now, -1 once the table no longer holds it. Under recordStateLock.
    int32_t Locate()
    {
        index = w.IndexOfRecord(identity, index);
        return index;
    }

private:
    DownloadEnd TakePlace();
    void NoteWhatItNeeds(int32_t at);
    void Prepare();
    bool Transfer(); // fetch, check and save the archive
    bool BeginUnpacking();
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
    // Changes the record under recordStateLock (nothing once it is gone), then repaints its row.
    template <typename Change>
    void ChangeRecord(Change change)
    {
        int32_t at = -1;
        {
            std::lock_guard state(w.recordStateLock);
            at = Locate();
            if (at >= 0)
                change(w.programTable[at]);
        }
        if (at >= 0)
            w.RepaintRecordRow(at);
    }

    ZhuChuangKouLei& w;
    const RecordIdentity identity;
    int32_t index = -1; // where the record was last found
    const bool openAfterwards;
    const bool onWorker;
    // What the download needs of its record, noted when it takes its place: the names and
    // addresses of a record do not change while a download holds it.
    CWString address;
    CWString programFolder;   // the record's folder and archive name: the name with its variant
    CWString deliveredFolder; // the folder the archive holds (the maker's name in a branded build)
    CWString deliveredName;   // the executable's name as delivered, without variant
    CWString shownName;       // the executable's name as the record shows it
    CWString homepage;
    CWString tutorial;
    CWString archivePath;
    CWString staging;
};

int ProgressThunk(void* data, curl_off_t totalBytes, curl_off_t doneBytes, curl_off_t, curl_off_t)
{
    const auto* context = static_cast<const ProgressContext*>(data);
    int32_t at = -1;
    {
        std::lock_guard state(context->window->recordStateLock);
        at = context->download->Locate();
    }
    return context->window->OnDownloadProgress(at, totalBytes, doneBytes);
}

void Download::NoteWhatItNeeds(int32_t at)
{
    const RuanJianXinXi& record = w.programTable[at];
    address = record.downloadAddress;
    programFolder = w.GetProgramName(at, true);
    deliveredFolder = w.GetBrandedProgramName(at, true);
    deliveredName = w.GetBrandedProgramName(at, false);
    shownName = w.GetProgramName(at, false);
    homepage = record.homepage;
    tutorial = record.tutorial;
}

DownloadEnd Download::TakePlace()
{
    DownloadEnd taken = DownloadEnd::Started;
    int32_t at = -1;
    {
        std::lock_guard active(w.activeDownloadLock);
        std::lock_guard state(w.recordStateLock);
        at = Locate();
        if (at < 0)
            return DownloadEnd::NotStarted;
        RuanJianXinXi& record = w.programTable[at];
        if (openAfterwards) {
            // From OpenProgram the record must be idle (no second download of one program) and
            // the table must stay as it is (no update check, no build, no closing window).
            if (record.downloadState != DownloadState::Idle || w.updateCheckRunning != 0 || w.tableBuilding != 0
                || w.downloadWorkers.IsClosing())
                return DownloadEnd::NotStarted;
            record.stopRequest = 0;
        } else if (record.downloadState == DownloadState::Stopping) {
            // Stopped after it was taken and before this worker began: the worker lets go.
            record.downloadState = DownloadState::Idle;
            taken = DownloadEnd::NotStarted;
        } else if (record.downloadState != DownloadState::TakenFromQueue) {
            return DownloadEnd::NotStarted;
        }
        if (taken == DownloadEnd::Started) {
            NoteWhatItNeeds(at);
            const int32_t limit = std::max(1, w.downloadThreadLimit);
            if (w.runningDownloads >= limit) {
                taken = DownloadEnd::Queued;
                record.percent = 0;
                record.statusText = u"同时下载最多 " + TextFromInteger(limit) + u" 个，正在排队..";
                record.downloadState = DownloadState::Queued;
            } else {
                record.downloadState = DownloadState::Downloading;
                ++w.runningDownloads;
            }
        }
    }
    w.RepaintRecordRow(at);
    return taken;
}

void Download::Prepare()
{
    ChangeRecord([](RuanJianXinXi& record) {
        record.total = 0;
        record.percent = 0;
        record.statusText = u"准备下载中..";
        record.bytesAtLastSample = 0;
        record.tickAtLastSample = static_cast<int64_t>(GetTickCount64Ms());
    });
}

bool Download::StopRequested()
{
    std::lock_guard state(w.recordStateLock);
    const int32_t at = Locate();
    return at < 0 || w.programTable[at].stopRequest != 0 || w.programTable[at].downloadState != DownloadState::Downloading;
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
    const CWString title = programFolder;
    const CWString message(text);
    // Message boxes belong to the main thread; the worker waits for the answer.
    if (IsMainThread())
        (void)ShowMessageBox(nullptr, message, title, kMbOk | kMbIconInformation);
    else
        CallOnMainThread([&] { return static_cast<int64_t>(ShowMessageBox(nullptr, message, title, kMbOk | kMbIconInformation)); });
}

bool Download::Transfer()
{
    if (StopRequested())
        return false;
    ChengFengWangYeFangWenLei access;
    ProgressContext context{&w, this};
    access.EnableTransferProgress(true);
    access.transfer.SetProgressFunction(&ProgressThunk, &context);
    CWString charsetName;
    ByteBuffer body = access.FetchWebPage(address, std::nullopt, -1, kDownloadTimeoutMs, u"", u"", u"-1", u"", u"", u"",
                                          charsetName, nullptr, 0);
    bodyReceived = !body.empty();
    // The transfer clears the body unless it ended normally with a 2xx status; a size the
    // server announced must be met, a body sent without one (chunked) is taken as it came.
    int64_t total = 0;
    bool stopped = true;
    {
        std::lock_guard state(w.recordStateLock);
        if (const int32_t at = Locate(); at >= 0) {
            total = w.programTable[at].total;
            stopped = w.programTable[at].stopRequest != 0;
        }
    }
    if (body.empty() || (total > 0 && static_cast<int64_t>(body.size()) != total)) {
        if (!stopped)
            Fail(TransferFailureText(access.workerResponse.statusCode));
        return false;
    }
    archivePath = ProgramDirectoryText() + programFolder + u".rar";
    (void)FsDeleteFile(archivePath);
    if (!FsWriteFileAtomic(archivePath, body)) {
        Fail(SaveFailureText(archivePath));
        return false;
    }
    return true;
}

// A stop that came after the last byte still counts: the saved archive then goes unused.
bool Download::BeginUnpacking()
{
    bool begun = false;
    ChangeRecord([&](RuanJianXinXi& record) {
        if (record.downloadState != DownloadState::Downloading || record.stopRequest != 0)
            return;
        record.downloadState = DownloadState::Unpacking;
        record.percent = 100;
        record.statusText = u"正在解压..";
        begun = true;
    });
    if (!begun)
        (void)FsDeleteFile(archivePath);
    return begun;
}

// The archive is unpacked into a fresh folder first and only the program's own folder is moved
// into place when every entry came out: a broken archive leaves the installed program as it was
// and no half-unpacked folder that would count as installed, and nothing of the archive lands
// outside the program's folder. The caller removes the staging folder once it has dealt with the
// archive.
UnpackEnd Download::Unpack()
{
    const CWString directory = WithoutTrailingSeparator(ProgramDirectoryText());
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
    return PlaceUnpackedProgram(unpackedFolder, directory + u"/" + deliveredFolder, deliveredName + u".exe") ? UnpackEnd::Unpacked
                                                                                                         : UnpackEnd::NotPlaced;
}

void Download::Rebrand()
{
    const CWString folder = WithoutTrailingSeparator(ProgramDirectoryText()) + u"/" + deliveredFolder;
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
    if (!onWorker) {
        // Main thread: the record is rebuilt where it is now.
        int32_t at = -1;
        {
            std::lock_guard state(w.recordStateLock);
            at = Locate();
        }
        if (at >= 0)
            w.BuildSoftwareTable(at, true);
        return;
    }
    {
        std::lock_guard guard(w.refreshSetLock);
        w.refreshSet.insert(identity);
    }
    w.PostControlMessage(kDownloadFinishedMessage, 0, 0);
    for (;;) {
        {
            std::lock_guard guard(w.refreshSetLock);
            if (w.refreshSet.count(identity) == 0)
                break;
        }
        if (w.downloadWorkers.IsClosing()) {
            std::lock_guard guard(w.refreshSetLock);
            w.refreshSet.erase(identity);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Download::End()
{
    int32_t at = -1;
    {
        std::lock_guard active(w.activeDownloadLock);
        std::lock_guard state(w.recordStateLock);
        // The worker lets go of its record, also of one stopped meanwhile.
        at = Locate();
        if (at >= 0) {
            DownloadState& current = w.programTable[at].downloadState;
            if (current == DownloadState::Downloading || current == DownloadState::Unpacking || current == DownloadState::Stopping)
                current = DownloadState::Idle;
        }
        --w.runningDownloads;
    }
    if (at >= 0)
        w.RepaintRecordRow(at);
}

DownloadEnd Download::Run()
{
    // On the main thread, any handler may run here; TakePlace decides on the record as it is
    // afterwards.
    ProcessPendingMessages();
    const DownloadEnd start = TakePlace();
    if (start != DownloadEnd::Started)
        return start;
    Prepare();
    if (Transfer() && BeginUnpacking()) {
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
            Fail(UnpackFailureText(unpacked == UnpackEnd::ArchiveUnusable, !keepArchive));
        }
    }
    End();
    return DownloadEnd::Ended;
}
} // namespace

RecordIdentity ZhuChuangKouLei::IdentityOf(int32_t index) const
{
    const RuanJianXinXi& record = programTable[index];
    return {record.name, record.isX64};
}

int32_t ZhuChuangKouLei::IndexOfRecord(const RecordIdentity& identity, int32_t hint) const
{
    const auto matches = [&](const RuanJianXinXi& record) { return record.isX64 == identity.isX64 && record.name == identity.name; };
    const int32_t count = static_cast<int32_t>(programTable.size());
    if (hint >= 0 && hint < count && matches(programTable[hint]))
        return hint;
    for (int32_t i = 0; i < count; ++i)
        if (matches(programTable[i]))
            return i;
    return -1;
}

void ZhuChuangKouLei::DownloadProgram(int32_t index, bool openAfterwards, bool onWorker)
{
    RecordIdentity first; // no record has an empty name: a bad index starts nothing
    {
        std::lock_guard state(recordStateLock);
        if (index >= 0 && index < static_cast<int32_t>(programTable.size()))
            first = IdentityOf(index);
    }
    DownloadRecords(first, openAfterwards, onWorker);
}

void ZhuChuangKouLei::DownloadRecords(const RecordIdentity& first, bool openAfterwards, bool onWorker)
{
    // The queue is worked through in a loop, one program at a time: each program's body is
    // released before the next one is fetched.
    bool bodyReceived = false;
    bool tookQueued = false;
    std::optional<RecordIdentity> next = first;
    for (bool isFirst = true; next; isFirst = false) {
        Download download(*this, *next, isFirst && openAfterwards, onWorker);
        if (download.Run() == DownloadEnd::Queued)
            return;
        if (isFirst)
            bodyReceived = download.bodyReceived;
        // On the main thread any handler may run here (a sort, a stop, a start); the queue is
        // then looked at in one go under the lock that sorts and stops take, so that no record
        // moves or changes state during the look.
        ProcessPendingMessages();
        next.reset();
        std::lock_guard state(recordStateLock);
        for (int32_t i = 0; i < static_cast<int32_t>(programTable.size()); ++i) {
            if (programTable[i].downloadState == DownloadState::Queued) {
                programTable[i].downloadState = DownloadState::TakenFromQueue;
                next = IdentityOf(i);
                tookQueued = true;
                break;
            }
        }
    }
    if (onWorker)
        PostControlMessage(kDownloadsEndedMessage, 0, 0);
    else
        OnDownloadMessage(kDownloadsEndedMessage, 0, 0);
    if (openAfterwards && bodyReceived && !tookQueued) {
        // The messages dispatched during the download may have sorted the table.
        const int32_t at = IndexOfRecord(first);
        if (at >= 0)
            OpenProgram(at, true);
    }
}

int ZhuChuangKouLei::OnDownloadProgress(int32_t index, int64_t totalBytes, int64_t doneBytes)
{
    {
        std::lock_guard state(recordStateLock);
        if (index < 0 || index >= static_cast<int32_t>(programTable.size()))
            return 1; // the record is gone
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
