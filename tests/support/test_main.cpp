// Test entry: gives the run folders of its own, builds the QApplication on the main thread
// (offscreen unless told otherwise), records the main thread and runs every test, each after
// the state of the message loop that the one before it left has been checked.
#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
// Set for the test programs that a test of the run starts (a second instance of itself): they
// share the run's runtime and temporary folders, where the first one's lock and socket lie.
constexpr char kRunFolderVariable[] = "CF_TEST_RUN_FOLDER";

// Removes the folder once this process has ended, however it ends, and after its static objects
// have gone (the single-instance lock in the runtime folder is one). A child made now, while the
// process has no other thread, waits for the end of a pipe that only this process holds.
bool RemoveWhenThisProcessEnds(const std::string& folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[1]);
        // A session of its own: a signal to the test program's process group (a time-out that
        // ends the program with everything it started) leaves this child to do its work.
        ::setsid();
        // Whoever reads the test program's output must not wait for this child as well.
        const int null = ::open("/dev/null", O_RDWR);
        for (const int stream : {0, 1, 2})
            ::dup2(null, stream);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ::_exit(0);
    }
    ::close(ends[0]); // the other end stays open for this process's life
    return true;
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

// The run's own folder in the temporary folder, removed with everything in it when the run ends:
//   program/  the program directory (GetExecutableFolder): the rendered-icon cache, the brand file
//             and the self-upgrade's helper and folder start from nothing in every run, so nothing
//             an earlier build left there hides a fault of this one, and nothing reaches the
//             build folder;
//   runtime/  XDG_RUNTIME_DIR, where the single-instance lock lies, and
//   tmp/      TMPDIR, the tests' temporary folders and the instance socket: two runs of one test
//             program at once (in order and shuffled, side by side under ctest -j) never meet.
bool MakeRunFolder()
{
    std::string root = NativePath(FsTemporaryFolder()) + "/cf-run-XXXXXX";
    if (!::mkdtemp(root.data()))
        return false;
    if (!RemoveWhenThisProcessEnds(root) || !MakeFolder(root + "/program"))
        return false;
    SetExecutableFolderForTests(PathFromNative(root + "/program"));
    if (std::getenv(kRunFolderVariable))
        return true;
    if (!MakeFolder(root + "/runtime") || !MakeFolder(root + "/tmp"))
        return false;
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv(kRunFolderVariable, root.c_str(), 1);
    return true;
}

// Whether the application's message loop was told to end while none ran (the main form was
// destroyed outside a loop): Qt keeps that end pending, and every loop started later, a modal
// form's above all, returns at once.
bool LoopEndPending()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() == -1;
}

// Fails the test that leaves a main form set or the loop's end pending, and puts both right, so
// that the tests after it run as they would alone.
class MessageLoopGuard : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (GetApplicationMainForm() != nullptr) {
            ADD_FAILURE() << "the test left a main form set";
            SetApplicationMainForm(nullptr);
        }
        if (LoopEndPending()) {
            ADD_FAILURE() << "the test ended the message loop while none ran (it destroyed the main form outside "
                             "a loop): every later modal loop would return at once";
            // A loop of the application's own takes the pending end away when it returns.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    if (!MakeRunFolder()) {
        std::perror("cannot make the test run's folders");
        return 1;
    }
    RecordMainThreadId();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new MessageLoopGuard);
    return RUN_ALL_TESTS();
}
