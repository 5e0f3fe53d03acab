#pragma once
// The executable's own folder as the program directory for one test, in place of the throw-away
// one the test main gives each run; the run's folder comes back when the guard goes.

#include "framework/system/process.h"

class OwnExecutableFolder {
public:
    OwnExecutableFolder() : runFolder(SetExecutableFolderForTests(u"")) {}
    ~OwnExecutableFolder() { SetExecutableFolderForTests(runFolder); }
    OwnExecutableFolder(const OwnExecutableFolder&) = delete;
    OwnExecutableFolder& operator=(const OwnExecutableFolder&) = delete;

    // The run's program directory, set again when the guard goes.
    const CWString& RunFolder() const { return runFolder; }

private:
    CWString runFolder;
};
