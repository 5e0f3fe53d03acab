#pragma once
// A throw-away folder for one test, deleted with everything in it when the fixture goes.

#include "framework/core/text.h"

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a final separator.
    const CWString& Path() const { return path; }
    // Path() + "/" + relative.
    CWString Join(CWConstString relative) const;
    std::string NativeJoin(std::string_view relative) const;

private:
    CWString path;
};

// A program directory: a temporary folder that stands in for the launcher's own folder.
using TempProgramFolder = TempFolder;
