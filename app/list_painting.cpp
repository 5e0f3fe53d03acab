// The program list's painting: paint requests, their queue, and the drawing of one row with its
// zones on ListBufferSurface, whose painted bands are then copied onto ListSurface.
//
// Row layout, left to right (x advances through paintX):
//   zone 0  icon | name | version       (underlined while the row is hovered in any zone)
//   zone 1  status picture | label
//   idle:   zones 2..6, picture and label each ("删除" "教程" "主页" "本地" "置顶")
//   else:   a progress bar with the record's status text to the right edge
// Every painted row writes the same zone edges (zoneLeft, zoneRight): the list has one set.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr char16_t kMakerPrefix[] = u"澄枫·";
constexpr ColorRef kLocateHighlight = 0x00FFFF;
constexpr ColorRef kNameHovered = 0xFF0090;
constexpr ColorRef kNameFreeProgram = 0xFF00FF;
constexpr ColorRef kNameMiniGame = 0x000080;
constexpr ColorRef kNameOrdinary = 0xFF0000;
constexpr ColorRef kLabelDisabled = 0x808080;
constexpr ColorRef kLabelHovered = 0x0000FF;
constexpr ColorRef kLabelNormal = 0x000000;
constexpr ColorRef kPinUnderline = 0x0000FF;
constexpr ColorRef kHoverBoxPen = 0xC0C0C0;
constexpr ColorRef kHoverBoxPressed = 0x80FFFF;
constexpr ColorRef kHoverBoxNormal = 0xFFFFFF;
constexpr ColorRef kProgressFramePen = 0x8FA1EF;
constexpr ColorRef kProgressFrameBrush = 0x8383E9;
constexpr ColorRef kProgressFill = 0x241FAC;
constexpr ColorRef kProgressText = 0xFFFFFF;
constexpr int32_t kIconCentringHeight = 24;

ByteBuffer RequestBytes(const ZhengShuShuZuLei& rows)
{
    return ByteBuffer(rows.data(), rows.size() * sizeof(int32_t));
}

ZhengShuShuZuLei RequestRows(const ByteBuffer& bytes)
{
    ZhengShuShuZuLei rows(bytes.size() / sizeof(int32_t));
    if (!rows.empty())
        std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(int32_t));
    return rows;
}

// A row shows its zones 2 to 6 while no download holds it (a stopped one shows idle at once).
bool ShowsIdle(DownloadState state) { return state == DownloadState::Idle || state == DownloadState::Stopping; }

CWString StatusLabel(DownloadState state, const CWString& rowLabel)
{
    switch (state) {
    case DownloadState::Downloading:
        return u"正在下载..";
    case DownloadState::Unpacking:
        return u"正在解压..";
    case DownloadState::Queued:
    case DownloadState::TakenFromQueue:
        return u"正在排队..";
    default:
        return rowLabel;
    }
}

ColorRef TypeColour(int32_t type)
{
    return type == kFreeProgram ? kNameFreeProgram : type == kMiniGame ? kNameMiniGame : kNameOrdinary;
}

CWString RemoveAll(CWString text, const CWString& part)
{
    if (part.empty())
        return text;
    for (size_t at = text.find(part); at != CWString::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}
} // namespace

CWString ZhuChuangKouLei::ShortDisplayName(const CWString& name)
{
    return RemoveAll(name, IsBrandedBuild() ? BrandName + u"·" : CWString(kMakerPrefix));
}

DownloadState ZhuChuangKouLei::DownloadStateOf(int32_t row)
{
    return downloads.WithTable([row](const ObjectArray<RuanJianXinXi>& table) { return table[row].downloadState; });
}

bool ZhuChuangKouLei::IsZoneDisabled(int32_t row, int32_t zone)
{
    if (row < 0 || row >= static_cast<int32_t>(programTable.size()))
        return true;
    const RuanJianXinXi& record = programTable[row];
    const DownloadState state = DownloadStateOf(row);
    if (zone >= 2 && !ShowsIdle(state))
        return true;
    switch (zone) {
    case 1:
        return record.compareResult == kUpToDate || state == DownloadState::Stopping;
    case 2:
    case 5:
        return !FsIsFolder(GetParentPath(GetProgramExePath(row)));
    case 3:
        return record.tutorial.empty();
    case 4:
        return record.homepage.empty();
    default:
        return false;
    }
}

