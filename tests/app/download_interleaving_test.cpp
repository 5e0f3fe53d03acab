// Random interleavings of what the user can do to downloads: from a seed, a few hundred steps
// drawn from start, stop, stop-all, download-all, name-click download, sort, pin, record rebuild,
// update check and exit, over archives that are served whole, held, cut or missing, with messages
// dispatched between steps. Afterwards: the server was asked for no archive more often than its
// record was started (no second transfer of one record), every record is idle and every worker
// joined, every program started and not stopped is installed byte for byte, and no failure box
// speaks of an archive that was served whole.
//
// The test takes no lock of its own: its steps run beside the workers as the user's would, so
// that a change of the scheduler's state made without the scheduler's lock meets the workers'
// changes and ThreadSanitizer sees it. It counts the starts from what each start tells (the
// accepted start of a row, the names a name click starts, the number download-all started), not
// from the states it reads after a step: a start that fails at once is idle again by then.
//
// CI runs the seeds below; CF_INTERLEAVING_SEED=N runs seed N alone (a failure names its seed).
// Ten of them: whether a step meets a worker's change is a matter of timing, and about half the
// seeds meet one in a run (measured with a start that took no lock: ten seeds caught it in every
// run, three in about seven runs of eight).

#include "downloads_fixture.h"

#include "framework/system/program_runner.h"
#include "framework/ui/messages.h"

#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {
constexpr int kPrograms = 8;
constexpr int kSteps = 250;
constexpr uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

class DownloadInterleaving : public Downloads {
protected:
    // What the test knows of one record.
    struct Expected {
        std::string archivePath;
        std::vector<DemoFile> files;
        bool held = false;    // the server holds its body: never installed, started rarely
        bool failing = false; // missing or cut: never installed
        bool cut = false;     // a transfer cut short is tried a second time
        bool wanted = false;  // started and not stopped since
        int starts = 0;       // accepted starts, queued ones included
        int maybeStarts = 0;  // starts download-all may have made (it tells how many, not which)
    };

    void RunSeed(uint64_t seed);
    int Requests(const std::string& path) const
    {
        const std::string log = ReadFileToBuffer(logs.Join(u"requests.log")).ToStdString();
        int count = 0;
        for (size_t at = log.find("GET " + path + "\n"); at != std::string::npos; at = log.find("GET " + path + "\n", at + 1))
            ++count;
        return count;
    }
    RecordIdentity IdentityAt(int32_t index) { return window->IdentityOf(index); }
    // The state of every record as the window's rows read it, one by one: a worker may change
    // one meanwhile, but only the main thread (this one) turns an idle record busy.
    std::map<RecordIdentity, DownloadState> States()
    {
        std::map<RecordIdentity, DownloadState> states;
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
            states[IdentityAt(i)] = window->DownloadStateOf(i);
        return states;
    }
    void NoteStart(const RecordIdentity& identity)
    {
        expected[identity].wanted = true;
        ++expected[identity].starts;
    }
    // What a stop of every download stops: every record not idle before it (one that ended
    // meanwhile is no longer expected either, which asks less of it).
    void NoteStopOfAll(const std::map<RecordIdentity, DownloadState>& before)
    {
        for (const auto& [identity, state] : before)
            if (state != DownloadState::Idle)
                expected[identity].wanted = false;
    }
    // Download-all (mode 0) as its button starts it. It chooses the idle records that are not
    // installed or have an update and starts them all (its dispatches start nothing else); a
    // record busy before the step may have gone idle before the choice, which the number started
    // then tells, though not which one.
    void DownloadAll()
    {
        const std::map<RecordIdentity, DownloadState> before = States();
        std::vector<RecordIdentity> idle, busy;
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i) {
            const int32_t result = window->programTable[i].compareResult;
            if (result != kUpdateAvailable && result != kNotInstalled)
                continue;
            (before.at(IdentityAt(i)) == DownloadState::Idle ? idle : busy).push_back(IdentityAt(i));
        }
        const int32_t started = window->StartAllDownloads(0);
        ASSERT_GE(started, static_cast<int32_t>(idle.size())) << "download-all left an idle record out";
        ASSERT_LE(started, static_cast<int32_t>(idle.size() + busy.size()));
        for (const RecordIdentity& identity : idle)
            NoteStart(identity);
        if (started > static_cast<int32_t>(idle.size()))
            for (const RecordIdentity& identity : busy)
                ++expected[identity].maybeStarts;
    }
    bool WholeInstalled(const RecordIdentity& identity) const
    {
        for (const DemoFile& file : expected.at(identity).files) {
            if (file.isFolder)
                continue;
            ByteBuffer bytes;
            if (!FsReadFile(folder.Join(file.path), bytes) || !(bytes == file.bytes))
                return false;
        }
        return true;
    }

    // The start a name click makes, as the window makes it (a download that opens its program when
    // done), taken through the window's seam for it so that its outcome is known.
    struct NameClickStarts {
        explicit NameClickStarts(DownloadInterleaving& test)
        {
            ZhuChuangKouLei::downloadStarterForTests = [&test](int32_t index, bool) {
                const RecordIdentity identity = test.IdentityAt(index);
                if (test.window->downloads.Start(identity, true) != DownloadScheduler::StartResult::Refused)
                    test.NoteStart(identity);
            };
        }
        ~NameClickStarts() { ZhuChuangKouLei::downloadStarterForTests = nullptr; }
        NameClickStarts(const NameClickStarts&) = delete;
        NameClickStarts& operator=(const NameClickStarts&) = delete;
    };

    TempFolder logs;
    std::map<RecordIdentity, Expected> expected;
};

