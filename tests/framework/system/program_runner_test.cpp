// Running program files: which way each kind of file is started (directly, through wine, not at
// all), the argument vector and working folder a started program gets, and finding running
// programs by the real path of their executable, never by file name.

#include "framework/system/files.h"
#include "framework/system/program_runner.h"
#include "tests/support/pe_writer.h"
#include "tests/support/stand_in_tools.h"
#include "tests/support/temp_folder.h"

#include "tests/framework/ui/ui_wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Writes the file atomically, then sets mode 0755 so it can be run directly. The native form of
// the same path is needed for chmod.
void WriteExecutable(const TempFolder& folder, const char* name, const std::string& text)
{
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(TextFromUtf8(name)), text.data(), text.size()));
    ::chmod(folder.NativeJoin(name).c_str(), 0755);
}

// A child process running program with arguments; killed and reaped at the end of the test.
class Child {
public:
    // The program path is put in front as argv[0], so the child process shows its full path as its
    // first argument. The arguments are taken by value so the child can hand out pointers into its
    // own copy.
    Child(const std::string& program, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), program);
        // In the child, pid is 0. Standard output goes to /dev/null so the program's output stays
        // out of the test log. If execv returns, _exit(127) leaves at once, without the parent's
        // atexit handlers.
        pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            // execv needs the vector to end with a null pointer.
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // Kills and reaps on every exit from the test, early assertion returns included, so no process
    // or zombie outlives it.
    ~Child()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // With WNOHANG, waitpid returns 0 only while the child still runs. Once the child has exited,
    // the first call reaps it and returns its pid, and later calls fail. Both of those count as
    // not alive.
    bool Alive() const
    {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }
    // Stays -1 only if fork was never reached. In the parent it holds the child's pid.
    pid_t pid = -1;
};

// FindProgramProcesses reports pids as int64_t, so each pid_t is widened for the comparison.
bool Contains(const std::vector<int64_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }
} // namespace

TEST(ProgramRunner, EachKindOfFileHasItsWay)
{
    TempFolder folder;
    TempFolder binfmt;
    // Points the binfmt_misc lookup at an empty temporary folder. Its status file and an entry are
    // written further down, once wine is on PATH.
    SetBinfmtFolderForTests(binfmt.Path()); // no handler for Windows programs
    // A subfolder and non-ASCII names check that the working folder is the file's own folder, not
    // the temporary root.
    const CWString pe = folder.Join(u"程序/工具.exe");
    ASSERT_TRUE(WritePeImageFile(pe, PeImageSpec{}));
    WriteExecutable(folder, "script.sh", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"notes.txt"), "plain", 5));

    {
        // Within this block PATH holds only a folder that does not exist, so no wine can be found.
        PathGuard path("/nonexistent");
        const ProgramCommand none = CommandForProgram(pe);
        EXPECT_EQ(none.way, ProgramCommand::Way::None);
        EXPECT_NE(none.missing.find(u"wine"), CWString::npos); // names what is missing
        EXPECT_NE(none.missing.find(u"binfmt_misc"), CWString::npos);
        // A plain text file and a path that does not exist get no way at all, whatever PATH holds.
        EXPECT_EQ(CommandForProgram(folder.Join(u"notes.txt")).way, ProgramCommand::Way::None);
        EXPECT_EQ(CommandForProgram(folder.Join(u"missing.exe")).way, ProgramCommand::Way::None);
        // A script with a #! line runs directly, with the folder holding it as its working folder.
        const ProgramCommand script = CommandForProgram(folder.Join(u"script.sh"));
        EXPECT_EQ(script.way, ProgramCommand::Way::Direct);
        EXPECT_EQ(script.workingFolder, folder.Path());
        EXPECT_EQ(CommandForProgram(u"/bin/sh").way, ProgramCommand::Way::Direct);
    }

    TempFolder bin;
    WriteExecutable(bin, "wine", "#!/bin/sh\nexit 0\n");
    {
        PathGuard path(NativePath(bin.Path()) + ":/usr/bin:/bin");
        const ProgramCommand wine = CommandForProgram(pe);
        EXPECT_EQ(wine.way, ProgramCommand::Way::Wine);
        // Wine found on PATH becomes the program, with the PE path as its only argument and the
        // PE's folder 程序 as the working folder.
        EXPECT_EQ(wine.program, bin.Join(u"wine"));
        EXPECT_EQ(wine.arguments, std::vector<CWString>{pe});
        EXPECT_EQ(wine.workingFolder, folder.Join(u"程序"));

        // An enabled binfmt_misc handler for "MZ" makes the kernel run it; a disabled one does not.
        ASSERT_TRUE(FsWriteFileAtomic(binfmt.Join(u"status"), "enabled\n", 8));
        const std::string entry = "disabled\ninterpreter /usr/bin/wine\nflags: \noffset 0\nmagic 4d5a\n";
        ASSERT_TRUE(FsWriteFileAtomic(binfmt.Join(u"DOSWin"), entry.data(), entry.size()));
        // An enabled status file alone is not enough: with the entry disabled, wine from PATH is
        // still chosen.
        EXPECT_EQ(CommandForProgram(pe).way, ProgramCommand::Way::Wine);
        // "disabled" has 8 characters, so substr(8) starts at the newline. The result is the same
        // entry with "enabled" on its first line.
        const std::string enabled = "enabled" + entry.substr(8);
        ASSERT_TRUE(FsWriteFileAtomic(binfmt.Join(u"DOSWin"), enabled.data(), enabled.size()));
        // Once the kernel would run the file itself, the PE is the program and gets no arguments.
        const ProgramCommand direct = CommandForProgram(pe);
        EXPECT_EQ(direct.way, ProgramCommand::Way::Direct);
        EXPECT_EQ(direct.program, pe);
        EXPECT_TRUE(direct.arguments.empty());
    }
    SetBinfmtFolderForTests(u"");
}

