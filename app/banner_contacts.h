#pragma once
// The maker's contact values that the brand banner shows, links to and rewrites in a branded
// build, and the hosts it reaches. Names under the reserved top-level domain "example" stand in
// for the maker's own hosts.

// The maker's web site: the home page is "http://" + host + "/", the contact redirect page
// "http://" + host + "/go.html?qq", the news page "https://" + host + "/NewsInfo/".
inline constexpr char16_t kMakerWebHost[] = u"www.chengfengsoft.example";
// The web host without its first label.
inline constexpr char16_t kMakerDomainName[] = u"chengfengsoft.example";
// The maker's instant-messenger number (the contact link's text) and e-mail address.
inline constexpr char16_t kMakerContactNumber[] = u"285310794";
inline constexpr char16_t kMakerEmailAddress[] = u"service@chengfengsoft.example";
// The instant-messenger service: the host of its contact pages and its mail domain.
inline constexpr char16_t kMessengerContactHost[] = u"wpa.qq.com";
inline constexpr char16_t kMessengerMailDomain[] = u"qq.com";

// The maker's file storage (plain HTTP), where the banner's news files lie. The environment
// variable CF_FILES_HOST (host[:port]) replaces it, for the demo server and the tests.
inline constexpr char16_t kMakerFilesHost[] = u"files.chengfengsoft.example";
inline constexpr char kFilesHostVariable[] = "CF_FILES_HOST";

// The launcher's own file version, which the banner writes into the main window's title.
inline constexpr char16_t kLauncherVersionText[] = u"2.53.0.0";
