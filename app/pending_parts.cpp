#include "app/pending_parts.h"

#include "app/main_window.h"

// ---- Input box: filled in by the input box window.
void DestroyInputBoxWindow() {}

// ---- Search: filled in by the search by pinyin initials.
int ZhuChuangKouLei::FilterSearchList() { return 0; }
int ZhuChuangKouLei::OnSearchBoxKey(WindowControl&, int, int) { return 0; }
int ZhuChuangKouLei::OnResultRowClicked() { return 0; }
// ---- Download-all and update-check buttons, tag panel: filled in by those buttons.
int ZhuChuangKouLei::OnDownloadButton(ChengFengAnNiu1&, int32_t) { return 0; }
void ZhuChuangKouLei::ShowTagPanel() {}
// ---- Downloads: filled in by the downloads (joins every download worker, pumping messages).
void ZhuChuangKouLei::WaitForDownloadWorkers() {}
// Downloads: filled in by the downloads (fetches, unpacks and rebuilds one record).
void ZhuChuangKouLei::DownloadProgram(int32_t, bool, bool) {}
// Downloads: filled in by the downloads (a worker thread on DownloadThreadEntry; none started here).
bool ZhuChuangKouLei::StartDownloadThread(int32_t) { return false; }
