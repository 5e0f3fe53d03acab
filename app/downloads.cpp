// Downloads of programs: one program is fetched as an archive, saved beside the launcher,
// unpacked, rebranded in a branded build and handed back to the main thread for its record to
// be rebuilt. Every download runs on a worker of the download scheduler (download_scheduler.h
// holds the record states and their transitions); this file is the work of one download.
//
// A worker finds its record by identity each time it touches it, and reads or changes it only
// through the scheduler (WithTable and its steps), under its lock: the table may have been sorted
// since it last looked.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "app/program_install.h"
#include "app/transfer_speed.h"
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
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {
constexpr int32_t kDownloadTimeoutMs = 1800000;

// NotPlaced: the archive was read but its files could not be written or moved into place.
// ExecutableMissing: the archive's program folder lacks the executable; nothing was placed.
// Abandoned: the launcher is ending; what the unpacking left is cleared by the next start.
enum class UnpackEnd { Unpacked, ArchiveUnusable, NotPlaced, ExecutableMissing, Abandoned };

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

// A box of a worker, which waits for its answer as a box of its own would hold it. Boxes belong to
// the main thread, and a modal box there would run its loop inside whatever the main thread was
// dispatching messages in (download-all starting its downloads, a record's rebuild, a fetch),
// which would then stand still until the box is answered: the box is opened without a loop of its
// own instead. Once the launcher ends, the worker stops waiting and its box is closed. The answer;
// kIdOk when the launcher ended first.
int AskWithoutHoldingTheMainThread(ZhuChuangKouLei& w, CWString text, CWString title, uint32_t flags)
{
    struct Pending {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<int> result;
        uint64_t box = 0;
        bool abandoned = false;
    };
    // The main thread cannot wait for itself: there the box runs its own loop (only a test runs a
    // download there; the launcher runs each on a worker).
    if (IsMainThread())
        return ShowMessageBox(nullptr, text, title, flags);
    const auto pending = std::make_shared<Pending>();
    PostToMainThread([pending, text = std::move(text), title = std::move(title), flags] {
        {
            std::lock_guard guard(pending->lock);
            if (pending->abandoned)
                return;
        }
        const uint64_t box = OpenMessageBox(nullptr, text, title, flags, [pending](int result) {
            std::lock_guard guard(pending->lock);
            pending->result = result;
            pending->answered.notify_all();
        });
        std::lock_guard guard(pending->lock);
        pending->box = box;
    });
    std::unique_lock guard(pending->lock);
    while (!pending->result) {
        if (w.downloads.IsClosing()) {
            // Posted calls run in order: a box not opened yet never opens, an open one is closed.
            pending->abandoned = true;
            if (const uint64_t box = pending->box; box != 0)
                PostToMainThread([box] { CloseMessageBox(box); });
            return kIdOk;
        }
        pending->answered.wait_for(guard, std::chrono::milliseconds(10));
    }
    return *pending->result;
}

// Runs on a download worker for a record the scheduler set downloading; the scheduler lets go of
// the record when Run returns.
class Download {
public:
    Download(ZhuChuangKouLei& window, RecordIdentity identity) : w(window), identity(std::move(identity)) {}
    // Steps up to the end of this one program; true once it is installed.
    bool Run();
    // Where the record is now, -1 once the table no longer holds it (the scheduler's Find, which
    // takes its lock).
    int32_t Locate()
    {
        index = w.downloads.Find(identity, index);
        return index;
    }
    // The record in table (inside the scheduler's WithTable), found again; null once it is gone.
    template <typename Table>
    auto* Held(Table& table)
    {
        return Locate() < 0 ? nullptr : &table[index];
    }

private:
    bool NoteWhatItNeeds();
    void Prepare();
    bool Transfer(); // fetch, check and save the archive
    bool BeginUnpacking();
    UnpackEnd Unpack();
    void Rebrand();
    // Where the record finds the program's executable: its folder and name as the record shows
    // them, which a branded build's rebranding gives the program.
    CWString InstalledExecutable() const
    {
        return WithoutTrailingSeparator(ProgramDirectoryText()) + u"/" + programFolder + u"/" + shownName + u".exe";
    }
    void HandBack();
    void RemoveStaging()
    {
        if (!staging.empty())
            (void)FsDeleteTree(staging);
    }
    void Fail(CWConstString text);
    // Changes the record under the scheduler's lock (nothing once it is gone), then repaints its row.
    template <typename Change>
    void ChangeRecord(Change change)
    {
        const int32_t at = w.downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) {
            RuanJianXinXi* record = Held(table);
            if (record == nullptr)
                return -1;
            change(*record);
            return index;
        });
        if (at >= 0)
            w.RepaintRecordRow(at);
    }

    ZhuChuangKouLei& w;
    const RecordIdentity identity;
    int32_t index = -1; // where the record was last found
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
    return context->window->OnDownloadProgress(context->download->Locate(), totalBytes, doneBytes);
}

