#pragma once
// ZhuChuangKouLei: the launcher's one main window. It owns everything the user sees (banner,
// buttons, search box, result list, program list surfaces, scroll bar, tag panel), the parsed
// catalogue and the program table, the list metrics and pictures, and the locks through which
// the main thread and the download workers share the table.
//
// Where its operations live:
//   main_window_controls.cpp   construction, list metrics, child controls
//   main_window_events.cpp     event bindings, small handlers, layout and scrolling
//   main_window_lifecycle.cpp  created, first shown, tray, closing, window messages
//   catalogue_fetch.cpp        LoadNetworkConfig
//   program_table.cpp          BuildSoftwareTable
//   program_caches.cpp         CheckFileTime, GetCachedVersion, GetCachedIcon
//   program_names.cpp          names and paths of records, OEM overrides, forced upgrade
//   list_painting.cpp          DrawSoftwareList and the painting of one row
//   row_input.cpp              hit-testing, cursor and tooltip, clicks, hover leaving
//   program_actions.cpp        opening, pins, use counts, table order, locating a row
//
// Threads: everything runs on the main thread except what the download workers do with the
// records they serve (under the download scheduler's lock, reached through downloads.WithTable)
// and refreshSet (under refreshSetLock). paintLock is innermost. The download states, the queue,
// the workers and the table's order belong to the scheduler (downloads); the functions below
// delegate to it, and every change of programTable that a worker can read goes through WithTable.
// The window lives in stable storage (its handlers hold `this`).

#include "app/download_scheduler.h"
#include "app/brand_banner.h"
#include "app/self_upgrade.h"
#include "app/webview2_check.h"
#include "app/program_record.h"
#include "app/search_index.h"
#include "commandset/configuration.h"
#include "commandset/hover_tracker.h"
#include "components/drawn_button.h"
#include "components/scroll_bar.h"
#include "components/tree_box.h"
#include "framework/core/clock.h"
#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/core/mutex.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_form.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

// Posted by a download worker once its program is unpacked: wParam 0, lParam 0 (the records to
// rebuild wait in refreshSet, by identity).
inline constexpr uint32_t kDownloadFinishedMessage = 2022;
inline constexpr char16_t kMainWindowClass[] = u"cfKestrel";
inline constexpr char16_t kNotDownloadedVersion[] = u"(未下载)";

// A catalogue section's name as a record shows it: in a branded build the first "澄枫" becomes
// the brand name.
CWString BrandedRecordName(const CWString& sectionName);
// True when a program name can be one folder name: not empty, not "." or "..", without path
// separators, ":" or control characters (the name names folders that are written and deleted).
bool IsUsableProgramName(CWConstString name);
// The settings key of a program's entries (use count, pin, cached version and file time): its
// name, with each "=" (which would end the key on reading) as U+001F, which no usable name holds.
CWString ProgramSettingsKey(const CWString& programName);

class ZhuChuangKouLei : public Object<ZhuChuangKouLei, WindowForm> {
public:
    static constexpr char kClassName[] = "ZhuChuangKouLei";

    // ConstructMainWindow: the form part, every member, then InitMainWindow.
    ZhuChuangKouLei();
    ZhuChuangKouLei(const ZhuChuangKouLei& other) = default;
    ZhuChuangKouLei& operator=(const ZhuChuangKouLei& other) = default;
    // DestroyMainWindow: detaches the event receiver, stops and joins the download workers,
    // then the members go.
    ~ZhuChuangKouLei() override;

    // trunc(1280 x DpiScale + 0.5) and trunc(720 x DpiScale + 0.5).
    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // ---- Construction (main_window_controls.cpp)
    void InitMainWindow();
    // The list's sizes for DpiScale; its pictures and the two picture buttons' start rendering.
    void ComputeListMetrics();
    // The pictures ComputeListMetrics started, on the list and the buttons: once, when the window
    // is first shown (before it paints) or the table built. Nothing when they are in place already.
    void TakeListPictures();
    void CreateMainWindowControls();

