// One instance per executable, with two real processes: the second start ends and the first is
// asked to come forward; a copy of the program in another folder is an instance of its own; a
// holder killed outright leaves nothing that keeps the next start out.
#include "commandset/single_instance.h"
#include "framework/system/instance_lock.h"
#include "framework/system/files.h"
#include "framework/system/process.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr char16_t kClass[] = u"cfKestrelTest";
constexpr char16_t kKilledHolderKey[] = u"cfKestrelKilledHolder";

// Run by the second process only: it reports what ActivateRunningInstance said by its exit code.
TEST(SingleInstanceChild, DISABLED_ReportsTheActivationResult)
{
    const int32_t result = ActivateRunningInstance(kClass);
    std::exit(result == 0 ? 10 : 11);
}

// Run by a child only: it takes the lock, says so by a file named in the environment, and waits
// to be killed.
TEST(SingleInstanceChild, DISABLED_HoldsTheLockUntilKilled)
{
    if (!AcquireInstanceLock(kKilledHolderKey, nullptr))
        std::exit(12);
    QFile marker(qEnvironmentVariable("CF_LOCK_HELD_MARKER"));
    if (!marker.open(QIODevice::WriteOnly))
        std::exit(13);
    marker.close();
    for (;;)
        ::pause();
}

// Started with fork and exec rather than QProcess: QProcess lets the child share this process's
// memory until the exec (vfork), and the child's steps through ThreadSanitizer's hooks then change
// this thread's own record, so that ThreadSanitizer no longer sees the locks this thread takes
// afterwards and reports races on data those locks guard.
pid_t StartChild(const QString& program, const char* test)
{
    const QByteArray path = program.toLocal8Bit();
    std::vector<std::string> arguments = {path.toStdString(), "--gtest_also_run_disabled_tests",
                                          std::string("--gtest_filter=SingleInstanceChild.") + test};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// The child's exit code once it ends by itself; negative when it could not start or did not end.
int RunChild(const QString& program)
{
    const pid_t child = StartChild(program, "DISABLED_ReportsTheActivationResult");
    if (child < 0)
        return -1;
    // The first instance answers through its event loop, so the loop keeps running meanwhile.
    int status = 0;
    pid_t ended = 0;
    WaitUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; }, 120000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -2;
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(SingleInstanceTest, SecondStartEndsAndTheFirstComesForward)
{
    int activations = 0;
    SetInstanceActivationHandler([&] { ++activations; });
    ASSERT_EQ(ActivateRunningInstance(kClass), 1);
    EXPECT_EQ(ActivateRunningInstance(kClass), 1); // this process holds it already
    EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath()), 10);
    EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));
    SetInstanceActivationHandler(nullptr);
}

TEST(SingleInstanceTest, ACopyInAnotherFolderIsItsOwnInstance)
{
    ASSERT_EQ(ActivateRunningInstance(kClass), 1);
    TempFolder folder;
    const QString copy = QString::fromStdString(folder.NativeJoin("copied_tests"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(RunChild(copy), 11);
}
TEST(SingleInstanceTest, AHolderKilledOutrightLeavesTheLockFree)
{
    TempFolder folder;
    const std::string marker = folder.NativeJoin("held");
    ::setenv("CF_LOCK_HELD_MARKER", marker.c_str(), 1);
    const pid_t holder = StartChild(QCoreApplication::applicationFilePath(), "DISABLED_HoldsTheLockUntilKilled");
    ::unsetenv("CF_LOCK_HELD_MARKER");
    ASSERT_GT(holder, 0);
    const bool held = WaitUntil([&] { return QFile::exists(QString::fromStdString(marker)); }, 120000);
    EXPECT_TRUE(held);
    if (held)
        EXPECT_FALSE(AcquireInstanceLock(kKilledHolderKey, nullptr));
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(held);
    EXPECT_TRUE(AcquireInstanceLock(kKilledHolderKey, nullptr));
}
} // namespace