void DownloadInterleaving::RunSeed(uint64_t seed)
{
    std::mt19937_64 random(seed);
    const DemoCatalogue catalogue = MakeDemoCatalogue({});
    // Positions 1 and 2 are held, 3 is missing, 4 is cut; the others are served whole.
    std::vector<std::string> switches = {"--programs", std::to_string(kPrograms), "--threads", "2", "--archive-size", "60000",
                                         "--request-log", logs.NativeJoin("requests.log")};
    for (int position = 0; position < kPrograms; ++position) {
        const DemoProgram& program = catalogue.programs.at(position);
        for (const bool x64 : {false, true}) {
            if (x64 && !program.HasX64())
                continue;
            const std::string& path = x64 ? program.x64ArchivePath : program.archivePath;
            Expected record;
            record.archivePath = path;
            record.held = position == 1 || position == 2;
            record.failing = position == 3 || position == 4;
            record.cut = position == 4;
            if (record.held)
                switches.insert(switches.end(), {"--stall", path});
            else if (position == 3)
                switches.insert(switches.end(), {"--fail", path});
            else if (position == 4)
                switches.insert(switches.end(), {"--cut", path});
            else
                record.files = DemoProgramFiles(catalogue, program, x64);
            expected[{program.name, x64 ? 1 : 0}] = std::move(record);
        }
    }
    // The held programs are installed and up to date, so that download-all leaves them alone: each
    // held transfer keeps a server thread until the end.
    for (const int position : {1, 2}) {
        const DemoProgram& program = catalogue.programs.at(position);
        Install(program.FolderName(false), program.name, program.version);
        if (program.HasX64())
            Install(program.FolderName(true), program.name, program.version);
    }
    AppName = u"澄枫·软件匣舟";
    Serve(switches);
    SetMessageBoxHandlerForTests([&](const MessageBoxRequest& request) {
        boxes.push_back(request.title + u": " + request.text);
        return kIdOk;
    });

    const int32_t count = static_cast<int32_t>(window->programTable.size());
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    int heldStarts = 0;
    bool exited = false;
    for (int step = 0; step < kSteps && !exited; ++step) {
        const int32_t index = static_cast<int32_t>(random() % count);
        const RecordIdentity identity = IdentityAt(index);
        const uint64_t action = random() % 12;
        switch (action) {
        case 0:
        case 1:
            if (expected[identity].held && heldStarts >= 6)
                break;
            heldStarts += expected[identity].held ? 1 : 0;
            if (window->StartDownload(index))
                NoteStart(identity);
            break;
        case 2:
        case 3:
            if (window->RequestDownloadStop(index))
                expected[identity].wanted = false;
            break;
        case 4:
            if (window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle) {
                DownloadAll();
            } else {
                NoteStopOfAll(States());
                window->OnDownloadButton(window->downloadAllButton, 0);
            }
            break;
        case 5:
            if (expected[identity].held && heldStarts >= 6)
                break;
            heldStarts += expected[identity].held ? 1 : 0;
            // The name click's start comes through the seam (NameClickStarts).
            window->OpenProgram(index, false);
            break;
        case 6:
            window->SortSoftwareTable(false, -1);
            break;
        case 7:
            window->hoveredRow = index;
            window->TogglePin();
            window->SortSoftwareTable(false, -1);
            break;
        case 8:
            window->BuildSoftwareTable(index, true);
            break;
        case 9:
            window->OnDownloadButton(window->updateCheckButton, 0);
            break;
        case 10:
            ProcessPendingMessages();
            (void)WaitUntil([] { return false; }, static_cast<int>(random() % 40));
            break;
        default:
            if (random() % 20 == 0) {
                NoteStopOfAll(States());
                boxAnswer = kIdOk;
                window->OnTrayIconEvent(3);
                exited = true;
            }
            break;
        }
        if (HasFatalFailure())
            return;
        ProcessPendingMessages();
    }

    // The held transfers are stopped (they would never end); everything else runs out.
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool othersIdle = true;
            for (int32_t i = 0; i < count; ++i) {
                const RecordIdentity identity = IdentityAt(i);
                if (expected[identity].held) {
                    if (window->RequestDownloadStop(i))
                        expected[identity].wanted = false;
                } else if (window->DownloadStateOf(i) != DownloadState::Idle) {
                    othersIdle = false;
                }
            }
            return othersIdle && window->downloads.IsQuiet();
        },
        60000))
        << "records still busy";
    Settle();
    EXPECT_TRUE(window->downloads.IsQuiet());
    EXPECT_EQ(window->downloads.Running(), 0);
    for (const auto& [identity, record] : expected) {
        SCOPED_TRACE(Utf8FromText(identity.name) + (identity.isX64 != 0 ? " (64-bit)" : ""));
        EXPECT_LE(Requests(record.archivePath), (record.starts + record.maybeStarts) * (record.cut ? 2 : 1))
            << "a record was transferred twice for one start";
        if (record.held || record.failing)
            continue;
        if (record.wanted && !exited) {
            EXPECT_TRUE(WholeInstalled(identity)) << "started, not stopped, yet not installed whole";
        } else if (FsExists(folder.Join(record.files.front().path))) {
            EXPECT_TRUE(WholeInstalled(identity)) << "installed halfway";
        }
    }
    for (const CWString& box : boxes) {
        const bool failure = box.find(u"下载失败") != CWString::npos || box.find(u"解压失败") != CWString::npos;
        if (!failure)
            continue;
        bool aboutFailing = false;
        for (const auto& [identity, record] : expected)
            if (record.failing && box.rfind(identity.name + (identity.isX64 != 0 ? u"64" : u"") + u": ", 0) == 0)
                aboutFailing = true;
        EXPECT_TRUE(aboutFailing) << "a failure box for an archive served whole: " << Utf8FromText(box);
    }
    AppName.clear();
}

TEST_F(DownloadInterleaving, RandomStepsKeepOneTransferPerRecordAndEndIdleAndWhole)
{
    std::vector<uint64_t> seeds(std::begin(kSeeds), std::end(kSeeds));
    if (const char* chosen = std::getenv("CF_INTERLEAVING_SEED"))
        seeds = {std::strtoull(chosen, nullptr, 10)};
    TempFolder noTools; // nothing runs Windows programs here: an opening only counts its use
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    const NameClickStarts nameClickStarts(*this);
    for (const uint64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: CF_INTERLEAVING_SEED=" + std::to_string(seed) + ")");
        RunSeed(seed);
        const bool failed = HasFailure();
        // A fresh program folder, window and server for the next seed.
        window->StopDownloadsForExit();
        server.Stop();
        expected.clear();
        boxes.clear();
        (void)FsDeleteFile(logs.Join(u"requests.log"));
        for (const FolderEntry& entry : FsListFolder(folder.Path()))
            (void)FsDeleteTree(folder.Join(entry.name));
        AppSettings.LoadConfigFile(SettingsPath());
        ASSERT_TRUE(CreateHiddenWindow());
        if (failed)
            break;
    }
    SetBinfmtFolderForTests(u"");
}
} // namespace