bool Download::NoteWhatItNeeds()
{
    return w.downloads.WithTable([&](const ObjectArray<RuanJianXinXi>& table) {
        const RuanJianXinXi* record = Held(table);
        // Stopped (or gone) before its worker began: nothing to do.
        if (DownloadScheduler::MustEnd(record))
            return false;
        address = record->downloadAddress;
        programFolder = w.GetProgramName(index, true);
        deliveredFolder = w.GetBrandedProgramName(index, true);
        deliveredName = w.GetBrandedProgramName(index, false);
        shownName = w.GetProgramName(index, false);
        homepage = record->homepage;
        tutorial = record->tutorial;
        return true;
    });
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

void Download::Fail(CWConstString text)
{
    // The row stops reading as downloading or unpacking before any box goes up; a download
    // stopped meanwhile (or gone) has ended already and shows no box.
    if (!w.downloads.EndFailed(identity))
        return;
    if (w.downloads.Running() != 1 || w.downloads.IsSilent())
        return;
    (void)AskWithoutHoldingTheMainThread(w, CWString(text), programFolder, kMbOk | kMbIconInformation);
}

bool Download::Transfer()
{
    if (w.downloads.StopRequested(identity))
        return false;
    ChengFengWangYeFangWenLei access;
    ProgressContext context{&w, this};
    access.EnableTransferProgress(true);
    access.transfer.SetProgressFunction(&ProgressThunk, &context);
    CWString charsetName;
    ByteBuffer body = access.FetchWebPage(address, std::nullopt, -1, kDownloadTimeoutMs, u"", u"", u"-1", u"", u"", u"",
                                          charsetName, nullptr, 0);
    // The transfer clears the body unless it ended normally with a 2xx status; a size the
    // server announced must be met, a body sent without one (chunked) is taken as it came.
    const int64_t total = w.downloads.WithTable([&](const ObjectArray<RuanJianXinXi>& table) {
        const RuanJianXinXi* record = Held(table);
        return record != nullptr ? record->total : int64_t{0};
    });
    if (body.empty() || (total > 0 && static_cast<int64_t>(body.size()) != total)) {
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
    if (w.downloads.BeginUnpack(identity))
        return true;
    (void)FsDeleteFile(archivePath);
    return false;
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
    // The exit does not wait for a long unpacking: nothing is in place yet, and the staging
    // folder tells the next start to clear it with its archive.
    extraction.StopRequested.Bind([this](RarJieYaLei&) -> int64_t { return w.downloads.IsClosing() ? 1 : 0; });
    const bool extracted = extraction.OpenArchive(archivePath, u"", RarOpenMode::Extract) && extraction.ExtractAll(staging);
    extraction.CloseArchive();
    if (!extracted && w.downloads.IsClosing())
        return UnpackEnd::Abandoned;
    if (!extracted)
        return extraction.archiveAtFault ? UnpackEnd::ArchiveUnusable : UnpackEnd::NotPlaced;
    const CWString unpackedFolder = staging + u"/" + deliveredFolder;
    if (!FsIsFolder(unpackedFolder))
        return UnpackEnd::ArchiveUnusable; // the archive does not hold the program's folder
    switch (PlaceUnpackedProgram(unpackedFolder, directory + u"/" + deliveredFolder, deliveredName + u".exe")) {
    case PlaceEnd::Placed:
        return UnpackEnd::Unpacked;
    case PlaceEnd::ExecutableMissing:
        return UnpackEnd::ExecutableMissing;
    case PlaceEnd::NotMoved:
        break;
    }
    return UnpackEnd::NotPlaced;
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
    w.RunForWorker(rebrand);
}

void Download::HandBack()
{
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
        if (w.downloads.IsClosing()) {
            std::lock_guard guard(w.refreshSetLock);
            w.refreshSet.erase(identity);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Download::Run()
{
    if (!NoteWhatItNeeds())
        return false;
    Prepare();
    bool installed = false;
    if (Transfer() && BeginUnpacking()) {
        const UnpackEnd unpacked = Unpack();
        if (unpacked == UnpackEnd::Abandoned) {
            // Left as an ended process leaves it: the next start removes the staging folder and
            // the archive, and the ending has no time for a large folder.
        } else if (unpacked == UnpackEnd::Unpacked) {
            if (IsBrandedBuild())
                Rebrand();
            HandBack();
            installed = true;
            (void)FsDeleteFile(archivePath);
            // Last: a staging folder found at a later start means that its archive is left over.
            RemoveStaging();
        } else {
            // An unbranded build keeps the archive for the user to unpack by hand, unless the
            // archive itself is of no use (unreadable, cut short, an entry refused, no
            // executable): then it goes like in a branded build, and the next attempt downloads
            // it anew.
            const bool keepArchive = !IsBrandedBuild() && unpacked == UnpackEnd::NotPlaced;
            if (!keepArchive)
                (void)FsDeleteFile(archivePath);
            RemoveStaging();
            Fail(unpacked == UnpackEnd::ExecutableMissing
                     ? MissingExecutableText(InstalledExecutable(), deliveredName + u".exe")
                     : UnpackFailureText(unpacked == UnpackEnd::ArchiveUnusable, !keepArchive));
        }
    }
    return installed;
}
} // namespace

RecordIdentity ZhuChuangKouLei::IdentityOf(int32_t index) const { return RecordIdentity::Of(programTable[index]); }

int32_t ZhuChuangKouLei::IndexOfRecord(const RecordIdentity& identity, int32_t hint) const { return downloads.Find(identity, hint); }

bool ZhuChuangKouLei::RunDownload(const DownloadScheduler::Request& request)
{
    Download download(*this, request.identity);
    return download.Run();
}

int64_t ZhuChuangKouLei::RunForWorker(const std::function<int64_t()>& call)
{
    if (IsMainThread())
        return call();
    return CallOnMainThread([&] {
        ++workerCallsOnStack;
        const int64_t result = call();
        --workerCallsOnStack;
        // An exit confirmed while this call was open goes on now that the call returned.
        if (workerCallsOnStack == 0 && exitWanted != 0)
            PostControlMessage(kFinishExitMessage, 0, 0);
        return result;
    });
}

void ZhuChuangKouLei::DownloadProgram(int32_t index, bool openAfterwards)
{
    // Every download runs on a worker; one started from the program's name opens it when done.
    if (updateCheckRunning != 0 || tableBuilding != 0 || index < 0 || index >= static_cast<int32_t>(programTable.size()))
        return;
    (void)downloads.Start(IdentityOf(index), openAfterwards);
}

int ZhuChuangKouLei::OnDownloadProgress(int32_t index, int64_t totalBytes, int64_t doneBytes)
{
    enum class Report { Abort, Unchanged, Changed };
    const Report report = downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) {
        const bool held = index >= 0 && index < static_cast<int32_t>(table.size());
        // A stop (or the record gone) is honoured at every report, also while no bytes arrive
        // (libcurl reports at least once a second during a stall).
        if (DownloadScheduler::MustEnd(held ? &table[index] : nullptr))
            return Report::Abort;
        RuanJianXinXi& record = table[index];
        if (doneBytes == 0)
            return Report::Unchanged;
        if (record.total == 0)
            record.total = totalBytes;
        // A second without a byte is a sample too: the row then shows the speed as 0, not the
        // last one measured, and the next bytes are measured from there.
        const std::optional<int64_t> speed = TakeTransferSample(
            record.bytesAtLastSample, record.tickAtLastSample, doneBytes, static_cast<int64_t>(GetTickCount64Ms()));
        if (!speed)
            return Report::Unchanged;
        const int32_t percent =
            totalBytes > 0 ? static_cast<int32_t>(static_cast<double>(doneBytes) / static_cast<double>(totalBytes) * 100) : 0;
        CWString text = TransferProgressText(totalBytes, doneBytes, *speed);
        // A stall goes on reporting the same: the row is painted again only when it changed.
        if (percent == record.percent && text == record.statusText)
            return Report::Unchanged;
        record.percent = percent;
        record.statusText = std::move(text);
        return Report::Changed;
    });
    if (report == Report::Abort)
        return 1;
    if (report == Report::Changed)
        RepaintRecordRow(index);
    return 0;
}
