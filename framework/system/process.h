#pragma once
// The running program, other processes and threads.

#include "framework/core/text.h"

#include <cstdint>
#include <thread>
#include <vector>

// Full path of the running executable (from /proc/self/exe).
CWString GetExecutablePath();
// Its folder, without a final separator: the program directory, where the program keeps what lies
// beside it. A test run puts a throw-away folder in its place.
CWString GetExecutableFolder();
// Makes GetExecutableFolder answer folder (without a final separator); empty gives the
// executable's own folder back. Returns the folder set before (empty when none was). Main thread,
// while no other thread asks for the folder.
CWString SetExecutableFolderForTests(CWConstString folder);

// The arguments the program was started with (UTF-8), its own path excluded.
std::vector<CWString> GetProgramArguments();
// Ends the process at once with the exit code: buffered output is flushed, nothing else runs.
[[noreturn]] void EndProcessNow(int exitCode);

// Starts a program with an argument vector (never through a shell), detached from this process
// so it outlives the launcher and leaves no zombie. Returns the new process id, or -1 when the
// program could not be started.
int64_t StartProcess(CWConstString program, const std::vector<CWString>& arguments, CWConstString workingFolder = {});

// The thread that runs the application's start-up; recorded once by the start-up code.
extern std::thread::id MainThreadId;
void RecordMainThreadId();
bool IsMainThread();

// True when the machine runs a 64-bit system (the processor architecture the kernel reports).
bool IsNative64BitSystem();
