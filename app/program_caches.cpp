// The installed-program caches: an executable's write time, version text and icon are kept in
// AppSettings (sections 文件时间, 缓存版本 and the blob store's 缓存图标) and read anew only
// when the write time changed, the cache is empty or a refresh is forced.

#include "app/main_window.h"

#include "app/version_compare.h"
#include "app/version_info.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "components/icon_cache.h"
#include "framework/ui/dpi.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/pe_reader.h"

#include <cmath>

namespace {
// The name of the folder holding the executable: the cache key.
CWString CacheKey(const CWString& exePath) { return GetFileNamePart(GetParentPath(exePath)); }

// The picture that stands for a program file without an icon of its own, as the shell gives
// every executable an icon.
constexpr int32_t kDefaultProgramIconResource = 548;

// The program's icon: the first icon group of its file, else (none, or one whose image cannot
// be decoded) the default program icon at side x side pixels. Empty only when not even the
// default picture can be drawn. fileReadable false: the file could not be read at all.
WeiTuDuiXiangLei ProgramIcon(const CWString& exePath, int side, bool& fileReadable)
{
    const WeiTuDuiXiangLei own = WeiTuDuiXiangLei::FromBytes(ReadPeIconFileFromFile(exePath, side, fileReadable));
    if (!own.IsEmpty())
        return own;
    return WeiTuDuiXiangLei::FromBytes(RenderSvgIconBytes(kDefaultProgramIconResource, side, side, true));
}

// An icon drawn on white into a square of side pixels; without an icon the square stays white.
WeiTuDuiXiangLei CaptureIconSquare(const WeiTuDuiXiangLei& icon, int side)
{
    painter canvas;
    canvas.SetSurfaceSize(side, side);
    canvas.FillRectangle(0, 0, side, side, 0xFFFFFF);
    if (!icon.IsEmpty())
        canvas.DrawBitmap(icon, 0, 0, side, side);
    return canvas.CaptureBitmap(0, 0, side, side);
}
} // namespace

bool ZhuChuangKouLei::ExecutableExists(const CWString& exePath) const
{
    return exePath == checkedPath ? checkedPathExists : PathExists(exePath);
}

bool ZhuChuangKouLei::CheckFileTime(const CWString& exePath)
{
    AppSettings.currentSection = u"文件时间";
    const CWString key = ProgramSettingsKey(CacheKey(exePath));
    const double modified = FsModifiedTime(exePath); // -1 when the file is missing
    checkedPath = exePath;
    checkedPathExists = modified >= 0;
    if (!checkedPathExists) {
        SetConfigText(key, u"");
        return false;
    }
    const CWString stamp = DoubleToText(DateFromUnixTime(std::floor(modified)));
    if (AppSettings.GetConfigText(key, u"") == stamp)
        return false;
    SetConfigText(key, stamp);
    return true;
}

CWString ZhuChuangKouLei::GetCachedVersion(const CWString& exePath, bool refresh)
{
    AppSettings.currentSection = u"缓存版本";
    const CWString key = ProgramSettingsKey(CacheKey(exePath));
    if (!ExecutableExists(exePath)) {
        SetConfigText(key, u"");
        return kNotDownloadedVersion;
    }
    CWString version = AppSettings.GetConfigText(key, u"");
    if (version.empty() || refresh) {
        SetTitleHint(u"正在获取版本.." + key, u"");
        version = ReadVersionInfo(exePath).fileVersion;
        AppSettings.currentSection = u"缓存版本";
        SetConfigText(key, version);
        SetTitleHint(u"", u"");
    }
    // The executable is there: the program is installed whether or not it tells its version.
    return version.empty() ? CWString(kUnknownVersion) : version;
}

WeiTuDuiXiangLei ZhuChuangKouLei::GetCachedIcon(const CWString& exePath, bool refresh)
{
    AppSettings.currentSection = u"缓存图标";
    const CWString key = CacheKey(exePath);
    const CWString blobName = u"[" + DoubleToText(listScale) + u"]" + key + u".ico";
    if (!ExecutableExists(exePath)) {
        (void)WriteConfigBlob(blobName, ByteBuffer());
        decodedIcons.erase(blobName);
        return placeholderIcon;
    }
    // The blob this window last read or wrote is still what is on disk (only this cache writes
    // it), so an unchanged program costs no second read and decode of its picture.
    const auto known = decodedIcons.find(blobName);
    if (known != decodedIcons.end() && !refresh)
        return known->second;
    WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(ReadConfigBlob(blobName));
    if (bitmap.IsEmpty() || refresh) {
        SetTitleHint(u"正在获取图标.." + key, u"");
        const int side = static_cast<int>(DpiScale * 32);
        bool fileReadable = false;
        const WeiTuDuiXiangLei icon = ProgramIcon(exePath, side, fileReadable);
        // A program without an icon of its own is no failure (it shows the default picture); only
        // a square left with no picture at all is.
        // The box's loop runs any handler (a sort, a stop, a start, a rebuild): the caller finds its
        // record again afterwards, and a full build refuses what would change the table.
        if (icon.IsEmpty() && refresh)
            ShowMessageBox(nullptr, u"获取图标失败！", u"信息:", kMbIconInformation);
        // The square is kept as captured; its BMP bytes, which read back to the same pixels, go
        // to the cache.
        bitmap = CaptureIconSquare(icon, side);
        const ByteBuffer bmp = bitmap.ToBmpBytes();
        // What a readable file shows changes only with its bytes, and new bytes bring a new write
        // time that forces a fresh read, so its square is kept even when it is the default
        // picture. A file that could not be read is tried again at the next build: its default
        // square must not stand in for the icon it may show once it can be read.
        AppSettings.currentSection = u"缓存图标";
        (void)WriteConfigBlob(blobName, fileReadable ? bmp : ByteBuffer()); // a failed write only costs a new capture
        SetTitleHint(u"", u"");
        if (!fileReadable) {
            decodedIcons.erase(blobName);
            return bitmap;
        }
    }
    if (!bitmap.IsEmpty())
        decodedIcons[blobName] = bitmap;
    return bitmap;
}
