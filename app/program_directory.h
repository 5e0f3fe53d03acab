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
