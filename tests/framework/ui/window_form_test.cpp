// Forms, containers and controls as real Qt widgets on the offscreen platform: placement and
// numbering, the form events, input through the real event path, and a screenshot.
#include "framework/ui/dpi.h"
#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/system/files.h"
#include "framework/ui/label.h"
#include "framework/ui/message_box.h"
#include "framework/ui/painter.h"
#include "framework/ui/progress_bar.h"
#include "framework/ui/tray_icon.h"
#include "framework/ui/window_form.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {
class TestForm : public Object<TestForm, WindowForm> {
public:
    static constexpr char kClassName[] = "TestForm";
    int DefaultWidth() const override { return DesignToPixels(400); }
    int DefaultHeight() const override { return DesignToPixels(200); }

    label1 label;
    edit_box edit;
    ZuJianBuJuQi panel;
    painter face;
    process_bar1 bar;
    std::vector<int> ids;
    int created = 0;

protected:
    void CreateChildren() override
    {
        ids.clear();
        ids.push_back(AddChildControl(label, 10, 13, 102, 21));
        ids.push_back(AddChildControl(edit, 10, 40, 200, 26));
        ids.push_back(AddChildControl(panel, 220, 10, 150, 60));
        ids.push_back(AddChildControl(face, 5, 5, 120, 40, &panel)); // numbered by the form, placed in the panel
        ids.push_back(AddChildControl(bar, 10, 80, 360, 20));
    }
    void BindEvents() override
    {
        BindHandler(FormCreated, [this](WindowForm&) { ++created; });
    }
};

class WindowFormTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DpiScale = 1.0;
        SetApplicationMainForm(nullptr);
        Settle();
    }
};

TEST_F(WindowFormTest, ChildrenAreNumberedInCreationOrderAndPlacedAtScaledRoundedPixels)
{
    struct Case {
        double scale;
        int labelLeft, labelTop, labelWidth, labelHeight, faceLeft;
    } cases[] = {{1.0, 10, 13, 102, 21, 5}, {1.25, 13, 16, 128, 26, 6}};
    for (const Case& c : cases) {
        DpiScale = c.scale;
        TestForm form;
        ASSERT_TRUE(form.CreateFormWindow());
        EXPECT_EQ(form.created, 1);
        EXPECT_EQ(form.ids, (std::vector<int>{101, 102, 103, 104, 105}));
        EXPECT_EQ(form.GetClientWidth(), DesignToPixels(400));
        EXPECT_EQ(form.label.GetControlLeft(), c.labelLeft);
        EXPECT_EQ(form.label.GetControlTop(), c.labelTop);
        EXPECT_EQ(form.label.GetControlWidth(), c.labelWidth);
        EXPECT_EQ(form.label.GetControlHeight(), c.labelHeight);
        EXPECT_EQ(form.face.GetControlLeft(), c.faceLeft);
        EXPECT_EQ(form.face.GetParentControl(), &form.panel);
        EXPECT_EQ(form.face.Widget()->parentWidget(), form.panel.Widget());

        // A second window of the same form counts its children afresh.
        form.DestroyFormWindow();
        EXPECT_FALSE(form.face.HasWindow());
        ASSERT_TRUE(form.CreateFormWindow());
        EXPECT_EQ(form.ids.front(), 101);
        form.DestroyFormWindow();
    }
}

TEST_F(WindowFormTest, SettingsMadeBeforeTheWindowAreApplied)
{
    TestForm form;
    form.SetControlText(u"标题");
    form.edit.SetControlText(u"预设");
    form.edit.SetCueText(u"输入");
    form.label.SetControlVisible(false);
    int changes = 0;
    BindHandler(form.edit.TextChanged, [&](edit_box&) { ++changes; });
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_EQ(form.Widget()->windowTitle(), QStringLiteral("标题"));
    EXPECT_EQ(form.edit.GetControlText(), u"预设");
    EXPECT_FALSE(form.label.IsControlVisible());
    EXPECT_EQ(changes, 0); // the stored text arrives silently
    form.edit.SetControlText(u"新");
    EXPECT_EQ(changes, 1);
}

