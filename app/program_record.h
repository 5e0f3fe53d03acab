#pragma once
// RuanJianXinXi: one row of the main window's program table, one variant (ordinary or 64-bit) of
// one catalogue program. The table build fills the catalogue, installation and settings fields;
// the download code owns the download fields (percent to stop request), which a download worker
// changes for the record it serves. The download fields change only under the download
// scheduler's lock (download_scheduler.h).

#include "framework/ui/bitmap.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <cstdint>

// Where a record stands in the download queue. Stored as a 32-bit integer.
enum class DownloadState : int32_t {
    Idle = 0,
    Queued = 1,
    Downloading = 2,
    // Taken from the queue, about to start. No step enters it any more (a record leaves the queue
    // straight for Downloading); a record found in it is shown queued and stops like a held one.
    TakenFromQueue = 3,
    Unpacking = 4,
    // The user stopped a download that a worker still holds: the row shows idle, but the record
    // takes no new download until that worker has ended (it sets Idle then).
    Stopping = 5,
};

// compareResult values: CompareDottedVersions of the installed and the catalogue version.
enum VersionCompareResult : int32_t {
    kNotInstalled = 0,
    kUpdateAvailable = 1,
    kUpToDate = 2,
    // Installed, but its executable carries no version: upgraded only when the user asks.
    kVersionUnknown = 3,
};

// Program types of the catalogue's 软件类型.
enum ProgramType : int32_t {
    kOrdinaryProgram = 0,
    kFreeProgram = 1,
    kMiniGame = 2,
};

class RuanJianXinXi : public Object<RuanJianXinXi> {
public:
    static constexpr char kClassName[] = "RuanJianXinXi";

    int32_t isX64 = 0;                 // 1 for the 64-bit record of a program
    CWString name;                     // the catalogue section's name (branded in a branded build)
    CWString localVersion;             // installed file version, or "(未下载)"
    CWString latestVersion;            // the catalogue's 最新版本
    CWString homepage;
    CWString tutorial;
    CWString downloadAddress;          // for the 64-bit record the resolved X64下载地址
    int32_t programType = kOrdinaryProgram;
    WeiTuDuiXiangLei icon;             // shared with clones by reference count
    CWString rowLabel;                 // "已是最新版！", "升级 " + version or "下载 " + version
    int32_t compareResult = kNotInstalled;
    int32_t pinned = 0;                // truth value
    int32_t useCount = 0;
    int32_t orderIndex = 0;            // 1-based catalogue position at the last full build
    DownloadState downloadState = DownloadState::Idle;
    int32_t percent = 0;               // 0 to 100
    int64_t bytesAtLastSample = 0;
    int64_t tickAtLastSample = 0;      // monotonic milliseconds
    CWString statusText;               // the row's download status line
    int64_t total = 0;                 // bytes, from the first progress report of a transfer
    int32_t stopRequest = 0;           // 1 when the user asked the running download to stop
    WenBenShuZuLei tags;

    static constexpr auto Fields()
    {
        using R = RuanJianXinXi;
        return std::tuple{CF_FIELD(R, isX64),         CF_FIELD(R, name),
                          CF_FIELD(R, localVersion),  CF_FIELD(R, latestVersion),
                          CF_FIELD(R, homepage),      CF_FIELD(R, tutorial),
                          CF_FIELD(R, downloadAddress), CF_FIELD(R, programType),
                          CF_FIELD(R, icon),          CF_FIELD(R, rowLabel),
                          CF_FIELD(R, compareResult), CF_FIELD(R, pinned),
                          CF_FIELD(R, useCount),      CF_FIELD(R, orderIndex),
                          CF_FIELD(R, downloadState), CF_FIELD(R, percent),
                          CF_FIELD(R, bytesAtLastSample), CF_FIELD(R, tickAtLastSample),
                          CF_FIELD(R, statusText),    CF_FIELD(R, total),
                          CF_FIELD(R, stopRequest),   CF_FIELD(R, tags)};
    }
};
extern template class Object<RuanJianXinXi>;
