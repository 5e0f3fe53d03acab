#pragma once
// The fixture of the download tests: a main window whose table comes from the demo catalogue
// server, and what the tests read of its records and downloads.

#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "framework/system/files.h"
#include "tools/demo/demo_catalogue.h"
#include "tools/demo/demo_server_process.h"
#include "tests/support/watchdog.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Downloads : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        {
            // Closed downloads let go of their workers at once: a join that outlives the bound
            // waits for a worker that nothing will release.
            Watchdog watchdog("the join of the download workers", std::chrono::seconds(120));
            window->StopDownloadsForExit();
        }
        ProgramFolderTest::TearDown();
        ClearBrandValues();
    }
    // Starts the demo server and builds the table from its catalogue.
    void Serve(std::vector<std::string> switches)
    {
        ASSERT_TRUE(server.Start(switches));
        window->configAddress = TextFromUtf8(server.Url("/box/box.rar"));
        ASSERT_TRUE(window->LoadNetworkConfig(false));
        window->BuildSoftwareTable(-1, false);
        ASSERT_FALSE(window->programTable.empty());
    }
    // The archive path the server answers for the program at a catalogue position.
    static std::string ArchivePath(int position) { return MakeDemoCatalogue({}).programs.at(position).archivePath; }
    static CWString DemoName(int position) { return MakeDemoCatalogue({}).programs.at(position).name; }
    int32_t IndexOf(CWConstString name, bool x64 = false) const
    {
        for (size_t i = 0; i < window->programTable.size(); ++i)
            if (window->programTable[i].name == name && (window->programTable[i].isX64 == 1) == x64)
                return static_cast<int32_t>(i);
        ADD_FAILURE() << "no record " << Utf8FromText(name);
        return -1;
    }
    int32_t IndexAt(int position) const { return IndexOf(DemoName(position)); }
    DownloadState State(int32_t index)
    {
        std::lock_guard guard(window->downloads.Lock());
        return window->programTable[index].downloadState;
    }
    CWString StatusText(int32_t index)
    {
        std::lock_guard guard(window->downloads.Lock());
        return window->programTable[index].statusText;
    }
    // Downloads that hold a place.
    int32_t Running() { return window->downloads.Running(); }
    bool Busy(int32_t index)
    {
        const DownloadState state = State(index);
        return state == DownloadState::Downloading || state == DownloadState::Unpacking;
    }
    // Waits, dispatching nothing, until the record is being unpacked: its worker then holds it in
    // that state at least until the main thread rebuilds its record.
    bool WaitForUnpackingWithoutDispatch(int32_t index, int timeoutSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (State(index) != DownloadState::Unpacking && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return State(index) == DownloadState::Unpacking;
    }
    // Every worker joined and every record idle (the bound gives a slow, busy machine its time).
    bool WaitForQuiet(int timeoutMs = 120000)
    {
        return WaitUntil([&] { return window->downloads.IsQuiet(); }, timeoutMs);
    }
    bool Installed(int32_t index) const
    {
        const RuanJianXinXi& record = window->programTable[index];
        return FsIsFile(folder.Join(window->GetProgramName(index, true) + u"/" + record.name + u".exe"));
    }
    bool ArchiveLeft(int32_t index) const { return FsExists(folder.Join(window->GetProgramName(index, true) + u".rar")); }

    DemoServerProcess server;
};
