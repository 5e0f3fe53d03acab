// The drawn combo box on a real form: its input table (releases, FaceClicked, wheel, separator
// and state rows, the close tick, focus loss, right-click paste, addresses), the vetoed opening,
// colour mode with the chooser, and list geometry at two scales.
#include "combo_box_test_form.h"

#include "dialogs/colour_chooser.h"
#include "framework/ui/clipboard.h"
#include "framework/system/shell.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace {
// Finds the chooser by object name among the visible top-level widgets; returns nullptr while it
// is not shown.
QWidget* FindChooserWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("ChengFengYanSeXuanZeChuangKouLei") && widget->isVisible())
            return widget;
    return nullptr;
}

// Fields are told apart by the start of their tooltip; returns nullptr when none matches.
QLineEdit* FieldWithTip(QWidget* window, const QString& tipStart)
{
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (edit->toolTip().startsWith(tipStart))
            return edit;
    return nullptr;
}

// Acts on the chooser once it is shown (it is built while messages are dispatched, so a plain
// single shot could run before it exists).
void WhenChooserShows(std::function<void(QWidget*)> act)
{
    // A heap timer polls every 5 ms. It is stopped and scheduled for deletion before act runs, so
    // act runs once even if it spins the event loop.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* chooser = FindChooserWidget()) {
            poll->stop();
            poll->deleteLater();
            act(chooser);
        }
    });
    poll->start();
}

class ComboBoxTest : public ::testing::Test {
protected:
    // Each test starts at scale 1 with rows A, B and C; a test may replace the rows before showing
    // the form.
    void SetUp() override
    {
        scale = std::make_unique<ScaleGuard>(1.0);
        form.combo.SetItemsText(u"A\r\nB\r\nC");
    }
    void TearDown() override
    {
        // Resets the injected input state and the shell handler so that later tests see the
        // defaults.
        SetInputStateForTests({});
        SetShellHandlerForTests(nullptr);
        form.DestroyFormWindow();
        Settle();
    }
    ChengFengZuGeKuang1& Combo() { return form.combo; }
    // Two pixels inside the drop button's left edge.
    int DropX() { return Combo().GetDropButtonLeft() + 2; }

    std::unique_ptr<ScaleGuard> scale;
    ComboTestForm form;
};

struct EventCounts {
    int selection = 0, faceClicked = 0, before = 0, colour = 0, chosen = 0, right = 0, toggled = 0;
};

// Counts every event of combo; counts is captured by reference, so it must outlive the bindings'
// use. FaceClicked returns faceClickedResult, which decides whether a click on the text area goes
// on to open the list.
void Count(ChengFengZuGeKuang1& combo, EventCounts& counts, int faceClickedResult = 0)
{
    combo.SelectionChanged.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.selection; });
    combo.FaceClicked.Bind([&counts, faceClickedResult](ChengFengZuGeKuang1&) {
        ++counts.faceClicked;
        return faceClickedResult;
    });
    combo.BeforeDropDown.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.before; });
    combo.ColourChosen.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.colour; });
    combo.ItemChosen.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.chosen; });
    combo.RightClicked.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.right; });
    combo.DropDownToggled.Bind([&counts](ChengFengZuGeKuang1&) { ++counts.toggled; });
}