    // ---- Events and layout (main_window_events.cpp)
    void BindMainWindowEvents();
    int LayoutMainWindow();
    int ScrollSoftwareList(ChengFengGunDongTiao2& sender, int32_t position);
    // Where the list surface's top lies in the window with the scroll bar at position.
    int ListTopAt(int32_t position);
    void RedrawVisibleRows(bool rest);
    void UpdateListBand();
    // The rows [first, end) whose pictures the list surfaces keep (all rows before they exist).
    std::pair<int32_t, int32_t> KeptRows();
    void UpdateScrollRange();
    int32_t LastVisibleRow(bool roundUp);
    int32_t VisibleListHeight();
    int32_t RowPitch() const { return rowGap / 3 + rowHeight; }
    int OnMainWindowKeyDown(int key);
    int OnMainWindowMouseDown();
    int OnBannerClicked(WindowControl& sender);
    int OnBannerCreated(WindowControl& sender);
    int OnDownloadButtonReleased(ChengFengAnNiu1& sender);
    int OnSearchBoxMouseDown(WindowControl& sender);
    int OnSearchBoxMouseUp();
    int OnSearchBoxFocusLost(WindowControl& sender);
    int OnSearchBoxChar(WindowControl& sender, int character);
    int OnLaunchTimer(timer1& sender);
    int OnResultListKey(int key, int modifiers);
    int OnResultListMouseLeft();
    int OnListMouseMove(WindowControl& sender, int x, int y);
    int OnListMouseDown(WindowControl& sender);
    int OnListKeyDown(int key);
    int OnButtonMouseEntered(ChengFengAnNiu1& sender, int x, int y);
    int TrackTagPanelHover(WindowControl& sender, int x, int y);

    // ---- Opening, tray, closing (main_window_lifecycle.cpp)
    int OnMainWindowCreated();
    int OnMainWindowShown();
    int OnTrayIconEvent(int action);
    // The window's close ends the launcher as the tray's exit does; while a worker's box is open
    // further down the stack it is refused for now, and the window goes once that box returned.
    int OnMainWindowClosing();
    int OnMainWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    // The window hidden to the tray (or behind others, or minimised) shown again at the place it
    // had, in front, with the open boxes above it: the tray's left click and a later start of the
    // launcher. Nothing once the launcher is ending.
    void ShowWindowAgain();
    // Asks every running or queued download to stop, refuses new ones and waits for the workers;
    // an unpacking stops at its next entry and puts nothing in place (the next start clears what
    // it left). Main thread.
    void StopDownloadsForExit();
    // The launcher's end, the same by both roads (the tray's confirmed exit, the window's close):
    // the downloads are told to stop, transfers end for good, the input box goes and the workers
    // are joined. True when the window may go now; false when a worker waits for a box it asked
    // for (the rebrand question) further down this stack: the window is hidden, and the join and
    // the window's end follow once that box is answered (kFinishExitMessage).
    bool EndLauncher();
    // The tray's confirmed exit: EndLauncher, then the window goes (at once or once the box that
    // held the end returned).
    void ExitLauncher();

    // ---- Catalogue and table (catalogue_fetch.cpp, program_table.cpp, program_caches.cpp)
    bool LoadNetworkConfig(bool atStart);
    void BuildSoftwareTable(int32_t index, bool refresh);
    bool CheckFileTime(const CWString& exePath);
    CWString GetCachedVersion(const CWString& exePath, bool refresh);
    WeiTuDuiXiangLei GetCachedIcon(const CWString& exePath, bool refresh);

    // ---- Names, overrides, forced upgrade (program_names.cpp)
    CWString GetProgramName(int32_t index, bool withVariant) const;
    CWString GetBrandedProgramName(int32_t index, bool withVariant) const;
    CWString GetProgramExePath(int32_t index) const;
    void LoadOemOverrides();
    void CheckForcedUpgrade();

