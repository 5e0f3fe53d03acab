#pragma once
// Where the launcher lives: its directory (settings, catalogue, program folders beside it) and
// its executable's file name, and the texts that tell the user about the files put there (the
// program downloads and the launcher's own upgrade share them). Tests point the directory at a
// throw-away folder.

#include "framework/core/text.h"

#include <cstdint>

// The launcher's directory with a trailing "\" (the executable's folder unless a test set one).
CWString ProgramDirectoryText();
// The running executable's file name.
CWString ProgramFileName();
// Replaces the directory (with or without trailing separator); empty restores the real one.
void SetProgramDirectoryForTests(CWConstString directory);

// The folder a program's archive is unpacked into before its files are moved into place: the
// directory + ".unpacking-" + the program's folder name (the archive's name without ".rar").
CWString UnpackingFolder(CWConstString programFolderName);
// Clears what an unpacking cut short by the end of an earlier run left in the directory: each
// folder directly in it named ".unpacking-<name>" (a link of that name is left alone) and the
// archive "<name>.rar" beside it, which that unpacking was reading.
void RemoveUnfinishedUnpacking();

// A path as this system writes it ("/" between its parts), for texts the user reads.
CWString ShownPath(CWConstString path);
// The message of an archive that was downloaded but could not be saved at path.
CWString SaveFailureText(CWConstString path);
// The message of an archive that could not be unpacked: either the archive is at fault (not an
// archive, damaged, cut short, an entry that would leave its folder) or its files could not be
// written (a full disk, a folder that is not writable). Unless the archive was deleted it tells
// the user to unpack it by hand.
CWString UnpackFailureText(bool archiveAtFault, bool archiveDeleted);
// The message of a download that brought no archive: the network failed, or the server answered
// with an error status (4xx: it has no such file; 5xx: it failed itself).
CWString TransferFailureText(int32_t statusCode);