TEST_F(ComboBoxTest, ReleasesOnTheFaceTable)
{
    struct Case {
        const char* name;
        bool rows;
        int openWhenEmpty;
        int faceClickedResult;
        bool onDropButton;
        bool opens;
        int faceClicked;
    };
    // The drop button always opens the list. The text area raises FaceClicked and opens only with
    // rows or with openWhenEmpty. A FaceClicked result of 1 stops the opening; a result of 2 does
    // not.
    const Case cases[] = {
        {"drop button with rows", true, 0, 0, true, true, 0},
        {"drop button without rows", false, 0, 0, true, true, 0},
        {"text area with rows", true, 0, 0, false, true, 1},
        {"text area without rows", false, 0, 0, false, false, 1},
        {"text area without rows, openWhenEmpty", false, 1, 0, false, true, 1},
        {"FaceClicked 1 stops", true, 0, 1, false, false, 1},
        {"FaceClicked 2 does not stop", true, 0, 2, false, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh form for each case, so bindings and openWhenEmpty do not carry over.
        ComboTestForm caseForm;
        ChengFengZuGeKuang1& combo = caseForm.combo;
        if (c.rows)
            combo.SetItemsText(u"A\r\nB");
        combo.openWhenEmpty = c.openWhenEmpty;
        ASSERT_TRUE(ShowComboForm(caseForm)) << c.name;
        EventCounts counts;
        Count(combo, counts, c.faceClickedResult);
        ClickAt(combo, c.onDropButton ? combo.GetDropButtonLeft() + 1 : 10, 10);
        EXPECT_EQ(combo.isOpen != 0, c.opens) << c.name;
        EXPECT_EQ(counts.faceClicked, c.faceClicked) << c.name;
        if (c.opens && !c.rows) {
            EXPECT_EQ(combo.listHeight, ScaleByDpi(combo.spacing)) << c.name << ": an empty list is one spacing high";
        }
        SetInputStateForTests({});
        caseForm.DestroyFormWindow();
    }
    Settle();
}

TEST_F(ComboBoxTest, AReleaseWithoutItsPressDoesNothing)
{
    ASSERT_TRUE(ShowComboForm(form));
    // Calls the release handler directly with no press before it; the list stays shut.
    Combo().OnComboLeftUp(DropX(), 10, 0);
    EXPECT_EQ(Combo().isOpen, 0);
}

TEST_F(ComboBoxTest, ChoosingARowClosesAndRaisesSelectionChanged)
{
    ASSERT_TRUE(ShowComboForm(form));
    EventCounts counts;
    Count(Combo(), counts);
    ClickAt(Combo(), DropX(), 10);
    ASSERT_EQ(Combo().isOpen, 1);
    ASSERT_TRUE(Combo().listWindow.IsControlVisible());
    // RowMiddle gives a y in the combo's coordinates, below the face.
    ClickAt(Combo(), 20, RowMiddle(Combo(), 1));
    EXPECT_EQ(Combo().isOpen, 0);
    EXPECT_EQ(Combo().GetCurrentIndex(), 1);
    EXPECT_EQ(Combo().GetComboText(), u"B");
    EXPECT_EQ(counts.selection, 1);
    EXPECT_FALSE(Combo().listWindow.IsControlVisible());
}

TEST_F(ComboBoxTest, SeparatorAndStateRowsCannotBeChosen)
{
    // Row 1 is a separator. Rows 2 and 3 carry a nonzero fifth field (1 and 255) and cannot be
    // chosen either.
    form.combo.SetItemsText(u"A\r\n[-]\r\nG|0|0||1\r\nR|0|0||255\r\nB");
    ASSERT_TRUE(ShowComboForm(form));
    Combo().SetCurrentItem(0);
    EventCounts counts;
    Count(Combo(), counts);
    for (int row : {1, 2, 3}) {
        ClickAt(Combo(), DropX(), 10);
        ASSERT_EQ(Combo().isOpen, 1);
        ClickAt(Combo(), 20, RowMiddle(Combo(), row));
        // A click on such a row still closes the list, but row 0 stays current and no
        // SelectionChanged is raised.
        EXPECT_EQ(Combo().isOpen, 0) << row;
        EXPECT_EQ(Combo().GetCurrentIndex(), 0) << row;
    }
    EXPECT_EQ(counts.selection, 0);
}

TEST_F(ComboBoxTest, WheelOverTheClosedFaceTable)
{
    form.combo.SetItemsText(u"A\r\nB\r\nC");
    ASSERT_TRUE(ShowComboForm(form));
    EventCounts counts;
    Count(Combo(), counts);
    MoveOver(Combo(), 10, 10);
    ASSERT_EQ(Combo().mouseInside, 1);
    struct Step {
        int from, delta, to;
    };
    // Toward the user (negative) steps down, away steps up, both wrapping.
    const Step steps[] = {{-1, -120, 0}, {-1, 120, 2}, {2, -120, 0}, {0, 120, 2}, {1, -120, 2}, {1, 120, 0}};
    int raised = 0;
    for (const Step& s : steps) {
        // currentIndex is set directly, so setting the starting row raises no event; only the
        // wheel step counts.
        Combo().currentIndex = s.from;
        Combo().OnComboWheel(s.delta);
        EXPECT_EQ(Combo().GetCurrentIndex(), s.to) << s.from << " " << s.delta;
        // Every step raises SelectionChanged once. From -1, a step down lands on 0 and a step up
        // on the last row, 2.
        EXPECT_EQ(counts.selection, ++raised);
    }
    // Outside the control the wheel does nothing.
    Combo().OnComboMouseLeft();
    Combo().currentIndex = 0;
    Combo().OnComboWheel(-120);
    EXPECT_EQ(Combo().GetCurrentIndex(), 0);
    EXPECT_EQ(counts.selection, raised);
}

TEST_F(ComboBoxTest, WheelStepsOverRowsThatCannotBeChosen)
{
    form.combo.SetItemsText(u"A\r\n[-]\r\nG|0|0||1\r\nD\r\nR|0|0||255");
    ASSERT_TRUE(ShowComboForm(form));
    EventCounts counts;
    Count(Combo(), counts);
    MoveOver(Combo(), 10, 10);
    struct Step {
        int from, delta, to;
    };
    // Rows 1, 2 and 4 are skipped. Down from 0 reaches 3, and down from 3 wraps past 4 to 0. Up
    // from -1 reaches 3, the last row that can be chosen.
    const Step steps[] = {{0, -120, 3}, {3, -120, 0}, {0, 120, 3}, {3, 120, 0}, {-1, 120, 3}};
    for (const Step& s : steps) {
        Combo().currentIndex = s.from;
        Combo().OnComboWheel(s.delta);
        EXPECT_EQ(Combo().GetCurrentIndex(), s.to) << s.from << " " << s.delta;
    }
    EXPECT_EQ(counts.selection, 5);

    // Only rows that cannot be chosen: the wheel leaves the current row alone.
    Combo().SetItemsText(u"[-]\r\nG|0|0||1");
    Combo().currentIndex = -1;
    Combo().OnComboWheel(-120);
    EXPECT_EQ(Combo().GetCurrentIndex(), -1);
    EXPECT_EQ(counts.selection, 5);
    // Without rows the wheel clears the current row and still reports.
    Combo().SetItemsText(u"");
    Combo().OnComboWheel(-120);
    EXPECT_EQ(Combo().GetCurrentIndex(), -1);
    // Six reports: five from the steps above and one here; the case with only unchoosable rows
    // raised none.
    EXPECT_EQ(counts.selection, 6);
}

TEST_F(ComboBoxTest, WheelOverTheOpenListScrolls)
{
    CWString many;
    for (int i = 0; i < 60; ++i)
        many += u"row " + TextFromInteger(i) + u"\r\n";
    form.combo.SetItemsText(many);
    ASSERT_TRUE(ShowComboForm(form));
    ClickAt(Combo(), DropX(), 10);
    ASSERT_TRUE(Combo().scrollBar && Combo().scrollBar->IsControlVisible());
    // Each notch toward the user scrolls one row down; a notch away scrolls one row up.
    Combo().OnComboWheel(-120);
    Combo().OnComboWheel(-120);
    EXPECT_EQ(Combo().firstVisibleRow, 2);
    Combo().OnComboWheel(120);
    EXPECT_EQ(Combo().firstVisibleRow, 1);
}

TEST_F(ComboBoxTest, VetoedOpeningLeavesTheListClosedForTheNextActivation)
{
    ASSERT_TRUE(ShowComboForm(form));
    int veto = 1;
    // A nonzero result from BeforeDropDown vetoes the opening.
    Combo().BeforeDropDown.Bind([&veto](ChengFengZuGeKuang1&) { return veto; });
    Combo().ToggleDropDown();
    EXPECT_EQ(Combo().isOpen, 0);
    veto = 0;
    Combo().ToggleDropDown();
    EXPECT_EQ(Combo().isOpen, 1);
    // openApplied shows that the opening took effect.
    EXPECT_EQ(Combo().openApplied, 1);
}

TEST_F(ComboBoxTest, PressOutsideClosesOnTheCloseTick)
{
    ASSERT_TRUE(ShowComboForm(form));
    bool leftDown = false;
    ClickAt(Combo(), DropX(), 10);
    ASSERT_EQ(Combo().isOpen, 1);
    // The mouse leaves: the tick starts; a press on the scroll bar or in the edit box keeps it open.
    Combo().OnComboMouseLeft();
    EXPECT_TRUE(Combo().closeTimer.IsTimerRunning());
    // The second entry answers key-state queries: the left button reads as down only while
    // leftDown is set.
    SetInputStateForTests({{}, [&leftDown](int key) { return key == kVkLeftButton && leftDown; }});
    // pressInside marks a press on the scroll bar or in the edit box; while the button is held,
    // the tick keeps the list open.
    Combo().pressInside = 1;
    leftDown = true;
    Combo().OnCloseTimerTick();
    EXPECT_EQ(Combo().isOpen, 1);
    // Released: the press is over.
    leftDown = false;
    Combo().OnCloseTimerTick();
    // Once the button is up, the tick clears pressInside and still leaves the list open.
    EXPECT_EQ(Combo().pressInside, 0);
    EXPECT_EQ(Combo().isOpen, 1);
    // A press elsewhere: closed by the running 50 ms timer itself.
    leftDown = true;
    // With the button down again and no press inside, the running timer's tick closes the list.
    EXPECT_TRUE(WaitUntil([&] { return Combo().isOpen == 0; }));
    EXPECT_FALSE(Combo().closeTimer.IsTimerRunning());
    EXPECT_FALSE(Combo().listWindow.IsControlVisible());
}

TEST_F(ComboBoxTest, TheOpenListAndItsScrollBarGoWithTheWindow)
{
    CWString many;
    for (int i = 0; i < 60; ++i)
        many += u"row " + TextFromInteger(i) + u"\r\n";
    form.combo.SetItemsText(many);
    // Showing and destroying the form twice checks that the list and its scroll bar are rebuilt
    // for the new window.
    for (int window = 1; window <= 2; ++window) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(ShowComboForm(form));
        EXPECT_EQ(Combo().isOpen, 0);
        ClickAt(Combo(), DropX(), 10);
        ASSERT_EQ(Combo().isOpen, 1);
        ASSERT_TRUE(Combo().scrollBar);
        EXPECT_TRUE(Combo().scrollBar->HasWindow());
        EXPECT_TRUE(Combo().scrollBar->IsControlVisible());
        Combo().scrollBar->SetScrollPosition(3);
        EXPECT_EQ(Combo().firstVisibleRow, 2);
        // The form goes while the list is open.
        form.DestroyFormWindow();
        // Destroying the form while the list is open resets isOpen, openApplied and
        // firstVisibleRow, and removes the list window.
        EXPECT_EQ(Combo().isOpen, 0);
        EXPECT_EQ(Combo().openApplied, 0);
        EXPECT_EQ(Combo().firstVisibleRow, 0);
        EXPECT_FALSE(Combo().listWindow.HasWindow());
        Settle();
    }
}

