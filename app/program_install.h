#pragma once
// Putting an unpacked program into its folder so that a launcher killed at any moment (a crash,
// a power cut) never leaves a program that counts as installed while only part of its files are
// there. What makes a program installed is its executable, so:
// - a new program's folder appears whole, in one rename of the unpacked folder;
// - an upgrade removes the installed executable first, moves the other files over the old ones
//   (the user's own files, which the archive does not hold, stay), and moves the new executable
//   in last. Until that last rename the program shows as not downloaded, and the next download
//   puts it right.
// - an unpacked folder that does not hold the executable under its expected name installs
//   nothing: it is refused before a single file moves, so an installed program stays whole.

#include "framework/core/text.h"

#include <functional>

// How the placing ended. ExecutableMissing: the unpacked folder does not hold the executable,
// and nothing was moved or deleted. NotMoved: a file could not be moved; the program then lacks
// its executable.
enum class PlaceEnd { Placed, ExecutableMissing, NotMoved };

// Moves the unpacked folder's contents into target as described above; executableName is the
// program's executable as the archive holds it, directly in the folder. Both folders lie on one
// file system (the unpacking folder is beside the program folders).
PlaceEnd PlaceUnpackedProgram(const CWString& unpacked, const CWString& target, CWConstString executableName);

// The message of an archive whose program folder lacks executableName (directly in the folder),
// once PlaceUnpackedProgram refused it: nothing was installed, the archive is of no use, and,
// when installedExecutable exists, the installed version stays. installedExecutable is where the
// record finds the program's executable, which in a branded build carries the brand's names.
CWString MissingExecutableText(const CWString& installedExecutable, CWConstString executableName);

// Test seam: called after every rename and deletion that PlaceUnpackedProgram makes, so that a
// test sees each state a kill could leave behind. Empty restores none.
void SetInstallStepObserverForTests(std::function<void()> observer);
