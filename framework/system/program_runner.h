#pragma once
// Running a program file on this system, and finding and ending the processes of one.
//
// A file runs directly when the kernel can run it: an ELF file, a script starting with "#!", or a
// Windows (PE, "MZ") program for which binfmt_misc has an enabled handler. Any other Windows
// program runs through `wine` when that is on PATH. Either way it gets an argument vector (never
// a shell string) and its own folder as working folder; shortcuts carry the same command line.
//
// A running program is known by the real path of its executable in /proc; one run through wine
// (a process whose executable is a wine loader) by the path of the program in its command line.
// A bare file name never identifies a program.

#include "framework/core/text.h"

#include <cstdint>
#include <vector>

struct ProgramCommand {
    enum class Way { Direct, Wine, None };
    Way way = Way::None;
    CWString program;                 // what is executed: the file itself, or wine
    std::vector<CWString> arguments;  // after the program (through wine: the file)
    CWString workingFolder;           // the file's own folder
    CWString missing;                 // Way::None: what this system lacks to run the file
};

// How path would be run here. A file that is directly runnable but lacks the owner's execute
// permission gets it when started (StartProgramCommand), not here.
ProgramCommand CommandForProgram(CWConstString path);
// Starts the command detached; the process id, or -1 when nothing was started.
int64_t StartProgramCommand(const ProgramCommand& command);
// A desktop shortcut (".lnk" names become ".desktop") that runs the command.
bool CreateCommandShortcut(CWConstString linkPath, const ProgramCommand& command);

// Ids of the running processes of the program at path (this process never among them).
std::vector<int64_t> FindProgramProcesses(CWConstString path);
// Ends them (SIGKILL); the number of processes signalled.
int32_t TerminateProgramProcesses(CWConstString path);

// Test seams: the binfmt_misc folder consulted (empty restores /proc/sys/fs/binfmt_misc).
void SetBinfmtFolderForTests(CWConstString folder);
