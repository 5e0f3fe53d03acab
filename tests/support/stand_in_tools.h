#pragma once
// The machine's programs out of a test's reach: PATH pointed at a folder of the test's own, and
// no kernel handler that runs Windows programs. A test that wants a tool writes a stand-in for it
// into that folder.

#include "framework/system/program_runner.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <string>

// PATH for one test, restored after.
class PathGuard {
public:
    explicit PathGuard(const std::string& path) : saved(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() { ::setenv("PATH", saved.c_str(), 1); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    std::string saved;
};

// While it lives, PATH names only BinFolder() (empty unless the test writes stand-ins there) and
// the kernel's binfmt_misc handlers are read from an empty folder: opening a Windows program, a
// browser or a file manager finds nothing of the machine (no wine, no xdg-open).
class StandInTools {
public:
    StandInTools() : path(folder.NativeJoin("bin")) { SetBinfmtFolderForTests(folder.Join(u"binfmt")); }
    ~StandInTools() { SetBinfmtFolderForTests(u""); }
    StandInTools(const StandInTools&) = delete;
    StandInTools& operator=(const StandInTools&) = delete;

    std::string BinFolder() const { return folder.NativeJoin("bin"); }

private:
    TempFolder folder;
    PathGuard path;
};
