#pragma once
// The maker's hosts and contact values. The update host serves the catalogue (the default
// configuration address), the file-storage host serves the banner's news; both can be replaced
// at start through the environment (CF_UPDATE_HOST, CF_FILES_HOST: host[:port]) so that the demo
// server and the tests can stand in for the maker.

#include "framework/text.h"

inline constexpr char16_t kMakerUpdateHost[] = u"update.chengfeng.example.com";
inline constexpr char16_t kMakerFilesHost[] = u"files.chengfeng.example.com";
// The maker's web address (a host name), shown in the help text and the product page address.
inline constexpr char16_t kMakerWebHost[] = u"www.chengfeng.example.com";
// The maker's contact values, shown by the banner of an unbranded build.
inline constexpr char16_t kMakerContactNumber[] = u"400-000-0000";
inline constexpr char16_t kMakerContactMail[] = u"service@chengfeng.example.com";

// The update host: CF_UPDATE_HOST when it holds a valid host[:port], else kMakerUpdateHost.
CWString UpdateHost();
// The file-storage host: CF_FILES_HOST when it holds a valid host[:port], else kMakerFilesHost.
CWString FilesHost();
// True for "name" or "name:port": letters, digits, "." and "-" in the name, 1 to 65535 as port.
bool IsHostAndPort(CWConstString text);