// ---- Requests

void ZhuChuangKouLei::DrawSoftwareList(const ZhengShuShuZuLei& rows, bool direct)
{
    if (direct) {
        PaintRowsNow(rows);
        return;
    }
    if (!IsMainThread()) {
        // Widgets and their pictures belong to the main thread: a worker notes its rows and hands
        // one repaint over; rows noted meanwhile join it and show their newest state.
        bool post = false;
        {
            std::lock_guard guard(paintLock);
            if (rows.empty())
                workerPaintAll = 1;
            workerPaintRows.insert(rows.begin(), rows.end());
            post = workerPaintPosted == 0;
            workerPaintPosted = 1;
        }
        if (post)
            PostToMainThread([state = receiver.Shared(), this] {
                EventReceiverRef::RunAttached(state, [this] { PaintWorkerRequests(); });
            });
        return;
    }
    {
        std::lock_guard guard(paintLock);
        paintRequests.push_back(RequestBytes(rows));
        if (paintBusy != 0)
            return;
    }
    PaintQueuedRows();
}

void ZhuChuangKouLei::PaintWorkerRequests()
{
    ZhengShuShuZuLei rows;
    {
        std::lock_guard guard(paintLock);
        if (workerPaintAll == 0)
            rows.assign(workerPaintRows.begin(), workerPaintRows.end());
        workerPaintRows.clear();
        workerPaintAll = 0;
        workerPaintPosted = 0;
    }
    DrawSoftwareList(rows, false);
}

void ZhuChuangKouLei::PaintQueuedRows()
{
    // paintLock guards the queue and the busy flag; the drawing itself runs on the main thread
    // outside it, so that reading a record's download state (the download scheduler's lock) never nests inside.
    for (;;) {
        ByteBuffer first;
        {
            std::lock_guard guard(paintLock);
            if (paintBusy != 0 || paintRequests.empty())
                return;
            paintBusy = 1;
            first = paintRequests.front();
            for (size_t i = paintRequests.size() - 1; i >= 1; --i)
                if (paintRequests[i] == first)
                    paintRequests.erase(paintRequests.begin() + static_cast<ptrdiff_t>(i));
        }
        DrawSoftwareList(RequestRows(first), true);
        std::lock_guard guard(paintLock);
        paintRequests.erase(paintRequests.begin());
        paintBusy = 0;
    }
}

// ---- Painting

void ZhuChuangKouLei::PaintRowsNow(const ZhengShuShuZuLei& rows)
{
    painter& canvas = ListBufferSurface;
    const int32_t pitch = RowPitch();
    const int32_t width = canvas.GetSurfaceWidth();
    // The edges are sized when the window is created; a table painted before keeps them valid.
    if (zoneLeft.size() < 7 || zoneRight.size() < 7) {
        zoneLeft.resize(7, 0);
        zoneRight.resize(7, 0);
    }
    if (rows.empty())
        canvas.ClearPainter();
    // Only the painted bands go to ListSurface: the rest of its picture is what the buffer holds
    // already, and copying the whole tall surface would cost far more than the rows. Rows outside
    // the rows the surface keeps are painted when they come into view.
    const auto [firstRow, endRow] = KeptRows();
    ZhengShuShuZuLei painted;
    for (int32_t i = firstRow; i < endRow; ++i) {
        const int32_t y = i * pitch;
        if (!rows.empty()) {
            if (std::find(rows.begin(), rows.end(), i) == rows.end())
                continue;
            if (i == highlightRow)
                canvas.FillRectangle(0, y, width, y + pitch, kLocateHighlight);
            else
                canvas.ClearRectangle(0, y, width, y + pitch);
            painted.push_back(i);
        }
        PaintRow(i, y);
    }
    if (rows.empty()) {
        canvas.CopyPainterImage(ListSurface);
        return;
    }
    for (const int32_t i : painted)
        canvas.CopyPainterRect(ListSurface, 0, i * pitch, 0, i * pitch, width, pitch);
}