TEST_F(WindowFormTest, MoveControlKeepsWhatItIsToldToKeep)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    form.label.MoveControl(30, 40, 50, 60);
    form.label.MoveControl(kKeepPosition, 45, kKeepSize, 65);
    EXPECT_EQ(form.label.GetControlLeft(), 30);
    EXPECT_EQ(form.label.GetControlTop(), 45);
    EXPECT_EQ(form.label.GetControlWidth(), 50);
    EXPECT_EQ(form.label.GetControlHeight(), 65);
    // A hidden canvas follows its new size at once.
    form.face.SetControlVisible(false);
    form.face.SetControlWidth(77);
    EXPECT_EQ(form.face.GetSurfaceWidth(), 77);
}

TEST_F(WindowFormTest, FormShownComesOnceAndActivationsFollow)
{
    TestForm form;
    int shown = 0, activated = 0, deactivated = 0;
    BindHandler(form.FormShown, [&](WindowForm&) { ++shown; });
    BindHandler(form.FormActivated, [&](WindowForm&) { ++activated; });
    BindHandler(form.FormDeactivated, [&](WindowForm&) { ++deactivated; });
    ASSERT_TRUE(form.CreateFormWindow());
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }));

    TestForm other;
    ASSERT_TRUE(other.CreateFormWindow());
    other.BringFormToFront();
    ASSERT_TRUE(WaitUntil([&] { return deactivated > 0; }));
    form.BringFormToFront();
    ASSERT_TRUE(WaitUntil([&] { return activated >= 2; }));
    EXPECT_EQ(shown, 1);
}

// Counts the titles a window was given.
class TitleWrites : public QObject {
public:
    explicit TitleWrites(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::WindowTitleChange ? 1 : 0;
        return false;
    }
};

TEST_F(WindowFormTest, AShownWindowsTitleIsWrittenOncePerFrameAndEndsAsTheLastText)
{
    TestForm form;
    form.SetControlText(u"hidden");
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_EQ(form.Widget()->windowTitle(), QStringLiteral("hidden")); // not shown yet: at once
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->isVisible(); }));
    Settle();

    // A hint per item of a long loop that dispatches nothing: the window system sees one title
    // (the first, at once), the form answers with its newest at every step.
    TitleWrites writes(form.Widget());
    for (int i = 0; i < 200; ++i) {
        const CWString title = u"hint " + TextFromInteger(i);
        form.SetControlText(title);
        EXPECT_EQ(form.GetControlText(), title);
    }
    form.SetControlText(u"T");
    EXPECT_LE(writes.count, 1);
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->windowTitle() == QStringLiteral("T"); }));
    EXPECT_LE(writes.count, 2);

    // A change after a quiet frame is written at once.
    QTest::qWait(40);
    form.SetControlText(u"later");
    EXPECT_EQ(form.Widget()->windowTitle(), QStringLiteral("later"));
}

