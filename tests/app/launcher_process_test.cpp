// The launcher's executable itself, started as a process: one instance per executable path.

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "tests/support/closed_port.h"
#include "tests/support/temp_folder.h"

#include "../framework/ui/ui_wait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

#include <memory>

#ifdef CF_LAUNCHER_PATH
namespace {
// A program folder holding a copy of the launcher, a catalogue fetched an hour ago and settings
// that say so, so that the launcher starts without the network.
class LauncherFolder {
public:
    LauncherFolder()
    {
        executable = folder.Join(u"澄枫·软件匣舟");
        EXPECT_TRUE(FsCopyFile(TextFromUtf8(CF_LAUNCHER_PATH), executable, true));
        ::chmod(NativePath(executable).c_str(), 0755);
        ByteBuffer catalogue = SystemCodePageBytesFromText(u"[匣舟]\r\n最新版本=0.0.0.1\r\n[澄枫·甲]\r\n最新版本=1.0\r\n");
        catalogue.push_back(0);
        EXPECT_TRUE(WriteWholeFile(folder.Join(u"box.txt"), catalogue));
        const CWString settings = u"[主界面]\r\n首次打开匣舟=假\r\n上次读取配置时间=" + DoubleToText(CurrentDate() - 1.0 / 24) + u"\r\n";
        ByteBuffer bytes("\xFF\xFE");
        bytes.Append(Utf16BytesFromText(settings));
        EXPECT_TRUE(WriteWholeFile(SettingsPath(), bytes));
    }
    CWString SettingsPath() const { return folder.Join(u"软件配置.ini"); }
    // The table was built: the settings file now holds the file-time cache.
    bool TableBuilt() const { return TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath())).find(u"[文件时间]") != CWString::npos; }

    std::unique_ptr<QProcess> Start(const QString& runtimeFolder,
                                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
        environment.insert("CF_UPDATE_HOST", QString::fromStdString(ClosedLoopbackAddress())); // the fetch fails at once
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(channels);
        // An ignored signal stays ignored across exec: the launcher starts with the default
        // disposition of SIGXFSZ whatever the test's own is, so that what it ignores, it ignores itself.
        process->setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
        process->start(QString::fromStdString(NativePath(executable)), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    TempProgramFolder folder;
    CWString executable;
};

void Stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}
} // namespace

TEST(LauncherProcess, OneInstancePerExecutablePath)
{
    TempFolder runtime;
    ::chmod(NativePath(runtime.Path()).c_str(), 0700);
    const QString runtimeFolder = QString::fromStdString(NativePath(runtime.Path()));
    LauncherFolder first;
    LauncherFolder second;

    auto running = first.Start(runtimeFolder);
    ASSERT_TRUE(WaitUntil([&] { return first.TableBuilt(); }));

    // The same executable again: it asks the running one to come forward and ends at once.
    auto again = first.Start(runtimeFolder);
    EXPECT_TRUE(again->waitForFinished(60000));
    EXPECT_EQ(again->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_EQ(running->state(), QProcess::Running);

    // A copy in another folder is an instance of its own: both run.
    auto other = second.Start(runtimeFolder);
    EXPECT_TRUE(WaitUntil([&] { return second.TableBuilt(); }));
    EXPECT_EQ(other->state(), QProcess::Running);
    EXPECT_EQ(running->state(), QProcess::Running);

    Stop(*other);
    Stop(*running);
}

// Under a file-size limit (`ulimit -f`), a write past it would end the launcher with SIGXFSZ in the
// middle of an unpacking; the launcher catches that signal from its start, so that the write fails
// with EFBIG and the unpacking reports a full disk. Caught, not ignored: an ignored signal would
// stay ignored in every program the launcher starts.
TEST(LauncherProcess, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheLauncher)
{
    TempFolder runtime;
    ::chmod(NativePath(runtime.Path()).c_str(), 0700);
    LauncherFolder launcher;
    auto running = launcher.Start(QString::fromStdString(NativePath(runtime.Path())));
    ASSERT_TRUE(WaitUntil([&] { return launcher.TableBuilt(); }));
    const std::string status = ReadFileToBuffer(u"/proc/" + TextFromInteger(running->processId()) + u"/status").ToStdString();
    const size_t line = status.find("\nSigIgn:");
    ASSERT_NE(line, std::string::npos) << status;
    const unsigned long long ignored = std::stoull(status.substr(line + 8, 32), nullptr, 16);
    const size_t caughtLine = status.find("\nSigCgt:");
    ASSERT_NE(caughtLine, std::string::npos) << status;
    const unsigned long long caught = std::stoull(status.substr(caughtLine + 8, 32), nullptr, 16);
    EXPECT_NE(caught & (1ULL << (SIGXFSZ - 1)), 0u) << "SIGXFSZ would end the launcher";
    EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << "ignored, SIGXFSZ would stay ignored in the programs it starts";
    Stop(*running);
}

// A later start while the running launcher does not answer (stopped, as a debugger stops it): it
// ends within its wait, with status 1 and a line that says so, rather than run as a second one.
TEST(LauncherProcess, ASecondStartThatGetsNoAnswerSaysSo)
{
    TempFolder runtime;
    ::chmod(NativePath(runtime.Path()).c_str(), 0700);
    const QString runtimeFolder = QString::fromStdString(NativePath(runtime.Path()));
    LauncherFolder folder;
    auto running = folder.Start(runtimeFolder);
    ASSERT_TRUE(WaitUntil([&] { return folder.TableBuilt(); }));
    // Goes on however the test ends, before it is ended.
    struct Resume {
        ~Resume() { ::kill(pid, SIGCONT); }
        pid_t pid;
    } resume{static_cast<pid_t>(running->processId())};
    ASSERT_EQ(::kill(resume.pid, SIGSTOP), 0);

    auto again = folder.Start(runtimeFolder, QProcess::SeparateChannels);
    EXPECT_TRUE(again->waitForFinished(60000));
    EXPECT_EQ(again->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again->exitCode(), 1);
    const QString said = QString::fromUtf8(again->readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("没有应答"))) << said.toStdString();

    ::kill(resume.pid, SIGCONT);
    Stop(*running);
}
#endif