TEST(ProgramRunner, AStartedProgramGetsItsArgumentVectorAndFolder)
{
    TempFolder folder;
    // The record path goes into the shell script in its native form.
    const std::string record = folder.NativeJoin("record.txt");
    // Stands in for wine: writes its arguments and working folder, one per line.
    WriteExecutable(folder, "bin/wine",
                    "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" + record + ".tmp'\nmv '"
                        + record + ".tmp' '" + record + "'\n");
    // Spaces, a dollar sign and a single quote in the path must reach wine as one unchanged
    // argument.
    const CWString pe = folder.Join(u"带 空格 的$程序/x'y.exe");
    ASSERT_TRUE(WritePeImageFile(pe, PeImageSpec{}));
    TempFolder binfmt;
    SetBinfmtFolderForTests(binfmt.Path());
    PathGuard path(folder.NativeJoin("bin") + ":/usr/bin:/bin");

    const ProgramCommand command = CommandForProgram(pe);
    ASSERT_EQ(command.way, ProgramCommand::Way::Wine);
    // A result above zero counts as started.
    ASSERT_GT(StartProgramCommand(command), 0);
    // The script writes record.tmp and then renames it, so once record exists it already holds
    // every line.
    ASSERT_TRUE(WaitUntil([&] { return FsExists(TextFromUtf8(record)); }));
    ByteBuffer written;
    ASSERT_TRUE(FsReadFile(TextFromUtf8(record), written));
    // Exactly one argument line, the PE's native path, then the line from pwd showing the PE's
    // folder.
    EXPECT_EQ(written.ToStdString(), NativePath(pe) + "\n" + folder.NativeJoin("带 空格 的$程序") + "\n");

    // A shortcut carries the same command line and folder.
    ASSERT_TRUE(CreateCommandShortcut(folder.Join(u"desk/工具.lnk"), command));
    ByteBuffer entry;
    // A shortcut named with .lnk is written as a .desktop file of the same name in the same
    // folder.
    ASSERT_TRUE(FsReadFile(folder.Join(u"desk/工具.desktop"), entry));
    const std::string text = entry.ToStdString();
    EXPECT_NE(text.find("Exec=" + folder.NativeJoin("bin/wine") + " \""), std::string::npos) << text;
    // The PE path is closed by a double quote at the end of its line, and the single quote inside
    // it stays as written.
    EXPECT_NE(text.find("程序/x'y.exe\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + folder.NativeJoin("带 空格 的$程序") + "\n"), std::string::npos) << text;
    SetBinfmtFolderForTests(u"");
}

TEST(ProgramRunner, RunningProgramsAreFoundByTheirOwnPathNeverByName)
{
    // Two copies of one executable under the same file name in two folders, and a wine loader
    // whose command line names the first one.
    TempFolder mine;
    TempFolder other;
    TempFolder loader;
    // tail -f never ends on its own, so each child keeps running until it is killed.
    const char* tail = FsExists(u"/usr/bin/tail") ? "/usr/bin/tail" : "/bin/tail";
    const CWString program = mine.Join(u"工具.exe");
    const CWString sameName = other.Join(u"工具.exe");
    // Two identical copies under one file name in two folders, so only the path can tell their
    // processes apart.
    ASSERT_TRUE(FsCopyFile(TextFromUtf8(tail), program, true));
    ASSERT_TRUE(FsCopyFile(TextFromUtf8(tail), sameName, true));
    ASSERT_TRUE(FsCopyFile(TextFromUtf8(tail), loader.Join(u"wine64-preloader"), true));
    for (const CWString& file : {program, sameName, loader.Join(u"wine64-preloader")})
        ::chmod(NativePath(file).c_str(), 0755);

    // direct runs program and unrelated runs the copy of the same name. The two loaders differ
    // only in which copy their command line names.
    Child direct(NativePath(program), {"-f", "/dev/null"});
    Child unrelated(NativePath(sameName), {"-f", "/dev/null"});
    Child throughWine(loader.NativeJoin("wine64-preloader"), {"-f", NativePath(program)});
    Child loaderOfOther(loader.NativeJoin("wine64-preloader"), {"-f", NativePath(sameName)});
    // The children need time to exec; until then they still show the test binary, so the test
    // waits until both matches appear.
    ASSERT_TRUE(WaitUntil([&] { return FindProgramProcesses(program).size() == 2; }));

    const std::vector<int64_t> found = FindProgramProcesses(program);
    EXPECT_TRUE(Contains(found, direct.pid));
    EXPECT_TRUE(Contains(found, throughWine.pid));
    EXPECT_FALSE(Contains(found, unrelated.pid));
    EXPECT_FALSE(Contains(found, loaderOfOther.pid));

    // Only the two processes found for program are ended. The other two must survive.
    EXPECT_EQ(TerminateProgramProcesses(program), 2);
    EXPECT_TRUE(WaitUntil([&] { return !direct.Alive() && !throughWine.Alive(); }));
    EXPECT_TRUE(unrelated.Alive());
    EXPECT_TRUE(loaderOfOther.Alive());
    // A path that no process runs gives an empty list.
    EXPECT_TRUE(FindProgramProcesses(mine.Join(u"未运行.exe")).empty());
}