TEST_F(WindowFormTest, CloseQueryMayRefuseAndDestroyedComesOnce)
{
    TestForm form;
    int refuse = 1, destroyed = 0;
    BindHandler(form.FormCloseQuery, [&](WindowForm&) { return refuse; });
    BindHandler(form.FormDestroyed, [&](WindowForm& sender) {
        ++destroyed;
        EXPECT_TRUE(sender.HasWindow()); // still there while it is being destroyed
    });
    ASSERT_TRUE(form.CreateFormWindow());
    form.Widget()->close(); // the close box's road
    EXPECT_TRUE(form.HasWindow());
    EXPECT_FALSE(form.CloseForm());

    refuse = 0;
    QPointer<QWidget> widget = form.Widget();
    widget->close();
    EXPECT_FALSE(form.HasWindow());
    EXPECT_EQ(destroyed, 1);
    Settle();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(WindowFormTest, EscClosesOnlyWhenAsked)
{
    for (const bool escCloses : {false, true}) {
        TestForm form;
        form.escCloses = escCloses;
        ASSERT_TRUE(form.CreateFormWindow());
        QTest::keyClick(form.Widget(), Qt::Key_Escape);
        EXPECT_EQ(form.HasWindow(), !escCloses);
        // Esc that an edit box leaves unused reaches the form as well.
        if (form.HasWindow()) {
            form.escCloses = true;
            QTest::keyClick(form.edit.Widget(), Qt::Key_Escape);
            EXPECT_FALSE(form.HasWindow());
        }
    }
}

TEST_F(WindowFormTest, KeysCarryVirtualKeyCodesAndModifierBitsAndCharTypedMaySwallow)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    std::vector<std::pair<int, int>> keys;
    BindHandler(form.edit.KeyDown, [&](WindowControl&, int key, int modifiers) {
        if (key < 0x10 || key > 0x12) // the modifier keys themselves come first, as presses of their own
            keys.emplace_back(key, modifiers);
    });
    BindHandler(form.edit.CharTyped, [](WindowControl&, int character) { return character == ' ' ? -1 : 0; });
    QTest::keyClicks(form.edit.Widget(), "a b");
    EXPECT_EQ(form.edit.GetControlText(), u"ab");
    QTest::keyClick(form.edit.Widget(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(form.edit.Widget(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], std::make_pair(0x41, 0));
    EXPECT_EQ(keys[1], std::make_pair(0x20, 0));
    EXPECT_EQ(keys[3], std::make_pair(0x41, 0x2000 | 0x8000));
    EXPECT_EQ(keys[4], std::make_pair(0x28, 0x4000));
}

TEST_F(WindowFormTest, MouseInputReachesOnlyTheControlUnderIt)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    std::vector<std::string> seen;
    const auto note = [&](const char* what) {
        return [&seen, what](WindowControl&, int x, int y, int modifiers) {
            seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(modifiers));
        };
    };
    BindHandler(form.face.LeftButtonDown, note("down"));
    BindHandler(form.face.LeftButtonUp, note("up"));
    BindHandler(form.face.LeftDoubleClick, note("double"));
    BindHandler(form.face.RightButtonUp, note("right-up"));
    BindHandler(form.panel.LeftButtonDown, note("panel"));
    QTest::mouseClick(form.face.Widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(7, 9));
    // The second press of a double click, as the window system delivers it.
    QMouseEvent doublePress(QEvent::MouseButtonDblClick, QPointF(3, 4), form.face.Widget()->mapToGlobal(QPointF(3, 4)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.face.Widget(), &doublePress);
    QTest::mouseRelease(form.face.Widget(), Qt::LeftButton, {}, QPoint(3, 4));
    QTest::mouseClick(form.face.Widget(), Qt::RightButton, {}, QPoint(1, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 7,9 8192", "up 7,9 8192", "double 3,4 0", "up 3,4 0", "right-up 1,2 0"}));
}

TEST_F(WindowFormTest, WheelGoesToTheBoundControlElseUpToTheFormAsAMessage)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    std::vector<intptr_t> wheelParams;
    BindHandler(form.AnyMessage, [&](WindowControl&, uint32_t message, intptr_t wParam, intptr_t) {
        if (message == kWmMouseWheel)
            wheelParams.push_back(wParam);
        return 0;
    });
    const auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(5, 5), form.face.Widget()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form.face.Widget(), &wheel);
    };
    turn(120);
    turn(-240);
    ASSERT_EQ(wheelParams.size(), 2u);
    EXPECT_GT(static_cast<int32_t>(wheelParams[0]), 0);
    EXPECT_EQ(static_cast<int32_t>(wheelParams[0]) >> 16, 120);
    EXPECT_EQ(static_cast<int32_t>(wheelParams[1]) >> 16, -240);

    int notches = 0;
    BindHandler(form.face.MouseWheelTurned, [&](WindowControl&, int delta, int, int, int) { notches += delta / 120; });
    turn(360);
    EXPECT_EQ(notches, 3);
    EXPECT_EQ(wheelParams.size(), 2u);
}