void ZhuChuangKouLei::DrawHoverBox(int32_t zone, int32_t x, int32_t pictureWidth, int32_t labelWidth)
{
    painter& canvas = ListBufferSurface;
    canvas.SetPen(painter::kPenSolid, 1, kHoverBoxPen);
    canvas.SetBrushColour(pressedZone == zone ? kHoverBoxPressed : kHoverBoxNormal);
    canvas.DrawRectangle(x - rowGap / 3, paintY, x + rowGap / 2 + 2 * (rowGap / 3) + pictureWidth + labelWidth,
                         paintY + rowHeight);
}

void ZhuChuangKouLei::PaintRow(int32_t i, int32_t y)
{
    painter& canvas = ListBufferSurface;
    const RuanJianXinXi& record = programTable[i];
    // What a download worker changes is read under its lock, once per row.
    const RowDownload download = downloads.WithTable([i](const ObjectArray<RuanJianXinXi>& table) {
        return RowDownload{table[i].downloadState, table[i].percent, table[i].statusText};
    });
    const bool hovered = i == hoveredRow;
    paintY = y;

    // Zone 0: icon, name and version.
    paintX = rowGap;
    zoneLeft[0] = paintX;
    const int32_t centring = std::max(1, static_cast<int32_t>(kIconCentringHeight * listScale));
    const int32_t iconY = y + (rowHeight - centring) / 2;
    if (record.compareResult == kNotInstalled) {
        // Copied opaque: the picture covers its rectangle, its transparent parts showing the
        // surface's own background (a highlighted band keeps a plain box behind the icon).
        canvas.FillRectangle(paintX, iconY, paintX + record.icon.GetWidth(), iconY + record.icon.GetHeight(),
                             canvas.GetBackgroundColour());
    }
    canvas.DrawBitmap(record.icon, paintX, iconY);
    if (rowTextHeight == 0)
        rowTextHeight = canvas.MeasurePainterText(GetProgramName(i, false)).height;
    paintX += iconColumnWidth + rowGap / 2;
    const ColorRef typeColour = TypeColour(record.programType);
    const ColorRef nameColour = hovered && hoveredZone == 0 ? kNameHovered : typeColour;
    paintTextY = y + (rowHeight - rowTextHeight) / 2;
    canvas.SetTextColour(nameColour);
    // A name longer than the catalogue's sample stops at its column, short of the version.
    canvas.DrawPainterText(paintX, paintTextY, ShortDisplayName(GetProgramName(i, true)), nameColumnWidth + 3 * rowGap);
    paintNameX = paintX;
    paintX += nameColumnWidth + 4 * rowGap;
    canvas.DrawPainterText(paintX, paintTextY, record.localVersion);
    if (hovered && hoveredZone != -1) {
        const int32_t lineY = paintTextY + rowTextHeight + 3;
        canvas.SetPen(painter::kPenSolid, 1, hoveredZone == 0 ? kNameHovered : typeColour);
        canvas.DrawLine(paintNameX, lineY, paintX + versionColumnWidth, lineY);
    }
    zoneRight[0] = paintX + versionColumnWidth;
    paintX += versionColumnWidth + 4 * rowGap;

    // Zone 1: status.
    const bool upToDate = record.compareResult == kUpToDate;
    const bool statusDisabled = upToDate || download.state == DownloadState::Stopping;
    const WeiTuDuiXiangLei& status = upToDate ? statusPictureCurrent : statusPictureUpdate;
    const int32_t statusWidth = upToDate ? statusCurrentWidth : statusUpdateWidth;
    const int32_t statusHeight = upToDate ? statusCurrentHeight : statusUpdateHeight;
    zoneLeft[1] = paintX;
    if (hovered && hoveredZone == 1 && !statusDisabled)
        DrawHoverBox(1, paintX, statusWidth, statusColumnWidth);
    canvas.DrawBitmap(status, paintX, y + (rowHeight - statusHeight) / 2);
    paintX += rowGap / 2 + statusWidth;
    canvas.SetTextColour(statusDisabled ? kLabelDisabled : hovered && hoveredZone == 1 ? kLabelHovered : kLabelNormal);
    canvas.DrawPainterText(paintX, paintTextY, StatusLabel(download.state, record.rowLabel));
    zoneRight[1] = paintX + statusColumnWidth;
    paintX += statusColumnWidth + 4 * rowGap;

    if (!ShowsIdle(download.state)) {
        PaintProgressBar(download);
        return;
    }
    const bool noFolder = !FsIsFolder(GetParentPath(GetProgramExePath(i)));
    const struct {
        int32_t zone;
        const char16_t* label;
        bool disabled;
        bool underline;
    } zones[] = {{2, u"删除", noFolder, false},
                 {3, u"教程", record.tutorial.empty(), false},
                 {4, u"主页", record.homepage.empty(), false},
                 {5, u"本地", noFolder, false},
                 {6, u"置顶", false, record.pinned != 0}};
    for (const auto& zone : zones) {
        DrawRowLinkZone(i, zone.zone, linkColumnWidth, zone.label, zone.underline, zone.disabled);
        paintX += linkColumnWidth + 4 * rowGap;
    }
}

