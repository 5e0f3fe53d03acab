#pragma once
// The maker's hosts and contact values. The update host serves the catalogue (the default
// configuration address), the file-storage host serves the banner's news; both can be replaced
// at start through the environment (CF_UPDATE_HOST, CF_FILES_HOST: host[:port]) so that the demo
// server and the tests can stand in for the maker.

#include "framework/core/text.h"

// Names under the reserved top-level domain "example" stand in for the maker's own hosts.
inline constexpr char16_t kMakerUpdateHost[] = u"update.chengfengsoft.example";
inline constexpr char16_t kMakerFilesHost[] = u"files.chengfengsoft.example";
inline constexpr char kUpdateHostVariable[] = "CF_UPDATE_HOST";
inline constexpr char kFilesHostVariable[] = "CF_FILES_HOST";
// The maker's name, which a branded build replaces by its brand in names and texts.
inline constexpr char16_t kMakerName[] = u"澄枫";
// The maker's web address (a host name), shown in the help text and the product page address.
// Its pages: the home page "http://" + host + "/", the contact redirect page "/go.html?qq", the
// news page "https://" + host + "/NewsInfo/".
inline constexpr char16_t kMakerWebHost[] = u"www.chengfengsoft.example";
// The web host without its first label.
inline constexpr char16_t kMakerDomainName[] = u"chengfengsoft.example";
// The maker's contact values, shown by the banner of an unbranded build: the instant-messenger
// number (the contact link's text) and the e-mail address.
inline constexpr char16_t kMakerContactNumber[] = u"285310794";
inline constexpr char16_t kMakerEmailAddress[] = u"service@chengfengsoft.example";
// The instant-messenger service: the host of its contact pages and its mail domain.
inline constexpr char16_t kMessengerContactHost[] = u"wpa.qq.com";
inline constexpr char16_t kMessengerMailDomain[] = u"qq.com";

// The launcher's own file version, which the banner writes into the main window's title.
inline constexpr char16_t kLauncherVersionText[] = u"2.53.0.0";

// The update host: CF_UPDATE_HOST when it holds a valid host[:port], else kMakerUpdateHost.
CWString UpdateHost();
// The file-storage host: CF_FILES_HOST when it holds a valid host[:port], else kMakerFilesHost.
CWString FilesHost();
// True for "name" or "name:port": letters, digits, "." and "-" in the name, 1 to 65535 as port.
bool IsHostAndPort(CWConstString text);