TEST_F(ComboBoxTest, LosingTheFocusCloses)
{
    ASSERT_TRUE(ShowComboForm(form));
    // Focus changes are fed through OnFaceFocusChanged; losing focus closes an open list.
    Combo().OnFaceFocusChanged(true);
    EXPECT_EQ(Combo().faceFocused, 1);
    ClickAt(Combo(), DropX(), 10);
    ASSERT_EQ(Combo().isOpen, 1);
    Combo().OnFaceFocusChanged(false);
    EXPECT_EQ(Combo().isOpen, 0);
    EXPECT_EQ(Combo().faceFocused, 0);
    EXPECT_FALSE(Combo().listWindow.IsControlVisible());
}

TEST_F(ComboBoxTest, EditableRightClickPastes)
{
    form.combo.style = 1;
    ASSERT_TRUE(ShowComboForm(form));
    EventCounts counts;
    Count(Combo(), counts);
    Combo().SetCurrentItem(0);
    ASSERT_TRUE(SetClipboardText(u"B"));
    // A right release pastes the clipboard text. Text equal to row B selects row 1. Other text
    // clears both the current and requested row and stays as the combo text. RightClicked is
    // raised both times.
    Combo().OnComboRightUp();
    EXPECT_EQ(Combo().GetCurrentIndex(), 1);
    EXPECT_EQ(Combo().editBox.GetControlText(), u"B");
    ASSERT_TRUE(SetClipboardText(u"not a row"));
    Combo().OnComboRightUp();
    EXPECT_EQ(Combo().GetCurrentIndex(), -1);
    EXPECT_EQ(Combo().requestedIndex, -1);
    EXPECT_EQ(Combo().GetComboText(), u"not a row");
    EXPECT_EQ(counts.right, 2);
    // Editable style: a chosen row raises ItemChosen, not SelectionChanged.
    ClickAt(Combo(), DropX(), 10);
    ClickAt(Combo(), 20, RowMiddle(Combo(), 2));
    EXPECT_EQ(counts.chosen, 1);
    EXPECT_EQ(counts.selection, 0);
    EXPECT_EQ(Combo().GetComboText(), u"C");
}