void ZhuChuangKouLei::DrawRowLinkZone(int32_t row, int32_t zone, int32_t labelWidth, CWConstString label, bool underline,
                                      bool disabled)
{
    painter& canvas = ListBufferSurface;
    const struct {
        const WeiTuDuiXiangLei* picture;
        int32_t width;
        int32_t height;
    } pictures[] = {{&deletePicture, deleteWidth, deleteHeight},
                    {&tutorialPicture, tutorialWidth, tutorialHeight},
                    {&homepagePicture, homepageWidth, homepageHeight},
                    {&folderPicture, folderWidth, folderHeight},
                    {&pinPicture, pinWidth, pinHeight}};
    if (zone < 2 || zone > 6)
        return;
    const auto& picture = pictures[zone - 2];
    const bool hovered = row == hoveredRow && zone == hoveredZone;
    zoneLeft[zone] = paintX;
    if (hovered && !disabled)
        DrawHoverBox(zone, paintX, picture.width, labelWidth);
    canvas.DrawBitmap(*picture.picture, paintX, paintY + (rowHeight - picture.height) / 2);
    paintX += picture.width + rowGap / 2;
    canvas.SetTextColour(disabled ? kLabelDisabled : hovered ? kLabelHovered : kLabelNormal);
    canvas.DrawPainterText(paintX, paintTextY, label);
    if (underline) {
        const int32_t lineY = paintTextY + rowTextHeight + 1;
        canvas.SetPen(painter::kPenSolid, 1, kPinUnderline);
        canvas.DrawLine(paintX, lineY, paintX + labelWidth, lineY);
    }
    zoneRight[zone] = paintX + labelWidth;
}

void ZhuChuangKouLei::PaintProgressBar(const RowDownload& record)
{
    painter& canvas = ListBufferSurface;
    const int32_t x = paintX;
    const int32_t right = canvas.GetClientWidth() - scrollBar.GetControlWidth() - rowGap;
    canvas.SetPen(painter::kPenSolid, 1, kProgressFramePen);
    canvas.SetBrushColour(kProgressFrameBrush);
    canvas.DrawRectangle(x, paintY, right, paintY + rowHeight);
    const int32_t percent = std::clamp(record.percent, 0, 100);
    const int32_t filled = static_cast<int32_t>(std::trunc(percent * ((right - x - 2) / 100.0)));
    canvas.SetPen(painter::kPenSolid, 1, kProgressFill);
    canvas.SetBrushColour(kProgressFill);
    canvas.DrawRectangle(x + 1, paintY + 1, x + 1 + filled, paintY + rowHeight - 1);
    canvas.SetTextColour(kProgressText);
    canvas.DrawPainterText(x + rowGap, paintTextY, record.statusText);
}
