#pragma once
// The brand of a rebranded (OEM) build: the brand values read once at start from the enciphered
// brand file "chengfeng.rc" beside the launcher, the writer of that file, and the rebranding of a
// freshly unpacked program. A build is branded exactly when BrandName is non-empty.
//
// File format: the whole file is RC4-enciphered under BrandFileKey(). Deciphered it holds a
// 40-byte check value followed by the body: seven fields separated by "[#澄枫#]" in the system
// code page (brand name, contact number, homepage, web address, tutorial address, logo picture,
// hover picture). The check value is the SHA-1 (40 hexadecimal digits) of the MD5 of the
// executable the file belongs to followed by the body, so ReadBrandFileBody refuses a file copied
// to another executable, truncated or altered; the loader can be told to let such a file pass.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <functional>
#include <optional>
#include <vector>

extern CWString BrandName;
extern CWString BrandContactNumber;
extern CWString BrandHomepage;
extern CWString BrandWebAddress;
extern CWString BrandTutorialAddress;
extern ByteBuffer BrandLogo;
extern ByteBuffer BrandLogoHover;

inline constexpr char16_t kBrandFileName[] = u"chengfeng.rc";
inline constexpr char16_t kBrandFieldSeparator[] = u"[#澄枫#]";
inline constexpr size_t kBrandCheckValueLength = 40;
inline constexpr size_t kBrandFieldCount = 7;
// The cipher key of the brand files: the environment variable CF_BRAND_FILE_KEY when set, else
// the default below. It only hides the file's content from casual readers; the check value
// guards its integrity. Reader and writer must use the same key.
inline constexpr char16_t kDefaultBrandFileKey[] = u"ChengFeng#OEM#BrandFile#Key#2019";
CWString BrandFileKey();

bool IsBrandedBuild();
// Empties the seven brand values.
void ClearBrandValues();

// A name that stays inside its folder: non-empty, not "." or "..", without "\", "/" or ":".
bool IsSingleName(CWConstString name);

// A catalogue name as a branded build shows it: its first "澄枫" turned into the brand name, the
// rest (a program's own name may hold "澄枫" too) kept; unchanged when the build is not branded.
// The record's name and its folder after a download are both this, so the two always agree.
CWString BrandedName(CWConstString name);
// The reverse (unchanged when not branded). The brand may stand before the first "澄枫" of a
// name, or hold part of it (brand "B": "B澄枫·x" and "澄枫B·x" both give "BB·x"): of the names
// whose BrandedName is name, the first that exists (when exists is given) is taken, else the one
// whose "澄枫" stands first.
CWString UnbrandedName(CWConstString name, const std::function<bool(const CWString&)>& exists = {});

// The check value of body for the executable: 40 bytes, empty when the executable is unreadable.
ByteBuffer DeriveBrandCheckValue(CWConstString executablePath, const ByteBuffer& body);
// The deciphered body of the brand file at filePath when its check value matches executablePath;
// nothing when the file is missing, too short or does not match.
std::optional<ByteBuffer> ReadBrandFileBody(CWConstString executablePath, CWConstString filePath);
// The body split at every separator, cut or padded to exactly seven fields.
std::vector<ByteBuffer> SplitBrandFields(const ByteBuffer& body);

// Reads the brand file at brandFilePath (tied to executablePath) into the brand values and puts
// BrandName in place of every "澄枫" in applicationName. A missing file, one without body or one
// whose brand name is not a single name leaves the build unbranded. A file whose check value does
// not match is read all the same with letMismatchPass, as the start does (the launcher after its
// own upgrade is another executable than the one its brand file was written for), and the result
// is true; without it nothing is read, the build stays unbranded and the result is false (the
// caller decides whether to go on).
bool LoadOemBrandingFileFrom(CWConstString executablePath, CWConstString brandFilePath, bool letMismatchPass,
                             CWString& applicationName);
// The same for the running launcher and the brand file beside it.
bool LoadOemBrandingFile(bool letMismatchPass, CWString& applicationName);

// Writes check value + content, enciphered, as the whole file at filePath. False when the
// executable is missing, filePath is empty or the write failed.
bool WriteOemBrandingFile(CWConstString executablePath, CWConstString filePath, const ByteBuffer& content);

// The body of the brand file written into a rebranded program's folder: brand name, contact
// number, the host of the brand's homepage, the program's homepage and tutorial, logo, hover.
ByteBuffer BuildProgramBrandContent(CWConstString homepage, CWConstString tutorial);

// After a download in a branded build: renames folder\deliveredName.exe (and .ini) to shownName,
// writes the program's brand file, then renames the folder to its BrandedName. Tells the
// user with a message box when the executable could not be rebranded. Names that would reach
// another folder are refused.
void RebrandProgram(CWConstString folder, CWConstString deliveredName, CWConstString shownName,
                    CWConstString homepage, CWConstString tutorial);