TEST_F(ComboBoxTest, AddressesFromRows)
{
    ASSERT_TRUE(ShowComboForm(form));
    std::vector<CWString> opened;
    // Shell requests are collected rather than carried out; returning true reports success.
    SetShellHandlerForTests([&opened](const ShellRequest& request) {
        opened.push_back(request.target);
        return true;
    });
    struct Case {
        const char16_t* row;
        int mode;
        const char16_t* expected; // nullptr: nothing opened
    };
    const Case cases[] = {
        {u"主页 example.com", 2, u"http://www.example.com"},
        {u"主页 example.com", 1, u"http://example.com"},
        {u"example.com", 2, u"http://www.example.com"},
        {u"主页 WWW.example.com", 2, u"http://WWW.example.com"},
        {u"  主页   HTTPS://Example.com/a  ", 2, u"HTTPS://Example.com/a"},
        {u"a b c", 2, nullptr},
        {u"主页 httpd.conf", 1, nullptr},
        {u"工具 http-tool.sh", 2, nullptr},
        {u"x example.com", 0, nullptr},
    };
    for (const Case& c : cases) {
        opened.clear();
        // Each case holds one row, made current before the right release.
        Combo().SetItemsText(c.row);
        Combo().SetCurrentItem(0);
        Combo().addressMode = c.mode;
        Combo().OnComboRightUp();
        const auto at = ::testing::Message() << Utf8FromText(c.row) << " mode " << c.mode;
        if (c.expected) {
            ASSERT_EQ(opened.size(), 1u) << at;
            EXPECT_EQ(opened[0], CWString(c.expected)) << at;
        } else {
            EXPECT_TRUE(opened.empty()) << at;
        }
    }
}

