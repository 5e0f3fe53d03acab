/*
 * Makes a uniquely named folder under the temporary folder and deletes its whole tree on
 * destruction.
 */
#include "tests/support/temp_folder.h"

#include "framework/system/files.h"

#include <cstdlib>
#include <stdexcept>

TempFolder::TempFolder()
{
    std::string pattern = NativePath(FsTemporaryFolder()) + "/cf-test-XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern then holds the made folder.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path = PathFromNative(pattern);
}

TempFolder::~TempFolder() { (void)FsDeleteTree(path); }

CWString TempFolder::Join(CWConstString relative) const { return path + u"/" + CWString(relative); }

std::string TempFolder::NativeJoin(std::string_view relative) const { return NativePath(path) + "/" + std::string(relative); }