    // ---- Downloads, buttons, search (downloads.cpp, download_worker.cpp, download_buttons.cpp,
    //      search.cpp, tag_panel.cpp)
    // Starts the download of the record at index on a worker (or queues it), as the row's start
    // does; openAfterwards (from OpenProgram) opens the program once its worker let go of it.
    // Main thread.
    void DownloadProgram(int32_t index, bool openAfterwards);
    // The download start of a row: the record takes a place and a worker (state 2) or is queued
    // (state 1). Refused (false) when the record is not idle, the index names no record or an
    // update check or a table build runs. Main thread.
    bool StartDownload(int32_t index);
    // The transfer's progress function (transfer thread): nonzero aborts the transfer, also when
    // index no longer names a record.
    int OnDownloadProgress(int32_t index, int64_t totalBytes, int64_t doneBytes);
    // The identity of the record at index (a valid one). Main thread, the only one that moves
    // records or writes their names.
    RecordIdentity IdentityOf(int32_t index) const;
    // Where the record of identity is now, or -1 when the table no longer holds it; hint is
    // where it was last (tried first). The scheduler's Find: any thread.
    int32_t IndexOfRecord(const RecordIdentity& identity, int32_t hint = -1) const;
    // Runs call on the main thread for a worker and waits for it (directly on the main thread);
    // the calls under way are counted, so that an exit confirmed inside one waits for its end.
    int64_t RunForWorker(const std::function<int64_t()>& call);
    // Joins every download worker while messages keep flowing; workers waiting for their
    // hand-back give up waiting once this runs. Main thread.
    void WaitForDownloadWorkers();
    // Repaints the row of a record: at once on the main thread, else posted to it.
    void RepaintRecordRow(int32_t index);
    // Messages the download workers post to the main thread (besides kDownloadFinishedMessage):
    // a record's row changed (lParam the index); a worker ended its last download; a download to
    // open when done ended; the exit waits no longer for a worker's box.
    static constexpr uint32_t kRecordRowChangedMessage = 0x8016;
    static constexpr uint32_t kDownloadsEndedMessage = 0x8017;
    static constexpr uint32_t kOpenRequestsEndedMessage = 0x8018;
    static constexpr uint32_t kFinishExitMessage = 0x8019;
    // Handles those; true when the message was one of them.
    bool OnDownloadMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    // Download-all and update-check buttons, tag buttons.
    int OnDownloadButton(ChengFengAnNiu1& sender, int32_t mode);
    // Starts a worker for every idle record that needs one (mode 1: only updates); never stops
    // running downloads. Returns the number of workers started.
    int32_t StartAllDownloads(int32_t mode);
    void StopAllDownloads();
    void RunUpdateCheck();
    // Search by pinyin initials.
    int FilterSearchList();
    // Once the window is shown: the search index of the table's names and the pinyin table are
    // built on a worker; the next search takes the index over once it is ready (main thread).
    void PrepareSearchAhead();
    void TakeSearchIndexAhead();
    // A row the search found, as its record was when it matched.
    struct FoundRow {
        CWString text;
        WeiTuDuiXiangLei icon;
        int32_t record = -1;
    };
    void ShowSearchResults(const std::vector<FoundRow>& found);
    int OnSearchBoxKey(WindowControl& sender, int key, int modifiers);
    int OnResultRowClicked();
    // The record a result row stands for, or -1 when the table changed since the row was made.
    int32_t ResultRowRecord(int32_t row);
    void ShowTagPanel();
    // Places the tag buttons in rows that fit the panel's width; the panel grows a row at a time.
    void LayOutTagButtons();
    // Puts the result list below the banner, and below the tag panel's rows while it is shown.
    void PlaceResultList();
    void OnTagButtonClicked(ChengFengAnNiu1& sender);

