// Random interleavings of what the user can do to downloads: from a seed, a few hundred steps
// drawn from start, stop, stop-all, download-all, name-click download, sort, pin, record rebuild,
// update check and exit, over archives that are served whole, held, cut or missing, with messages
// dispatched between steps. Afterwards: the server was asked for no archive more often than its
// record was started (no second transfer of one record), every record is idle and every worker
// joined, every program started and not stopped is installed byte for byte, and no failure box
// speaks of an archive that was served whole.
//
// CI runs the seeds below; CF_INTERLEAVING_SEED=N runs seed N alone (a failure names its seed).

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
constexpr uint64_t kSeeds[] = {1, 2, 3};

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
    // States of every record, read in one go under the scheduler's lock.
    std::map<RecordIdentity, DownloadState> States()
    {
        std::map<RecordIdentity, DownloadState> states;
        std::lock_guard guard(window->downloads.Lock());
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
            states[IdentityAt(i)] = window->programTable[i].downloadState;
        return states;
    }
    // Notes the records a step turned from idle to busy as started.
    void NoteStarts(const std::map<RecordIdentity, DownloadState>& before)
    {
        for (const auto& [identity, state] : States()) {
            const auto was = before.find(identity);
            if (was != before.end() && was->second == DownloadState::Idle && state != DownloadState::Idle) {
                expected[identity].wanted = true;
                ++expected[identity].starts;
            }
        }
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
        // The workers wait while a step runs and its starts are noted (a start that failed at once
        // would otherwise end unseen); they go on in the dispatch between steps. The exit and the
        // pause let them run within the step.
        std::unique_lock hold(window->downloads.Lock(), std::defer_lock);
        if (action < 10)
            hold.lock();
        const auto before = States();
        switch (action) {
        case 0:
        case 1:
            if (expected[identity].held && heldStarts >= 6)
                break;
            heldStarts += expected[identity].held ? 1 : 0;
            (void)window->DownloadThreadEntry(index);
            break;
        case 2:
        case 3:
            if (window->RequestDownloadStop(index))
                expected[identity].wanted = false;
            break;
        case 4:
            if (window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle) {
                window->OnDownloadButton(window->downloadAllButton, 0);
            } else {
                for (const auto& [record, state] : States())
                    if (state == DownloadState::Queued || state == DownloadState::Downloading)
                        expected[record].wanted = false;
                window->OnDownloadButton(window->downloadAllButton, 0);
            }
            break;
        case 5:
            if (expected[identity].held && heldStarts >= 6)
                break;
            heldStarts += expected[identity].held ? 1 : 0;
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
                {
                    std::lock_guard guard(window->downloads.Lock());
                    for (const auto& [record, state] : States())
                        if (state == DownloadState::Queued || state == DownloadState::Downloading)
                            expected[record].wanted = false;
                }
                boxAnswer = kIdOk;
                window->OnTrayIconEvent(3);
                exited = true;
            }
            break;
        }
        if (!exited)
            NoteStarts(before);
        if (hold.owns_lock())
            hold.unlock();
        ProcessPendingMessages();
    }

    // The held transfers are stopped (they would never end); everything else runs out.
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool othersIdle = true;
            for (int32_t i = 0; i < count; ++i) {
                const RecordIdentity identity = IdentityAt(i);
                if (expected[identity].held) {
                    std::lock_guard guard(window->downloads.Lock());
                    if (window->RequestDownloadStop(i))
                        expected[identity].wanted = false;
                } else if (State(i) != DownloadState::Idle) {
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
        EXPECT_LE(Requests(record.archivePath), record.starts * (record.cut ? 2 : 1)) << "a record was transferred twice for one start";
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
