#pragma once
// Text encodings named by text: byte-order marks, a UTF-8 likeness test, the charset named in an
// HTML page, Windows code-page names, detection of the encoding of bytes, conversion of bytes
// between two named encodings, and decoding of bytes or a file to UTF-16.
//
// Names compare after ASCII upper-casing ("utf-8" is "UTF-8"). "UTF-8", "UTF-16" (little-endian),
// "UTF-16LE", "UTF-16BE" (and every label of these) and the system code page's name ("GBK") are
// converted directly; "UTF8" means "UTF-8" and "ANSI" the caller's default or the system code
// page. Any other name is a label of the web's encodings ("chinese", "l1", "csshiftjis", ...,
// trimmed, ASCII case ignored) or a Windows code-page name ("big5-hkscs", "dos-862", ...),
// converted by the framework. Text labelled GBK or GB2312 is decoded as GB18030, its superset;
// text labelled Big5 as Big5-HKSCS, so that Hong Kong characters survive (written as plain Big5).
// Conversions never stop at a NUL byte. Stateless; any thread.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>

// The code page the system uses for byte texts (the catalogue's code page).
inline constexpr int32_t kSystemCodePage = 936;

// EF BB BF for "UTF-8", FF FE for "UTF-16" and "UTF-16LE", FE FF for "UTF-16BE"; else empty.
ByteBuffer GetEncodingBom(CWConstString encodingName);

// True when the bytes are not all ASCII and well-formed UTF-8 sequences outnumber the bytes that
// fit none.
bool IsLikelyUtf8(const ByteBuffer& bytes);

// The charset the first meta tag of the page names, exactly as written; empty when none does.
CWString FindMetaCharset(CWConstString pageText);

// The charset parameter of a Content-Type value ("text/html; charset=Shift_JIS" gives
// "Shift_JIS"), unquoted; empty when there is none.
CWString CharsetFromContentType(CWConstString contentType);

// The code page's charset name from CodePageTable in ASCII capitals (936 gives "GBK"); empty for
// a number that is not in the table.
CWString CodePageName(int32_t codePage);
// CodePageName of the system code page.
CWString SystemCodePageName();

// The encoding of the bytes, never empty. A byte-order mark wins and its length is stored in
// *bomLength (left unchanged otherwise); then bytes that look like UTF-16 without a mark
// (LooksLikeUtf16: little-endian "UTF-16" first, then "UTF-16BE"); then, for a web page, the
// charset of its meta tag (a UTF-16 label there means "UTF-8", x-user-defined "windows-1252";
// a page declared GBK or GB2312 whose bytes look like UTF-8 is UTF-8); then UTF-8 when the bytes
// look like it; then defaultName; then the system code page's name. Where that last choice is
// GBK, bytes whose UTF-8 reading holds only two-byte characters and that are valid GBK read as
// GBK (ReadsBetterAsGbkThanUtf8): a UTF-8 text of only accented Latin, Greek or Cyrillic letters
// is then misread as GBK, the price of reading GBK "系统" right instead of as "ϵͳ".
CWString DetectTextEncoding(const ByteBuffer& bytes, bool isHtml, int32_t* bomLength = nullptr,
                            CWConstString defaultName = {});

// Converts the bytes in place from sourceName to targetName after dropping the first skipCount
// bytes. "UTF8" is rewritten to "UTF-8" and "ANSI" to ansiName (or the system code page's name
// when that is empty) in the caller's texts. Equal names only drop the skipped bytes. Returns
// false, with the bytes emptied, when a name is empty or unknown.
bool ConvertTextEncoding(ByteBuffer& bytes, CWString& sourceName, CWString& targetName, int32_t skipCount,
                         CWConstString ansiName = {});

// True when one part of list (split at any of the separator characters, parts trimmed of
// characters up to U+0020, empty parts dropped) equals text exactly.
bool ListContainsText(CWConstString text, CWConstString list, CWConstString separators);

// Turns the bytes (or the file's content when filePath is not empty; an unreadable file gives no
// bytes) into UTF-16LE text bytes without byte-order mark. An empty encodingName is detected and
// stored back. *hasMark tells whether a byte-order mark was dropped; *rawBytes receives the file's
// bytes. A default name "系统默认" or "默认" means the system code page.
void DecodeBytesToUtf16(ByteBuffer& bytes, CWConstString filePath, CWString& encodingName, bool* hasMark = nullptr,
                        ByteBuffer* rawBytes = nullptr, CWConstString defaultName = {});
// The file's text, decoded as DecodeBytesToUtf16 does it.
CWString DecodeBytesToText(CWConstString filePath, CWString& encodingName, bool* hasMark = nullptr,
                           CWConstString defaultName = {});
