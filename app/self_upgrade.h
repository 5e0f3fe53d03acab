#pragma once
// The launcher replaces its own executable in three processes:
//   1. the running launcher (StartSelfUpgrade) downloads and unpacks the new version into the
//      upgrade folder beside itself, copies its own executable to the helper copy, starts the
//      helper with  1 <upgrade folder> <target name>  and ends;
//   2. the helper (HandleSelfUpgradeArguments, mode 1) waits a second, merges the upgrade folder
//      into the program directory, deletes the folder and starts the new launcher with
//      2 <helper path>, then ends without a window;
//   3. the new launcher (mode 2) waits a second, deletes the helper copy and starts normally.
// Processes start with an argument vector, never through a shell. Arguments are acted on only in
// the exact forms the launcher writes itself (upgrade folder = program directory + "升级目录\",
// helper = program directory + "升级自身_" + name); anything else starts the launcher normally.
// Main thread.

#include "framework/core/text.h"

#include <vector>

inline constexpr char16_t kUpgradeFolderName[] = u"升级目录";
inline constexpr char16_t kSelfUpgradeHelperPrefix[] = u"升级自身_";
// The launcher's executable name after the maker's or the brand's name.
inline constexpr char16_t kLauncherNameSuffix[] = u"·软件匣舟";
inline constexpr char16_t kUnbrandedLauncherName[] = u"澄枫·软件匣舟";

// Downloads the new launcher (from downloadAddress) through the online-upgrade window and hands
// over to the helper copy. On success it does not return: the process ends with exit code 0 once
// the helper runs. Otherwise it tells the user, opens a page to download by hand (fallbackAddress,
// else homepageAddress, else the maker's home page; the brand's homepage in a branded build) and
// returns false; the launcher keeps running its old version. A download the user stopped is told
// the same way. When the launcher's exit or close ran meanwhile (CancelTransfers), it returns
// false without reporting, opening a page or handing over.
bool StartSelfUpgrade(const CWString& downloadAddress, const CWString& fallbackAddress, CWConstString homepageAddress = {});

// The start-up's first look at the command line. True when this process was the helper (mode 1)
// and must end without a window; false when the start goes on (mode 2 done, or no self-upgrade
// arguments).
bool HandleSelfUpgradeArguments();
// The same for given arguments (the executable's own path excluded).
bool HandleSelfUpgradeArguments(const std::vector<CWString>& arguments);

// The new executable's file name: "澄枫·软件匣舟", or BrandName + "·软件匣舟" in a branded build.
CWString SelfUpgradeTargetName();
// The launcher's directory with "升级目录" and a trailing backslash.
CWString SelfUpgradeFolderPath();
// The helper copy of the running executable: program directory + "升级自身_" + its file name.
CWString SelfUpgradeHelperPath();