TEST_F(ComboBoxTest, ColourModeRowsAndChooser)
{
    form.combo.colourMode = 1;
    form.combo.SetItemsText(u"其他颜色...|-2\r\n红色|255\r\n绿色|65280\r\n白色|-1");
    ASSERT_TRUE(ShowComboForm(form));
    // Setting the colour selects the row whose value is 65280, which is row 2.
    Combo().SetCurrentColour(65280);
    EXPECT_EQ(Combo().GetCurrentIndex(), 2);
    EventCounts counts;
    Count(Combo(), counts);

    // Another row: its value becomes the colour.
    ClickAt(Combo(), DropX(), 10);
    ClickAt(Combo(), 20, RowMiddle(Combo(), 1));
    // Colour rows raise ColourChosen, not SelectionChanged.
    EXPECT_EQ(Combo().currentColour, 255u);
    EXPECT_EQ(counts.colour, 1);
    EXPECT_EQ(counts.selection, 0);

    // Row 0 opens the chooser; closing it without a choice keeps the colour and its row.
    WhenChooserShows([](QWidget* chooser) { chooser->close(); });
    ClickAt(Combo(), DropX(), 10);
    ClickAt(Combo(), 20, RowMiddle(Combo(), 0));
    EXPECT_EQ(Combo().currentColour, 255u);
    EXPECT_EQ(Combo().GetCurrentIndex(), 1);
    EXPECT_EQ(counts.colour, 1);

    // Enter in a field chooses the field's colour.
    WhenChooserShows([](QWidget* chooser) {
        // Typed into the decimal field (0x0000FF: blue), Enter pressed in the R field.
        FieldWithTip(chooser, QStringLiteral("颜色的十进制"))->setText(QStringLiteral("255"));
        QLineEdit* red = FieldWithTip(chooser, QStringLiteral("R，"));
        red->setFocus();
        QTest::keyClick(red, Qt::Key_Return);
    });
    ClickAt(Combo(), DropX(), 10);
    ClickAt(Combo(), 20, RowMiddle(Combo(), 0));
    // The chooser's result becomes the colour, row 0 becomes current and ColourChosen is raised a
    // second time.
    EXPECT_EQ(Combo().currentColour, 0xFF0000u);
    EXPECT_EQ(Combo().GetCurrentIndex(), 0);
    EXPECT_EQ(counts.colour, 2);
}

