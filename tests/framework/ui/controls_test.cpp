// The small controls: hyperlink, edit boxes, labels, progress bar; the input-state and
// message-box seams.
#include "framework/ui/clipboard.h"
#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/system/files.h"
#include "framework/ui/hyperlink.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/progress_bar.h"
#include "framework/system/shell.h"
#include "framework/ui/window_form.h"
#include "tests/support/temp_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class ControlsForm : public Object<ControlsForm, WindowForm> {
public:
    static constexpr char kClassName[] = "ControlsForm";
    ChaoJiLianJieKuang link;
    ChaoJiBianJiKuang editor;
    edit_box line;
    process_bar1 bar;

protected:
    void CreateChildren() override
    {
        AddChildControl(link, 5, 5, 96, 22);
        AddChildControl(editor, 5, 30, 200, 100);
        AddChildControl(line, 5, 140, 200, 24);
        AddChildControl(bar, 5, 170, 200, 10);
    }
};

TEST(ControlsTest, LinkOpensItsAddressUnlessTheHandlerTakesThePress)
{
    std::vector<CWString> opened;
    SetShellHandlerForTests([&](const ShellRequest& request) {
        opened.push_back(request.target);
        return true;
    });
    ControlsForm form;
    form.link.SetControlText(u"软件主页");
    form.link.SetLinkAddress(u"https://example.org/k/");
    form.link.SetLinkColours(0xFF8800, 0xFF8800, 0x8050FF);
    ASSERT_TRUE(form.CreateFormWindow());
    int handled = 1;
    BindHandler(form.link.LeftButtonDown, [&](WindowControl&, int, int, int) { return handled; });
    QTest::mouseClick(form.link.Widget(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    handled = 0;
    QTest::mouseClick(form.link.Widget(), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<CWString>{u"https://example.org/k/"}));
    EXPECT_TRUE(form.link.IsVisited());
    const QColor shown = form.link.Widget()->palette().color(QPalette::WindowText);
    EXPECT_EQ(shown, QColor(0x00, 0x88, 0xFF));
    SetShellHandlerForTests(nullptr);
}

TEST(ControlsTest, EditBoxesKeepTextSelectionAndClipboardCommands)
{
    ControlsForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    form.editor.SetRichEditText(u"第一行\r\n第二行");
    EXPECT_EQ(form.editor.GetRichEditText(), u"第一行\r\n第二行");
    form.editor.AppendEditText(u"\n尾");
    EXPECT_EQ(form.editor.GetRichEditText(), u"第一行\r\n第二行\r\n尾");
    form.editor.SetSelection(0, 3);
    int start = -1, end = -1;
    form.editor.GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    form.editor.Copy();
    EXPECT_EQ(GetClipboardText(), u"第一行");
    EXPECT_TRUE(form.editor.CanPaste());

    form.line.SetControlText(u"abc");
    form.line.SelectAllText();
    form.line.SetReadOnly(true);
    form.line.ClearSelection(); // read-only: nothing goes
    EXPECT_EQ(form.line.GetControlText(), u"abc");
    form.line.SetReadOnly(false);
    QTest::keyClicks(form.line.Widget(), "x");
    EXPECT_EQ(form.line.GetControlText(), u"x");
    EXPECT_TRUE(form.line.CanUndo());
    form.line.Undo();
    EXPECT_EQ(form.line.GetControlText(), u"abc");

    form.bar.SetProgressPosition(150);
    EXPECT_EQ(form.bar.GetProgressPosition(), 100);
}

TEST(ControlsTest, InputStateSeamReplacesCursorAndKeys)
{
    SetInputStateForTests({[] { return PointI{12, 34}; }, [](int key) { return key == kVkControl; }});
    EXPECT_EQ(GetCursorScreenPosition(), (PointI{12, 34}));
    EXPECT_TRUE(IsVirtualKeyDown(kVkControl));
    EXPECT_EQ(CurrentModifierBits(), kModifierCtrl);
    SetInputStateForTests({});

    // Keys the application has seen pressed count as down until released.
    ControlsForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    QTest::keyPress(form.line.Widget(), Qt::Key_F5);
    EXPECT_TRUE(IsVirtualKeyDown(0x74));
    QTest::keyRelease(form.line.Widget(), Qt::Key_F5);
    EXPECT_FALSE(IsVirtualKeyDown(0x74));
}

TEST(ControlsTest, MessageBoxSeamSeesTitleTextFlagsAndOwner)
{
    std::vector<MessageBoxRequest> asked;
    SetMessageBoxHandlerForTests([&](const MessageBoxRequest& request) {
        asked.push_back(request);
        return kIdYes;
    });
    ControlsForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_EQ(ShowMessageBox(&form, u"正文", u"信息:", kMbYesNoCancel | kMbIconQuestion), kIdYes);
    EXPECT_EQ(ShowMessageBox(nullptr, u"无主", u"信息:", kMbOk), kIdYes);
    SetMessageBoxHandlerForTests(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, u"正文");
    EXPECT_EQ(asked[0].flags, kMbYesNoCancel | kMbIconQuestion);
    EXPECT_TRUE(asked[0].hasOwner);
    EXPECT_FALSE(asked[1].hasOwner);
}

// Sets an environment variable for one test and removes it again.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
};

std::string FileText(const CWString& path)
{
    ByteBuffer bytes;
    return FsReadFile(path, bytes) ? bytes.ToStdString() : std::string();
}