TEST_F(WindowFormTest, DroppedFilesArriveAsFullPaths)
{
    TestForm form;
    form.edit.SetAcceptFiles(true);
    ASSERT_TRUE(form.CreateFormWindow());
    WenBenShuZuLei dropped;
    BindHandler(form.edit.FilesDropped, [&](WindowControl&, const WenBenShuZuLei& paths) { dropped = paths; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/文件"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edit.Widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edit.Widget(), &drop);
    EXPECT_EQ(dropped, (WenBenShuZuLei{u"/tmp/a b.txt", u"/tmp/文件"}));
}

TEST_F(WindowFormTest, AControlDestroyedInsideItsOwnHandlerGoesAfterDispatch)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    auto edit = std::make_unique<edit_box>();
    form.AddChildControl(*edit, 10, 120, 100, 24);
    QPointer<QWidget> widget = edit->Widget();
    int raised = 0;
    BindHandler(edit->LeftButtonDown, [&](WindowControl&, int, int, int) {
        ++raised;
        edit.reset(); // the object and its window, from inside the handler
    });
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(widget.isNull()); // still alive until dispatch has unwound
    Settle();
    EXPECT_TRUE(widget.isNull());
}

// A form destroyed while an event of one of its controls is still being handled further down the
// stack (its handler dispatches messages, as a wait or a box does, and the tray's exit runs
// there): its windows stay until that event is done, and go then.
TEST_F(WindowFormTest, AFormDestroyedWhileItsControlsEventIsHandledGoesOnceThatEventIsDone)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    QPointer<QWidget> formWidget = form.Widget();
    QPointer<QWidget> labelWidget = form.label.Widget();
    bool destroyed = false, keptDuringTheEvent = false;
    BindHandler(form.label.LeftButtonDown, [&](WindowControl&, int, int, int) {
        QTimer::singleShot(0, [&] { form.DestroyFormWindow(); });
        destroyed = WaitUntil([&] { return !form.HasWindow(); });
        // Passes enough to run any deletion that was asked for meanwhile.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        keptDuringTheEvent = !labelWidget.isNull() && !formWidget.isNull();
        return 0;
    });
    QTest::mouseClick(labelWidget, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(destroyed);
    EXPECT_TRUE(keptDuringTheEvent) << "the windows went while a control's event was being handled";
    Settle();
    EXPECT_TRUE(formWidget.isNull()) << "the windows stay after the event";
}

TEST_F(WindowFormTest, DestroyingTheMainFormEndsTheMessageLoop)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    SetApplicationMainForm(&form);
    QTimer::singleShot(0, [&] { form.DestroyFormWindow(); });
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_FALSE(form.HasWindow());
    EXPECT_EQ(RunMessageLoop(), 0); // already gone: returns at once
}

TEST_F(WindowFormTest, ModalFormReturnsItsResult)
{
    TestForm form;
    BindHandler(form.FormShown, [](WindowForm& sender) { sender.EndFormModal(7); });
    EXPECT_EQ(form.ShowFormModal(), 7);
    EXPECT_FALSE(form.HasWindow());
}

TEST_F(WindowFormTest, TrayActivationsBecomeTrayIconEvents)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_FALSE(SetTrayIcon(form, WeiTuDuiXiangLei(), u"tip"));
    ASSERT_TRUE(SetTrayIcon(form, WeiTuDuiXiangLei::Filled(16, 16, 0x00FF00), CWString(200, u'提')));
    QSystemTrayIcon* tray = FindTrayIcon(form);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip().size(), 126);
    std::vector<int> actions;
    BindHandler(form.TrayIconEvent, [&](WindowForm&, int action) { actions.push_back(action); });
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    emit tray->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(actions, (std::vector<int>{1, 2, 3}));
}