    // What the download-all button does on its next click: it is the button's state, which
    // its caption only shows.
    enum class DownloadAllState : int32_t { Idle = 0, Running = 1, Stopping = 2 };
    DownloadAllState downloadAllState = DownloadAllState::Idle;
    // 1 while the update check runs: download starts are refused meanwhile. Main thread.
    int32_t updateCheckRunning = 0;
    // 1 while StartAllDownloads starts its workers (it dispatches messages between them).
    int32_t startingAllDownloads = 0;
    // Calls a worker waits for that are open on the main thread's stack (RunForWorker), and 1
    // once an exit waits for them to end. Main thread.
    int32_t workerCallsOnStack = 0;
    int32_t exitWanted = 0;
    // 1 while a full table build runs (it dispatches messages between records): download
    // starts, update checks, sorts and record rebuilds are refused meanwhile. Main thread.
    int32_t tableBuilding = 0;
    // The download states, queue, workers and limit, and the lock of the table's order.
    DownloadScheduler downloads;

    // ---- List painting, row input, actions
    // (list_painting.cpp, row_input.cpp, program_actions.cpp)
    // Painting runs on the main thread only. DrawSoftwareList from a worker notes the rows and
    // hands one repaint to the main thread; rows noted again before it runs are painted once,
    // with the state they have then.
    void DrawSoftwareList(const ZhengShuShuZuLei& rows, bool direct);
    void PaintQueuedRows();
    void DrawRowLinkZone(int32_t row, int32_t zone, int32_t labelWidth, CWConstString label, bool underline, bool disabled);
    // The name without the maker's (or, branded, the brand's) "·" prefix wherever it occurs.
    static CWString ShortDisplayName(const CWString& name);
    // True when zone of row cannot be clicked now (grey label, no hover box, no action).
    bool IsZoneDisabled(int32_t row, int32_t zone);
    DownloadState DownloadStateOf(int32_t row);
    // What a download worker changes in a record, as one row's painting reads it.
    struct RowDownload {
        DownloadState state = DownloadState::Idle;
        int32_t percent = 0;
        CWString statusText;
    };
    void PaintWorkerRequests();
    void PaintRowsNow(const ZhengShuShuZuLei& rows);
    void PaintRow(int32_t index, int32_t y);
    void DrawHoverBox(int32_t zone, int32_t x, int32_t pictureWidth, int32_t labelWidth);
    void PaintProgressBar(const RowDownload& download);
    void HitTestList(int x, int y);
    // Hit-tests a press or release on the list at its screen point, against the list where it is
    // shown (row_input.cpp).
    void HitTestListAt(PointI screen);
    // The hover worked out again from where the pointer is now: the rows move under a resting
    // pointer when the list scrolls, sorts, is rebuilt or resized.
    void HoverUnderPointer();
    void ShowRowTip();
    int OnListClick(WindowControl& sender, int x, int y);
    int OnListRightClick(WindowControl& sender, int x, int y);
    int OnHoverLeft(WindowControl* component);
    CWString ZoneTip(int32_t row, int32_t zone);
    void StartRowDownload(int32_t row);
    void DeleteProgram(int32_t row);
    void OpenProgramFolder(int32_t row);
    // Stops the queued or running download of the record at index: queued ones go idle at once,
    // one that a worker holds goes to Stopping until that worker ends. False when there was
    // nothing to stop or index names no record.
    bool RequestDownloadStop(int32_t index);
    void OpenProgram(int32_t index, bool afterDownload);
    void TogglePin();
    void CountUse(int32_t index);
    int32_t SortSoftwareTable(bool fullRepaint, int32_t trackedIndex);
    void LocateProgram(int32_t index, bool open);
    // Test seam: when set, receives the downloads the list would start (record index, whether on
    // a worker) in their place.
    static std::function<void(int32_t index, bool onWorker)> downloadStarterForTests;
    // Rows that workers asked to repaint, waiting for the main thread (under paintLock).
    std::set<int32_t> workerPaintRows;
    int32_t workerPaintAll = 0;
    int32_t workerPaintPosted = 0;

    // ---- Child controls
    ChengFengGunDongTiao2 scrollBar;
    ChengFengPinPaiHengFuLei1 banner;
    ChengFengAnNiu1 tagButton;
    ChengFengAnNiu1 downloadAllButton;
    ChengFengAnNiu1 updateCheckButton;
    edit_box searchBox;
    timer1 LaunchTimer;
    ChengFengShuXingKuang1 ResultList;
    painter ListBufferSurface;
    painter ListSurface;

