#pragma once
// Where the launcher lives: its directory (settings, catalogue, program folders beside it) and
// its executable's file name. Tests point the directory at a throw-away folder.

#include "framework/text.h"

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