TEST(ControlsTest, MessageLogNotesEachShownBoxBeforeItShows)
{
    TempFolder folder;
    const CWString log = folder.Join(u"messages.log");
    struct Case {
        CWString title;
        CWString text;
        std::string line;
    };
    const std::vector<Case> cases = {
        {u"信息:", u"读取网络配置文件失败！", "信息:\t读取网络配置文件失败！\n"},
        {u"两\t段", u"第一行\r\n第二行 C:\\匣舟\\", "两\\t段\t第一行\\r\\n第二行 C:\\\\匣舟\\\\\n"},
    };
    // Real boxes, each answered once it shows; the log is read at that moment.
    std::vector<std::string> loggedWhenShown;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            loggedWhenShown.push_back(FileText(log));
            box->button(QMessageBox::Ok)->click();
        }
    });
    answerer.start(5);
    std::string expected;
    {
        const ScopedVariable variable(kMessageLogVariable, NativePath(log));
        for (const Case& c : cases) {
            EXPECT_EQ(ShowMessageBox(nullptr, c.text, c.title, kMbOk | kMbIconInformation), kIdOk);
            expected += c.line;
            ASSERT_FALSE(loggedWhenShown.empty());
            EXPECT_EQ(loggedWhenShown.back(), expected) << "one line a box, appended before it shows";
        }
        // A box answered by the seam is not shown and not noted.
        SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
        EXPECT_EQ(ShowMessageBox(nullptr, u"不显示", u"信息:", kMbOk), kIdOk);
        SetMessageBoxHandlerForTests(nullptr);
    }
    // Without the variable nothing is noted.
    EXPECT_EQ(ShowMessageBox(nullptr, u"不记", u"信息:", kMbOk), kIdOk);
    EXPECT_EQ(loggedWhenShown.size(), cases.size() + 1);
    EXPECT_EQ(FileText(log), expected);
}

TEST(ControlsTest, ContainerTooltipStyleReachesItsChildren)
{
    ControlsForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    form.SetTooltipStyle(0x008000, 3);
    EXPECT_TRUE(form.Widget()->styleSheet().contains(QStringLiteral("#008000")));
    form.link.SetControlTip(u"提示");
    EXPECT_EQ(form.link.Widget()->toolTip(), QStringLiteral("提示"));
    form.link.SetControlTip(u"");
    EXPECT_TRUE(form.link.Widget()->toolTip().isEmpty());
}

// Boxes left open below the program's exit question close as their close buttons would: the
// code that asked for each goes on with that answer.
TEST(ControlsTest, ClosingTheOpenBoxesAnswersEachAsItsCloseButtonWould)
{
    const struct Case {
        uint32_t flags;
        int closedAnswer;
    } cases[] = {{kMbOk, kIdOk}, {kMbOkCancel, kIdCancel}, {kMbYesNo, kIdNo}, {kMbYesNoCancel, kIdCancel}};
    for (const Case& outer : cases) {
        SCOPED_TRACE(outer.flags);
        // Two boxes, one opened over the other; both close at once.
        int inner = -1, innerOpen = 0;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                innerOpen = QApplication::activeModalWidget() != nullptr ? 2 : 0;
                CloseMessageBoxes();
            });
            inner = ShowMessageBox(nullptr, u"上面的框", u"信息:", kMbYesNo);
        });
        // A bound, should the boxes stay: nothing answers them then.
        QTimer safety;
        safety.setSingleShot(true);
        bool closedBySafety = false;
        QObject::connect(&safety, &QTimer::timeout, [&] {
            while (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                closedBySafety = true;
                box->done(QMessageBox::Ignore);
            }
        });
        safety.start(20000);
        EXPECT_EQ(ShowMessageBox(nullptr, u"下面的框", u"信息:", outer.flags), outer.closedAnswer);
        // A box the bound had to close stayed open (a slow machine may reach the bound with none).
        EXPECT_FALSE(closedBySafety) << "the boxes stayed open";
        EXPECT_EQ(inner, kIdNo);
        EXPECT_EQ(innerOpen, 2);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Once the application's main form has lost its window nobody could answer a box: none shows,
// none is noted, and the answer is that of a closed box.
TEST(ControlsTest, NoBoxShowsOnceTheMainFormsWindowIsGone)
{
    TempFolder folder;
    const CWString log = folder.Join(u"messages.log");
    const ScopedVariable variable(kMessageLogVariable, NativePath(log));
    ControlsForm form; // never given a window: gone, as far as boxes can tell
    SetApplicationMainForm(&form);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = true;
            box->done(QMessageBox::Ignore);
        }
    });
    watch.start(5);
    EXPECT_EQ(ShowMessageBox(nullptr, u"退出以后", u"信息:", kMbOkCancel), kIdCancel);
    EXPECT_EQ(ShowMessageBox(nullptr, u"退出以后", u"信息:", kMbOk), kIdOk);
    SetApplicationMainForm(nullptr);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(FsExists(log));
}

// A window brought to the front does not hide the modal box open over the program: the box
// comes to the front after it, and takes the input.
TEST(ControlsTest, TheModalBoxComesBackInFrontOfAWindowBroughtForward)
{
    // Small, so that Qt paints it without the thread pool it uses for large images.
    QWidget window;
    window.resize(60, 40);
    window.show();
    QWidget* activeAfter = nullptr;
    QWidget* box = nullptr;
    QTimer::singleShot(0, [&] {
        box = QApplication::activeModalWidget();
        window.raise();
        window.activateWindow();
        BringModalWindowToFront();
        QTimer::singleShot(0, [&] {
            activeAfter = QApplication::activeWindow();
            CloseMessageBoxes();
        });
    });
    ShowMessageBox(nullptr, u"在前面", u"信息:", kMbOk);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(activeAfter, box);
    BringModalWindowToFront(); // none open: nothing happens
}

} // namespace