    // ---- State
    int32_t tableReady = 0;
    std::set<int32_t> paintedRows;
    double listScale = 0;
    int32_t is64BitWindows = 0;
    WeiTuDuiXiangLei placeholderIcon;
    WeiTuDuiXiangLei statusPictureUpdate;
    WeiTuDuiXiangLei statusPictureCurrent;
    WeiTuDuiXiangLei tutorialPicture;
    WeiTuDuiXiangLei deletePicture;
    WeiTuDuiXiangLei homepagePicture;
    WeiTuDuiXiangLei folderPicture;
    WeiTuDuiXiangLei pinPicture;
    bool listPicturesPending = false; // ComputeListMetrics's pictures are not in place yet
    // One picture of the list or its buttons: a resource drawn at width x height (pixels, or
    // design pixels scaled), and where its bytes go.
    struct ListPicture {
        int32_t resourceId;
        int32_t width, height;
        bool sizeInPixels;
        std::function<void(const ByteBuffer&)> put;
    };
    std::vector<ListPicture> ListPictures();
    CWString configAddress;
    int32_t downloadThreadLimit = 0;
    int32_t trayIconId = 510;
    DateTimeValue lastCatalogueFetchTime = 0;
    ChengFengPeiZhiLei Catalogue;
    ObjectArray<RuanJianXinXi> programTable;
    WenBenDaoWenBenHaXiBiao oemOverrides;
    WenBenShuZuLei catalogueSections;
    RuanJianXinXi launcherRecord;
    int32_t catalogueFetchTried = 0;
    int32_t hoveredRow = -1;
    int32_t hoveredZone = -1;
    int32_t tipRow = -1;
    int32_t tipZone = -1;
    int32_t nameColumnWidth = 0;
    int32_t versionColumnWidth = 0;
    int32_t statusColumnWidth = 0;
    int32_t linkColumnWidth = 0;
    int32_t rowGap = 10;
    ObjectArray<ByteBuffer> paintRequests;
    int32_t paintBusy = 0;
    HuChiSuoLei paintLock;
    int32_t pressedZone = 0;
    int32_t paintY = 0;
    int32_t paintX = 0;
    int32_t rowTextHeight = 0;
    int32_t paintNameX = 0;
    int32_t paintTextY = 0;
    int32_t iconColumnWidth = 0;
    int32_t rowHeight = 0;
    // Width and height of statusPictureCurrent, statusPictureUpdate, placeholderIcon,
    // deletePicture, tutorialPicture, homepagePicture, folderPicture, pinPicture.
    int32_t statusCurrentWidth = 0, statusCurrentHeight = 0;
    int32_t statusUpdateWidth = 0, statusUpdateHeight = 0;
    int32_t placeholderWidth = 0, placeholderHeight = 0;
    int32_t deleteWidth = 0, deleteHeight = 0;
    int32_t tutorialWidth = 0, tutorialHeight = 0;
    int32_t homepageWidth = 0, homepageHeight = 0;
    int32_t folderWidth = 0, folderHeight = 0;
    int32_t pinWidth = 0, pinHeight = 0;
    ZhengShuShuZuLei zoneLeft;
    ZhengShuShuZuLei zoneRight;
    ChengFengYiRuYiChuShiJianLei listHover;
    int32_t listButtonDown = 0;
    int32_t zoneDisabled = 0;
    // Records whose worker waits for the main thread to rebuild them after their unpacking.
    std::set<RecordIdentity> refreshSet;
    HuChiSuoLei refreshSetLock;
    HuChiSuoLei searchLock;
    // What a keystroke matches against, per record; kept in step with the table by the search.
    SearchIndex searchIndex;
    SearchIndexAhead searchIndexAhead;
    int32_t searchBusy = 0;
    int32_t searchRunAgain = 0;
    CWString tagText;
    int64_t lastSearchBoxClick = 0;
    int32_t locatingRow = -1;
    int32_t pendingLocateRow = -1;
    // Whether the pending locate also opens (or downloads) its program.
    bool pendingLocateOpens = false;
    // The record the pending locate asks for: a sort before it is taken over moves it off
    // pendingLocateRow. Empty when that row named no record.
    std::optional<RecordIdentity> pendingLocateRecord;
    int32_t highlightRow = -1;
    ObjectArray<ChengFengAnNiu1> tagButtons;
    ChengFengYiRuYiChuShiJianLei tagButtonHover;
    ChengFengYiRuYiChuShiJianLei tagPanelHover;
    ZuJianBuJuQi TagPanel;
    int32_t tagPanelHovered = 0;
    int32_t tagButtonHovered = 0;
    // Where the window's client area was when it was hidden to the tray: it comes back there.
    std::optional<PointI> placeBeforeTray;

