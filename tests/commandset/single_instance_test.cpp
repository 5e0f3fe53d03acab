// One instance per executable, with two real processes: the second start ends and the first is
// asked to come forward; a copy of the program in another folder is an instance of its own.
#include "commandset/single_instance.h"
#include "framework/files.h"
#include "framework/process.h"
#include "tests/framework/ui_wait.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {
constexpr char16_t kClass[] = u"cfKestrelTest";

// Run by the second process only: it reports what ActivateRunningInstance said by its exit code.
TEST(SingleInstanceChild, DISABLED_ReportsTheActivationResult)
{
    const int32_t result = ActivateRunningInstance(kClass);
    std::exit(result == 0 ? 10 : 11);
}

int RunChild(const QString& program)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=SingleInstanceChild.DISABLED_ReportsTheActivationResult")});
    child.start();
    if (!child.waitForStarted(10000))
        return -1;
    // The first instance answers through its event loop, so the loop keeps running meanwhile.
    WaitUntil([&] { return child.state() == QProcess::NotRunning; }, 30000);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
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
} // namespace
