#include "app/pending_parts.h"

#include "app/main_window.h"

// ---- Program list painting: filled in by the list painting.
void ZhuChuangKouLei::DrawSoftwareList(const ZhengShuShuZuLei&, bool) {}
// ---- Row hover, tips and clicks: filled in by the row hover and click handling.
void ZhuChuangKouLei::HitTestList(int, int) {}
void ZhuChuangKouLei::ShowRowTip() {}
int ZhuChuangKouLei::OnHoverLeft(WindowControl*) { return 0; }
int ZhuChuangKouLei::OnListClick(WindowControl&, int, int) { return 0; }
int ZhuChuangKouLei::OnListRightClick(WindowControl&, int, int) { return 0; }
// ---- Program actions and table order: filled in by the program actions.
void ZhuChuangKouLei::SortSoftwareTable() {}
void ZhuChuangKouLei::LocateProgram(int32_t, bool) {}
// ---- Search: filled in by the search by pinyin initials.
int ZhuChuangKouLei::FilterSearchList() { return 0; }
int ZhuChuangKouLei::OnSearchBoxKey(WindowControl&, int, int) { return 0; }
int ZhuChuangKouLei::OnResultRowClicked() { return 0; }
// ---- Download-all and update-check buttons, tag panel: filled in by those buttons.
int ZhuChuangKouLei::OnDownloadButton(ChengFengAnNiu1&, int32_t) { return 0; }
void ZhuChuangKouLei::ShowTagPanel() {}
// ---- Downloads: filled in by the downloads (joins every download worker, pumping messages).
void ZhuChuangKouLei::WaitForDownloadWorkers() {}