    static constexpr auto Fields()
    {
        using M = ZhuChuangKouLei;
        return std::tuple{CF_FIELD(M, tableReady),        CF_FIELD(M, listScale),          CF_FIELD(M, is64BitWindows),
                          CF_FIELD(M, configAddress),     CF_FIELD(M, downloadThreadLimit), CF_FIELD(M, trayIconId),
                          CF_FIELD(M, lastCatalogueFetchTime),
                          CF_FIELD(M, catalogueFetchTried), CF_FIELD(M, hoveredRow),        CF_FIELD(M, hoveredZone),
                          CF_FIELD(M, tipRow),            CF_FIELD(M, tipZone),            CF_FIELD(M, nameColumnWidth),
                          CF_FIELD(M, versionColumnWidth), CF_FIELD(M, statusColumnWidth), CF_FIELD(M, linkColumnWidth),
                          CF_FIELD(M, rowGap),            CF_FIELD(M, paintBusy),          CF_FIELD(M, pressedZone),
                          CF_FIELD(M, iconColumnWidth),   CF_FIELD(M, rowHeight),          CF_FIELD(M, listButtonDown),
                          CF_FIELD(M, zoneDisabled),
                          CF_FIELD(M, searchBusy),        CF_FIELD(M, searchRunAgain),     CF_FIELD(M, tagText),
                          CF_FIELD(M, lastSearchBoxClick), CF_FIELD(M, locatingRow),       CF_FIELD(M, pendingLocateRow),
                          CF_FIELD(M, highlightRow),      CF_FIELD(M, tagPanelHovered),    CF_FIELD(M, tagButtonHovered)};
    }

protected:
    void CreateChildren() override { CreateMainWindowControls(); }

private:
    // The splitting of one catalogue text of tags ("a, b,,c" -> a, b, c).
    static WenBenShuZuLei SplitTags(const CWString& text);
    void InstallRecord(int32_t position, bool refresh);
    void BuildWholeTable(bool refresh);
    void RefreshRecord(int32_t index, bool refresh);
    void WriteLocalCatalogue(const CWString& text);
    // Wires the scheduler to this window (construction).
    void BindDownloadScheduler();
    // One download on a worker (the scheduler's run event); true once installed.
    bool RunDownload(const DownloadScheduler::Request& request);
    // kDownloadsEndedMessage: the download-all caption, and the sort put off while downloads ran.
    void OnDownloadsEnded();
    // kOpenRequestsEndedMessage: opens the programs downloaded to be opened.
    void OpenFinishedRequests();
    // Rebuilds every record in refreshSet whose worker waits for it (kDownloadFinishedMessage).
    void RebuildAnnouncedRecords();
    CWString FetchCatalogueText();
    void NoteCatalogueFetchTime();
    void OfferLauncherUpgrade();

    // Whether the executable exists, as CheckFileTime last found it: the cache reads of the same
    // record that follow it ask no second time (cleared after each record).
    bool ExecutableExists(const CWString& exePath) const;
    CWString checkedPath;
    bool checkedPathExists = false;
    // The icon blobs this window read or wrote, decoded, by blob name.
    std::map<CWString, WeiTuDuiXiangLei> decodedIcons;

    EventReceiverRef receiver;
};
extern template class Object<ZhuChuangKouLei, WindowForm>;
