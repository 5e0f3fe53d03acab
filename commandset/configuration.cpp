#include "commandset/configuration.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"

ChengFengMFCZuJianPeiZhiLei AppSettings;

namespace {
constexpr char16_t kTrue[] = u"真";
constexpr char16_t kFalse[] = u"假";

// A name part that could lead the blob's file out of the "ini" folder (or cut it short).
bool HoldsPathCharacters(const CWString& part) { return part.find_first_of(CWString(u"\\/\0", 3)) != CWString::npos; }

struct BlobLocation {
    CWString name; // the key of the blob hashes
    CWString file;
};

std::optional<BlobLocation> LocateBlob(const CWString& key)
{
    const CWString& settingsPath = AppSettings.path;
    const CWString folder = GetParentPath(settingsPath);
    // Without a settings folder the blob folder would be "\ini\" at the root of the file system.
    if (folder.empty())
        return std::nullopt;
    if (HoldsPathCharacters(AppSettings.currentSection) || HoldsPathCharacters(key))
        return std::nullopt;
    CWString prefix = GetBaseName(settingsPath);
    if (prefix == u"软件配置")
        prefix.clear();
    CWString name = prefix + u"[" + AppSettings.currentSection + u"]" + key;
    CWString file = folder + u"\\ini\\" + name;
    return BlobLocation{std::move(name), std::move(file)};
}
} // namespace

CWString ChengFengPeiZhiLei::GetConfigText(const CWString& key, const CWString& defaultValue) const
{
    CWString value;
    ReadConfigValueInto(value, currentSection, key, defaultValue);
    return ReplaceSubstring(value, MakeLineBreakMarker(), u"\r\n");
}

int32_t ChengFengPeiZhiLei::GetConfigInt(const CWString& key, int32_t defaultValue) const
{
    return ReadLeadingInteger(GetConfigValue(currentSection, key, TextFromInteger(defaultValue)));
}

bool SetConfigText(const CWString& key, const CWString& value)
{
    // The set keeps every line break of the value as the marker.
    return AppSettings.SetConfigValue(AppSettings.currentSection, key, value) == 0;
}

bool GetConfigBool(const CWString& key, bool defaultValue)
{
    return AppSettings.GetConfigValue(AppSettings.currentSection, key, defaultValue ? kTrue : kFalse) == kTrue;
}

bool SetConfigBool(const CWString& key, bool value)
{
    return AppSettings.SetConfigValue(AppSettings.currentSection, key, value ? kTrue : kFalse) == 0;
}

ByteBuffer ReadConfigBlob(const CWString& key, const std::optional<ByteBuffer>& defaultData)
{
    const std::optional<BlobLocation> blob = LocateBlob(key);
    if (!blob)
        return defaultData.value_or(ByteBuffer());
    const bool exists = PathExists(blob->file);
    ByteBuffer content = exists ? ReadFileToBuffer(blob->file) : ByteBuffer();
    if (content.empty() && defaultData && !exists) {
        AppSettings.blobHashes[blob->name] = HashBuffer(*defaultData);
        return *defaultData;
    }
    AppSettings.blobHashes[blob->name] = HashBuffer(content);
    return content;
}

bool WriteConfigBlob(const CWString& key, const ByteBuffer& data)
{
    const std::optional<BlobLocation> blob = LocateBlob(key);
    if (!blob)
        return false;
    const int32_t hash = HashBuffer(data);
    if (AppSettings.blobHashes[blob->name] == hash)
        return true;
    if (!WriteWholeFile(blob->file, data))
        return false;
    // Remembered only now, so that a failed write is tried again next time.
    AppSettings.blobHashes[blob->name] = hash;
    return true;
}

template class Object<ChengFengPeiZhiLei, ChengFengNeiCunPeiZhiJiLei>;
template class Object<ChengFengMFCZuJianPeiZhiLei, ChengFengPeiZhiLei>;