// Qt shows the tray icon on X11 in a window of its own, and a modal box blocks clicks on every
// other window of the program. The icon's window stays open to them (hide, show and exit work
// over any box) while the program's other windows stay blocked. A window of the same name stands
// in for Qt's, which the offscreen platform has not.
TEST_F(WindowFormTest, TheTrayIconsWindowTakesClicksWhileAModalBoxIsOpen)
{
    class PressCounter : public QWidget {
    public:
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent* event) override
        {
            ++presses;
            event->accept();
        }
    };
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    ASSERT_TRUE(SetTrayIcon(form, WeiTuDuiXiangLei::Filled(16, 16, 0x00FF00), u"tip"));
    PressCounter iconWindow, otherWindow;
    iconWindow.setObjectName(kQtTrayWindowName);
    for (PressCounter* window : {&iconWindow, &otherWindow}) {
        window->resize(32, 32);
        window->show();
        ASSERT_NE(window->windowHandle(), nullptr);
    }
    for (int round = 0; round < 2; ++round) { // a second box after the first closed
        SCOPED_TRACE(round);
        iconWindow.presses = otherWindow.presses = 0;
        QTimer::singleShot(0, [&] {
            // Clicks through the window system, as the X server delivers them.
            QTest::mouseClick(iconWindow.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(otherWindow.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            CloseMessageBoxes();
        });
        ShowMessageBox(nullptr, u"模态框", u"信息:", kMbOk);
        EXPECT_EQ(iconWindow.presses, 1) << "the icon's window is blocked by the box";
        EXPECT_EQ(otherWindow.presses, 0) << "the box is not modal any more";
    }
    QTest::mouseClick(otherWindow.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(otherWindow.presses, 1);
}

// The tip is cut to 126 units, before a character that would not fit whole.
TEST_F(WindowFormTest, TrayTipIsCutOnACharacterBoundary)
{
    const CWString pair = u"\U0001F600"; // two units
    const auto pairs = [&](int count) {
        CWString text;
        for (int i = 0; i < count; ++i)
            text += pair;
        return text;
    };
    const struct {
        CWString tip;
        CWString shown;
    } cases[] = {
        {CWString(125, u'a') + pair, CWString(125, u'a')},            // the pair would end at unit 127
        {CWString(124, u'a') + pair + u"b", CWString(124, u'a') + pair}, // it ends at unit 126 exactly
        {CWString(125, u'a') + pair + pair, CWString(125, u'a')},
        {pairs(63) + u"b", pairs(63)},
        {pairs(64), pairs(63)},
        {CWString(126, u'提'), CWString(126, u'提')},
        {CWString(200, u'提'), CWString(126, u'提')},
        {u"", u""},
        {CWString(125, u'a') + u"\xDC00" u"b", CWString(125, u'a') + u"\xDC00"}, // a lone low surrogate is a unit of its own
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayTipText(c.tip), c.shown) << c.tip.size();

    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    ASSERT_TRUE(SetTrayIcon(form, WeiTuDuiXiangLei::Filled(16, 16, 0x00FF00), CWString(125, u'a') + pair));
    QSystemTrayIcon* tray = FindTrayIcon(form);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QString(125, QChar(u'a')));
}

// A form with a button-like canvas, a label, an edit box and a progress bar, saved as a
// screenshot beside the test program for a look by eye.
TEST_F(WindowFormTest, ScreenshotOfATestForm)
{
    TestForm form;
    form.SetControlText(u"测试窗口");
    form.label.SetControlText(u"标签：澄枫");
    form.edit.SetControlText(u"编辑框 Edit");
    form.face.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 0");
    ASSERT_TRUE(form.CreateFormWindow());
    form.bar.SetProgressPosition(60);
    painter& face = form.face;
    face.SetBackgroundColour(0xECECEC);
    face.ClearPainter();
    face.SetPen(painter::kPenSolid, 1, 0xDB8417);
    face.SetBrushColour(0xFBF1E5);
    face.DrawRoundRectangle(0, 0, face.GetClientWidth(), face.GetClientHeight(), 5, 5);
    face.SetBrushColour(0x6666FF);
    face.SetPen(painter::kPenNull, 1, 0);
    face.FillEllipse(8, 10, 20, 20, 0x6666FF, true);
    face.SetTextColour(0x0000FF);
    const SizeI text = face.MeasurePainterText(u"全部下载");
    face.DrawPainterText(36, (face.GetClientHeight() - text.height) / 2, u"全部下载");
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->isVisible(); }));
    ASSERT_TRUE(SaveScreenshot(form.Widget()->grab().toImage(), "framework_test_form.png"));
    // The screenshot shows the canvas's picture where the canvas sits.
    const QImage shot(QString::fromStdString(NativePath(ScreenshotFolder() + u"/framework_test_form.png")));
    const QPoint inFace = form.face.Widget()->mapTo(form.Widget(), QPoint(18, 20));
    EXPECT_EQ(shot.pixelColor(inFace), QColor(0xFF, 0x66, 0x66));
}
} // namespace

namespace {
TEST_F(WindowFormTest, WeakReferenceEndsWithTheObjectAndKnowsTheWindow)
{
    auto form = std::make_unique<TestForm>();
    const WeakControlRef before(form->label); // taken before any window exists
    ASSERT_TRUE(form->CreateFormWindow());
    EXPECT_EQ(before.GetWithWindow(), &form->label);
    form->DestroyFormWindow();
    EXPECT_EQ(before.Get(), &form->label);
    EXPECT_EQ(before.GetWithWindow(), nullptr);
    form.reset();
    EXPECT_EQ(before.Get(), nullptr);
}

TEST_F(WindowFormTest, AWorkerMayDrawAndCopyWhileTheMainThreadShowsIt)
{
    TestForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    painter buffer;
    buffer.SetSurfaceSize(form.face.GetClientWidth(), form.face.GetClientHeight());
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            buffer.FillRectangle(0, 0, 10 + i, 10, 0x00FF00);
            buffer.CopyPainterImage(form.face);
        }
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->isVisible(); }));
    const QImage shot = form.face.Widget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 5), QColor(0, 255, 0));
    EXPECT_EQ(form.face.GetPixelColour(58, 5), 0x00FF00u);
}
} // namespace
