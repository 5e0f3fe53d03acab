// Boxes opened without a loop of their own (OpenMessageBox): kept above the main window, brought
// back after it, and found by their title.
#include "framework/ui/message_box.h"
#include "framework/ui/window_form.h"
#include "tests/framework/ui/ui_wait.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
class BoxOwnerForm : public Object<BoxOwnerForm, WindowForm> {
public:
    static constexpr char kClassName[] = "BoxOwnerForm";
};

QMessageBox* ShownBoxTitled(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box != nullptr && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// A shown main form; the boxes left open are closed at the end.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(main.CreateFormWindow());
        main.ShowFormNormal();
        SetApplicationMainForm(&main);
    }
    void TearDown() override
    {
        CloseMessageBoxes();
        SetApplicationMainForm(nullptr);
        Settle();
    }
    QWindow* MainWindow() const { return main.Widget()->window()->windowHandle(); }

    BoxOwnerForm main;
};

// A worker's box has no owner: it stays its own window, yet a window manager keeps it above the
// main window (it is transient for it). After the main window was hidden and shown again it comes
// back above it, where it was, still waiting for its answer.
TEST_F(MessageBoxTest, AnOwnerlessBoxStaysAboveTheMainWindowShownAgain)
{
    int answer = -1;
    OpenMessageBox(nullptr, u"下载失败", u"澄枫·甲", kMbOk | kMbIconInformation, [&](int chosen) { answer = chosen; });
    QMessageBox* box = ShownBoxTitled(QStringLiteral("澄枫·甲"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), MainWindow());
    EXPECT_EQ(box->parentWidget(), nullptr);

    box->move(box->pos() + QPoint(37, 23));
    const QRect place = box->geometry();
    main.SetControlVisible(false);
    EXPECT_TRUE(box->isVisible()) << "the box went with the main window";
    main.SetControlVisible(true);
    BringModalWindowToFront();
    Settle();
    EXPECT_EQ(ShownBoxTitled(QStringLiteral("澄枫·甲")), box);
    EXPECT_EQ(box->geometry(), place);
    EXPECT_EQ(box->windowHandle()->transientParent(), MainWindow());
    EXPECT_EQ(answer, -1) << "showing the box again answered it";
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == box; })) << "the box is not active";
    // Answered while the answer's variable lives.
    CloseMessageBoxes();
    EXPECT_EQ(answer, kIdOk);
}

// A window manager minimises the boxes kept above the main window along with it. Brought back
// from there, the main window keeps the state it had before (maximised here), and the box comes
// back out of the minimised state too: shown again in it, it would stay out of sight while its
// question still holds the window.
TEST_F(MessageBoxTest, ABoxMinimisedWithTheMainWindowComesBackWithIt)
{
    int answer = -1;
    OpenMessageBox(nullptr, u"下载失败", u"澄枫·甲", kMbOk | kMbIconInformation, [&](int chosen) { answer = chosen; });
    QMessageBox* box = ShownBoxTitled(QStringLiteral("澄枫·甲"));
    ASSERT_NE(box, nullptr);
    QWidget* window = main.Widget()->window();
    window->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return window->isMaximized(); }));
    // As a window manager leaves both when the user minimises the window.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    box->setWindowState(box->windowState() | Qt::WindowMinimized);
    Settle();
    ASSERT_TRUE(window->isMinimized());

    main.BringFormToFront();
    BringModalWindowToFront();
    EXPECT_TRUE(WaitUntil([&] { return !box->isMinimized() && box->isVisible(); }))
        << "the box stayed minimised after the main window came back";
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized()) << "the window came back no longer maximised";
    EXPECT_EQ(ShownBoxTitled(QStringLiteral("澄枫·甲")), box);
    EXPECT_EQ(answer, -1) << "showing the box again answered it";
    CloseMessageBoxes();
    EXPECT_EQ(answer, kIdOk);
}

// An open box, minimised with the main window, as a window manager leaves both when the user
// minimises the window; the box keeps that state until it is shown out of it.
class MinimisedBoxTest : public MessageBoxTest {
protected:
    void SetUp() override
    {
        MessageBoxTest::SetUp();
        window = main.Widget()->window();
        OpenMessageBox(nullptr, u"下载失败", u"澄枫·甲", kMbOk | kMbIconInformation, nullptr);
        box = ShownBoxTitled(QStringLiteral("澄枫·甲"));
        ASSERT_NE(box, nullptr);
        MinimiseBoth();
        Settle();
        ASSERT_TRUE(window->isMinimized());
    }
    void MinimiseBoth()
    {
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        box->setWindowState(box->windowState() | Qt::WindowMinimized);
    }
    void RestoreWindow() { window->setWindowState(window->windowState() & ~Qt::WindowMinimized); }
    bool BoxBack() const { return WaitUntil([&] { return !box->isMinimized() && box->isVisible(); }, 10000); }

    QWidget* window = nullptr;
    QMessageBox* box = nullptr;
};

// Asked to come forward while the main window is still minimised, the boxes wait for it: shown
// before the window manager maps the window again, they would be mapped into the minimised state
// it still holds them in. Once the window is back, so are they.
TEST_F(MinimisedBoxTest, TheBoxesWaitForTheMainWindowToComeBack)
{
    BringModalWindowToFront();
    Settle();
    EXPECT_TRUE(box->isMinimized()) << "the box came back while the main window was still minimised";
    RestoreWindow();
    EXPECT_TRUE(BoxBack()) << "the box stayed minimised after the main window came back";
}

// A wait that was ended is forgotten at once: a call made before its deferred delete runs starts
// a wait of its own, which brings the box back with the window.
TEST_F(MinimisedBoxTest, ACallRightAfterAnEndedWaitWaitsAnew)
{
    BringModalWindowToFront(); // waits
    RestoreWindow();
    BringModalWindowToFront(); // the window is back: the wait ends, and the boxes come at once
    ASSERT_FALSE(box->isMinimized());
    // Minimised again and asked in the same dispatch, before anything deferred has run.
    MinimiseBoth();
    BringModalWindowToFront();
    RestoreWindow();
    EXPECT_TRUE(BoxBack()) << "no wait brought the box back with the window";
}

// The box that holds a row comes forward by its title, over the window that was active, and
// takes the keyboard; a title with no open box, or a box answered, brings nothing.
TEST_F(MessageBoxTest, ABoxComesForwardByItsTitle)
{
    const uint64_t first = OpenMessageBox(nullptr, u"下载失败", u"澄枫·甲", kMbOk, nullptr);
    OpenMessageBox(nullptr, u"下载失败", u"澄枫·乙", kMbOk, nullptr);
    QMessageBox* firstBox = ShownBoxTitled(QStringLiteral("澄枫·甲"));
    ASSERT_NE(firstBox, nullptr);
    main.Widget()->window()->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == main.Widget()->window(); }));

    EXPECT_TRUE(BringOpenMessageBoxToFront(u"澄枫·甲"));
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == firstBox; })) << "the box is not active";
    EXPECT_FALSE(BringOpenMessageBoxToFront(u"澄枫·丙"));
    CloseMessageBox(first);
    EXPECT_FALSE(BringOpenMessageBoxToFront(u"澄枫·甲"));
    EXPECT_TRUE(BringOpenMessageBoxToFront(u"澄枫·乙"));
}
} // namespace