TEST_F(ComboBoxTest, NestedControlRaisesDropDownToggledWhenClosed)
{
    // With nested set, the combo gets a hostWindow.
    form.nested = true;
    ASSERT_TRUE(ShowComboForm(form));
    EXPECT_NE(Combo().hostWindow.Get(), nullptr);
    EventCounts counts;
    Count(Combo(), counts);
    const JuXingLei before = GetWindowRectInParent(Combo(), true, true);
    ClickAt(Combo(), DropX(), 10);
    // homeRect keeps the place the control had before it opened.
    EXPECT_EQ(Combo().homeRect.left, before.left);
    EXPECT_EQ(Combo().homeRect.top, before.top);
    ClickAt(Combo(), DropX(), 10);
    // Two clicks open and then close the list; DropDownToggled is raised once.
    EXPECT_EQ(counts.toggled, 1);
    const JuXingLei after = GetWindowRectInParent(Combo(), true, true);
    // After closing, the control is back at its old top with the face height.
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.Height(), Combo().faceHeight);
}

TEST_F(ComboBoxTest, DirectChildDoesNotRaiseDropDownToggled)
{
    ASSERT_TRUE(ShowComboForm(form));
    EXPECT_EQ(Combo().hostWindow.Get(), nullptr);
    EventCounts counts;
    Count(Combo(), counts);
    ClickAt(Combo(), DropX(), 10);
    ClickAt(Combo(), DropX(), 10);
    EXPECT_EQ(counts.toggled, 0);
}

TEST_F(ComboBoxTest, RealClickOnTheFaceOpensAndAClickOnTheListChooses)
{
    ASSERT_TRUE(ShowComboForm(form));
    QWidget* face = Combo().faceCanvas.Widget();
    const QPoint drop(Combo().GetDropButtonLeft() + 2, 8);
    // The first entry supplies the cursor's screen position, so code that reads the cursor sees
    // the drop point.
    SetInputStateForTests({[&] { const PointI p = Combo().faceCanvas.ClientToScreen({drop.x(), drop.y()}); return p; }, {}});
    QTest::mouseMove(face, drop);
    QTest::mouseClick(face, Qt::LeftButton, {}, drop);
    ASSERT_EQ(Combo().isOpen, 1);
    QWidget* list = Combo().listWindow.listCanvas.Widget();
    ASSERT_NE(list, nullptr);
    // RowMiddle is in combo coordinates; subtracting ListTop gives coordinates on the list canvas.
    const QPoint onRow(20, RowMiddle(Combo(), 2) - Combo().ListTop());
    SetInputStateForTests({[&] { return Combo().listWindow.listCanvas.ClientToScreen({onRow.x(), onRow.y()}); }, {}});
    // Delivered to the list window's canvas as the window system would (the offscreen platform
    // routes QTest's synthetic input for a second top-level window to the first one).
    const QPointF global = list->mapToGlobal(QPointF(onRow));
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The buttons state holds the left button only during the press.
        QMouseEvent event(type, QPointF(onRow), global, button, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(list, &event);
        if (type == QEvent::MouseMove) {
            // The move alone sets the hover row.
            EXPECT_EQ(Combo().hoverRow, 2);
        }
    }
    EXPECT_EQ(Combo().isOpen, 0);
    EXPECT_EQ(Combo().GetCurrentIndex(), 2);
}
} // namespace
