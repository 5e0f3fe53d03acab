// The input box: its two modes, the command list with the user's own commands and their stored
// form, the label rule, dropped files, closing, the layout and screenshots.
#include "dialogs/input_box.h"

#include "commandset/configuration.h"
#include "components/component_helpers.h"
#include "dialogs/app_help_text.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/dpi.h"
#include "framework/ui/message_box.h"

#include "../framework/ui/ui_wait.h"
#include "../support/scale_guard.h"
#include "../support/screenshots.h"
#include "../support/temp_folder.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {
// Three item rows in text|value|icon form. With no stored commands they make up the whole list;
// otherwise they sit below the user's commands and the separator.
constexpr char16_t kItems[] = u"甲|1|0\r\n乙|2|0\r\n丙|3|0";
// The command-set name: the settings section under which the user's commands are stored with
// kCustomCommandsKey.
constexpr char16_t kSet[] = u"测试指令集";

// Records every information box and answers with one button.
class MessageBoxes {
public:
    explicit MessageBoxes(int answer = kIdOk)
    {
        // Every request is recorded and answered with the chosen button, so no box waits for a
        // user.
        SetMessageBoxHandlerForTests([this, answer](const MessageBoxRequest& request) {
            shown.push_back(request);
            return answer;
        });
    }
    // Clearing the handler on destruction ends the recording when the object goes out of scope.
    ~MessageBoxes() { SetMessageBoxHandlerForTests(nullptr); }
    // The handler captures this, so a copy would leave it writing into the original object;
    // copying is therefore deleted.
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    std::vector<MessageBoxRequest> shown;
};

class InputBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static flag keeps the two Construct calls to one per process, however many times the
        // suite is set up.
        static bool built = false;
        if (!built) {
            ConstructAppInputBox();
            ConstructAppHelpText();
        }
        built = true;
    }
    void SetUp() override
    {
        // Every test starts at scale 1.0, with a known two-line help text and freshly reset
        // settings.
        DpiScale = 1.0;
        AppHelpText = u"帮助第一行\r\n帮助第二行";
        AppSettings.ResetObject();
    }
    void TearDown() override
    {
        // Any window a test left open is closed, and pending events are settled before the help
        // text is cleared for the next test.
        box.DestroyInputBoxWindow();
        Settle();
        AppHelpText.clear();
    }

    // Shows the box and runs action while it is open; the action closes it (or the box is
    // closed afterwards without asking). The result of ShowInputBox.
    int32_t ShowAndRun(CWConstString title, CWString* result, CWConstString items, CWConstString setName,
                       const std::function<void()>& action)
    {
        // ShowInputBox does not return while the box is open, so the action is queued on a
        // zero-delay timer and runs inside that call. Afterwards any window still open is
        // destroyed so the call can return. ran proves that the timer fired at all.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            if (box.HasWindow())
                action();
            if (box.HasWindow())
                box.DestroyInputBoxWindow();
        });
        // Passing a result pointer selects input mode, and null selects read-only mode. The first
        // and fifth arguments are left empty here.
        const int32_t shown = box.ShowInputBox(u"", title, result, items, u"", setName);
        EXPECT_TRUE(ran);
        return shown;
    }
    int32_t ShowInput(CWConstString items, CWConstString setName, const std::function<void()>& action)
    {
        // ShowInput always passes a result, so its box is always in input mode.
        CWString result;
        return ShowAndRun(u"", &result, items, setName, action);
    }
    // The settings afresh, with the set's custom commands stored (none when stored is null).
    static void ResetSettingsStoring(const char16_t* stored)
    {
        AppSettings.ResetObject();
        if (stored == nullptr)
            return;
        // SetConfigText writes in the current section, so the section is switched to kSet first.
        AppSettings.currentSection = kSet;
        SetConfigText(kCustomCommandsKey, stored);
    }
    CWString Stored(CWConstString section)
    {
        // Stored moves the current section to the one it reads, and leaves it there for the
        // caller.
        AppSettings.currentSection = CWString(section);
        return AppSettings.GetConfigText(kCustomCommandsKey, u"<none>");
    }
    // Calls the box's command handler directly, with no mouse input.
    void Click(ChengFengAnNiu1& button) { box.OnInputBoxCommandButton(button); }
    CWString Row(int32_t index) { return box.commandCombo.GetItemText(index); }

    // Each test gets its own box, separate from the process's AppInputBox.
    ChengFengShuRuKuangLei box;
};

TEST_F(InputBoxTest, TitleModeAndEditorTextFollowTheCall)
{
    const struct {
        const char* name;
        bool input;
        const char16_t* title;
        const char16_t* helpText;
        const char16_t* expectedTitle;
        const char16_t* expectedEditor;
        bool readOnly;
        const char16_t* cancelTitle;
    } cases[] = {
        {"read-only, empty title", false, u"", u"说明", u"信息：", u"说明", true, u"关闭"},
        {"input, empty title", true, u"", u"说明", u"输入：", u"说明", false, u"取消"},
        {"title given", false, u"疑点说明", u"说明", u"疑点说明", u"说明", true, u"关闭"},
        {"help text -1 keeps the editor's text", true, u"", u"-1", u"输入：", u"上次的内容", false, u"取消"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor is primed with earlier text. The "-1" case then shows it is kept, and every
        // other case shows it is replaced by the help text.
        box.editor.SetRichEditText(u"上次的内容");
        // In this table the help text is what the editor opens with. An empty title gives the
        // mode's default title.
        AppHelpText = c.helpText;
        CWString result;
        // Whether a result pointer is passed is what picks input or read-only mode here.
        ShowAndRun(c.title, c.input ? &result : nullptr, u"", u"", [&] {
            EXPECT_EQ(box.GetControlText(), c.expectedTitle);
            EXPECT_EQ(box.editor.GetRichEditText(), c.expectedEditor);
            EXPECT_EQ(box.editor.IsReadOnly(), c.readOnly);
            EXPECT_EQ(box.cancelButton.GetButtonTitle(), c.cancelTitle);
            EXPECT_EQ(box.okButton.IsControlVisible(), c.input);
            EXPECT_EQ(box.toolbar.IsControlVisible(), c.input);
            EXPECT_FALSE(box.importContentButton.IsControlVisible());
            EXPECT_FALSE(box.importPathButton.IsControlVisible());
            EXPECT_FALSE(box.commandCombo.IsControlVisible());
            EXPECT_TRUE(box.IsTopmost());
            // The opening text is what "恢复" brings back: the help text in input mode only.
            EXPECT_EQ(box.editor.tagText, c.input ? CWString(c.helpText) : CWString());
        });
    }
}

TEST_F(InputBoxTest, ConfirmReturnsTheTextAndClosingOtherwiseReturnsZero)
{
    // The sentinel shows that only confirming writes the result.
    CWString result = u"unchanged";
    EXPECT_EQ(ShowAndRun(u"", &result, u"", u"", [&] {
                  box.editor.SetRichEditText(u"新的内容");
                  // OK returns 1 and copies the editor's text into result.
                  Click(box.okButton);
              }),
              1);
    EXPECT_EQ(result, u"新的内容");

    result = u"unchanged";
    // Cancel returns 0 and leaves the sentinel untouched.
    EXPECT_EQ(ShowAndRun(u"", &result, u"", u"", [&] { Click(box.cancelButton); }), 0);
    EXPECT_EQ(result, u"unchanged");

    // The process's one box, closed by the main window as it closes.
    bool wasOpen = false;
    QTimer::singleShot(0, [&] {
        wasOpen = AppInputBox.HasWindow();
        // The free function closes the process's AppInputBox, whose ShowInputBox then returns 0.
        DestroyInputBoxWindow();
    });
    EXPECT_EQ(AppInputBox.ShowInputBox(u"", u"", &result, u"", u"", u""), 0);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(AppInputBox.HasWindow());

    // A second call while the window is open returns 0 at once and changes nothing.
    EXPECT_EQ(ShowAndRun(u"", &result, u"", u"", [&] {
                  box.editor.SetRichEditText(u"打开中");
                  CWString inner;
                  // The inner call on the already open box returns 0 at once, and the title and
                  // editor keep the outer call's state. The outer call returns 0 because
                  // ShowAndRun closes it without confirming.
                  EXPECT_EQ(box.ShowInputBox(u"", u"另一个", &inner, u"", u"", u""), 0);
                  EXPECT_EQ(box.GetControlText(), u"输入：");
                  EXPECT_EQ(box.editor.GetRichEditText(), u"打开中");
              }),
              0);
}

TEST_F(InputBoxTest, ToolbarButtonsReplaceTheWholeText)
{
    // In input mode the help text is the opening text, which is what restore brings back.
    AppHelpText = u"开头的文字";
    ShowInput(u"", u"", [&] {
        SetClipboardText(u"剪贴板\r\n两行");
        // Pointers to members let one loop press each button on the fixture's box.
        const struct {
            ChengFengAnNiu1 ChengFengShuRuKuangLei::*button;
            const char16_t* expected;
        } steps[] = {
            {&ChengFengShuRuKuangLei::clearButton, u""},
            {&ChengFengShuRuKuangLei::pasteButton, u"剪贴板\r\n两行"},
            {&ChengFengShuRuKuangLei::restoreButton, u"开头的文字"},
        };
        for (const auto& step : steps) {
            // Resetting to "之前" before each click shows that the button replaced the whole text
            // rather than adding to it.
            box.editor.SetRichEditText(u"之前");
            Click(box.*step.button);
            EXPECT_EQ(box.editor.GetRichEditText(), step.expected);
        }
    });
}

TEST_F(InputBoxTest, CloseQuestionOnlyForChangedInput)
{
    const struct {
        const char* name;
        bool input;
        const char16_t* typed;
        int answer;
        size_t questions;
        bool staysOpen;
    } cases[] = {
        {"unchanged input", true, nullptr, kIdCancel, 0, false},
        {"changed input, cancel", true, u"改过", kIdCancel, 1, true},
        {"changed input, OK", true, u"改过", kIdOk, 1, false},
        {"read-only with new text", false, u"改过", kIdCancel, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder answers every question with this case's button. Cancel keeps the box open,
        // and OK lets it close.
        MessageBoxes boxes(c.answer);
        CWString result;
        ShowAndRun(u"", c.input ? &result : nullptr, u"", u"", [&] {
            // Without a typed text the editor still holds its opening text, so nothing counts as
            // changed.
            if (c.typed != nullptr)
                box.editor.SetRichEditText(c.typed);
            box.CloseForm();
            EXPECT_EQ(box.HasWindow(), c.staysOpen);
        });
        // ASSERT guards the index into shown below.
        ASSERT_EQ(boxes.shown.size(), c.questions);
        if (c.questions != 0) {
            EXPECT_EQ(boxes.shown[0].text, u"内容已经修改，确认要放弃？");
            EXPECT_EQ(boxes.shown[0].title, u"信息:");
            EXPECT_EQ(boxes.shown[0].flags, 0x3001u);
        }
    }
}

TEST_F(InputBoxTest, EnterStartsANewLineAndNeverConfirms)
{
    CWString result;
    EXPECT_EQ(ShowAndRun(u"", &result, u"", u"", [&] {
                  // Starting empty makes "ab" sit at position 0.
                  box.editor.SetRichEditText(u"");
                  QWidget* editor = box.editor.Widget();
                  editor->setFocus();
                  QTest::keyClicks(editor, "ab");
                  QTest::keyClick(editor, Qt::Key_Return);
                  QTest::keyClicks(editor, "cd");
                  Settle();
                  EXPECT_TRUE(box.HasWindow());
                  EXPECT_EQ(box.editor.GetRichEditText().find(u"ab"), 0u);
                  // Searching for "\ncd" matches whether the break is stored as LF or CRLF. The
                  // box stays open, and the call returns 0 because it is closed unconfirmed.
                  EXPECT_NE(box.editor.GetRichEditText().find(u"\ncd"), CWString::npos);
              }),
              0);
}

TEST_F(InputBoxTest, ListAndButtonsOnlyWithItemText)
{
    // Commands are stored under kSet, then the section is moved away. If the box read them, it
    // would have to switch back, and the check below would catch that.
    AppSettings.currentSection = kSet;
    SetConfigText(kCustomCommandsKey, u"存的指令");
    AppSettings.currentSection = u"别的";
    // No item text: no list, and the stored commands are not read even with a command set.
    ShowInput(u"", kSet, [&] {
        for (WindowControl* control : std::initializer_list<WindowControl*>{&box.commandCombo, &box.addButton,
                                                                            &box.modifyButton, &box.deleteButton})
            EXPECT_FALSE(control->IsControlVisible());
        EXPECT_EQ(box.commandCombo.ItemCount(), 0);
    });
    EXPECT_TRUE(box.commandSetName.empty());
    EXPECT_EQ(AppSettings.currentSection, u"别的");

    ShowInput(kItems, kSet, [&] {
        EXPECT_TRUE(box.commandCombo.IsControlVisible());
        EXPECT_TRUE(box.addButton.IsControlVisible());
        // One stored command, the separator and three item rows make 5 rows. The user's row
        // carries the label and icon 1, and no row is current.
        ASSERT_EQ(box.commandCombo.ItemCount(), 5);
        EXPECT_EQ(Row(0), u"【自定义】存的指令");
        EXPECT_EQ(box.commandCombo.items[0].iconIndex, 1);
        EXPECT_EQ(Row(1), u"[-]");
        EXPECT_EQ(Row(2), u"甲");
        EXPECT_EQ(box.commandCombo.currentIndex, -1);
    });
}

TEST_F(InputBoxTest, StoredCommandListsAsRead)
{
    const struct {
        // Stored values use \x1E between commands and are read into labelled rows above the item
        // rows. Pieces are trimmed (" 二 " gives 二) and blank ones are dropped. An all-blank value
        // still yields the separator alone. A line with a control character or lone surrogate is
        // dropped, and when that is the only line nothing is listed. ESC plus four hex digits
        // reads as that code unit ("\x1B000E" gives \x0E), while an escape cut short drops its
        // line.
        const char* name;
        const char16_t* stored;
        std::vector<CWString> rows; // above the item text's rows
    } cases[] = {
        {"nothing stored", nullptr, {}},
        {"blank lines", u" \x1E\t\x1E  ", {u"[-]"}},
        {"two commands, stored order", u"一\x1E 二 ", {u"【自定义】一", u"【自定义】二", u"[-]"}},
        {"damaged: not text", u"坏\x01\x02值", {}},
        {"damaged: a lone surrogate", u"坏\xD800值", {}},
        {"one line cannot be read", u"一\x1E坏\x01值\x1E二", {u"【自定义】一", u"【自定义】二", u"[-]"}},
        {"escaped characters", u"a\x1B" u"000Eb\x1E" u"c\x1B" u"001Bd", {u"【自定义】a\x0E" u"b", u"【自定义】c\x1B" u"d", u"[-]"}},
        {"a broken escape", u"\x1B" u"00\x1Eok", {u"【自定义】ok", u"[-]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsStoring(c.stored);
        ShowInput(kItems, kSet, [&] {
            // The three rows of kItems always follow the stored rows.
            ASSERT_EQ(box.commandCombo.ItemCount(), static_cast<int32_t>(c.rows.size() + 3));
            for (size_t i = 0; i < c.rows.size(); ++i)
                EXPECT_EQ(Row(int32_t(i)), c.rows[i]);
        });
        // Opening and closing writes nothing, a damaged value included.
        EXPECT_EQ(AppSettings.GetConfigValue(kSet, kCustomCommandsKey, u"<none>"),
                  c.stored != nullptr ? CWString(c.stored) : CWString(u"<none>"));
    }
}

TEST_F(InputBoxTest, AddModifyAndDeleteUserCommands)
{
    ShowInput(kItems, kSet, [&] {
        // Three lines: a word, an empty line, a word framed by blanks.
        box.editor.SetRichEditText(u"alpha\r\n\r\n  beta  ");
        // Add splits the editor text into lines, trims them, skips blank ones and puts them on top
        // in the editor's order. Row 0 becomes current and the editor text is left as it was.
        Click(box.addButton);
        ASSERT_EQ(box.commandCombo.ItemCount(), 6);
        EXPECT_EQ(Row(0), u"【自定义】alpha");
        EXPECT_EQ(Row(1), u"【自定义】beta");
        EXPECT_EQ(Row(2), u"[-]");
        EXPECT_EQ(box.commandCombo.currentIndex, 0);
        EXPECT_EQ(box.editor.GetRichEditText(), u"alpha\r\n\r\n  beta  ");
        EXPECT_EQ(Stored(kSet), u"alpha\r\nbeta");

        // "修改" takes the first non-blank line only.
        box.commandCombo.SetCurrentItem(1);
        // Modify replaces the current row with the first non-blank line, trimmed. "delta" is
        // ignored.
        box.editor.SetRichEditText(u"\r\n  gamma \r\ndelta");
        Click(box.modifyButton);
        EXPECT_EQ(Row(1), u"【自定义】gamma");
        EXPECT_EQ(Stored(kSet), u"alpha\r\ngamma");

        Click(box.deleteButton); // row 1 is still current
        EXPECT_EQ(Stored(kSet), u"alpha");
        box.commandCombo.SetCurrentItem(0);
        // Deleting the last user command also removes the separator above the item rows, leaving
        // only the three item rows.
        Click(box.deleteButton);
        // The last user command takes the separator with it.
        EXPECT_EQ(box.commandCombo.ItemCount(), 3);
        EXPECT_EQ(box.commandCombo.FindSeparatorItem(), -1);
        EXPECT_EQ(Stored(kSet), u"");
    });
}

TEST_F(InputBoxTest, RefusedCommandActionsSayWhyAndChangeNothing)
{
    const struct {
        const char* name;
        // Each refused case must show exactly one information box, with the box as owner, and
        // change neither the rows nor the stored value. Refusals cover a list with no user
        // commands, an item row (row 2 is "甲"), no current row, and a blank editor text.
        const char16_t* stored; // null: no separator row
        int32_t current;
        const char16_t* editorText;
        ChengFengAnNiu1 ChengFengShuRuKuangLei::*button;
        const char16_t* message;
    } cases[] = {
        {"delete without separator", nullptr, 0, u"x", &ChengFengShuRuKuangLei::deleteButton,
         u"请先选择一个你自己的添加的指令才能删除！"},
        {"modify without separator", nullptr, 0, u"x", &ChengFengShuRuKuangLei::modifyButton,
         u"请先选择一个你自己的添加的指令才能修改！"},
        {"delete below the separator", u"一", 2, u"x", &ChengFengShuRuKuangLei::deleteButton,
         u"请先选择一个你自己的添加的指令才能删除！"},
        {"delete with no current row", u"一", -1, u"x", &ChengFengShuRuKuangLei::deleteButton,
         u"请先选择一个你自己的添加的指令才能删除！"},
        {"modify with a blank text", u"一", 0, u" \r\n ", &ChengFengShuRuKuangLei::modifyButton, u"指令为空，不能修改！"},
        {"add with a blank text", u"一", 0, u"\r\n", &ChengFengShuRuKuangLei::addButton, u"指令为空，不能添加！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsStoring(c.stored);
        MessageBoxes boxes;
        ShowInput(kItems, kSet, [&] {
            // Index -1 leaves the combo with no current row.
            box.commandCombo.SetCurrentItem(c.current);
            box.editor.SetRichEditText(c.editorText);
            // The count is taken before the click to compare with the count after it.
            const int32_t rows = box.commandCombo.ItemCount();
            Click(box.*c.button);
            EXPECT_EQ(box.commandCombo.ItemCount(), rows);
            EXPECT_EQ(box.commandCombo.GetItemText(0), c.stored != nullptr ? u"【自定义】一" : u"甲");
        });
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].title, u"信息:");
        EXPECT_EQ(boxes.shown[0].flags, kMbIconInformation);
        EXPECT_TRUE(boxes.shown[0].hasOwner);
        // Where nothing was stored the key stays absent, so a refusal does not write even an empty
        // value.
        EXPECT_EQ(Stored(kSet), c.stored != nullptr ? CWString(c.stored) : CWString(u"<none>"));
    }
}

// A call with a list but no command-set name stores the user's commands under the name of an
// earlier call, or under the empty name when no call ever gave one; never in whatever section
// the settings happen to be at.
TEST_F(InputBoxTest, CommandsWithoutACommandSetNameGoToTheLastNameGiven)
{
    const struct {
        const char* name;
        const char16_t* earlierName; // given by an earlier call, or null: none ever given
    } cases[] = {
        {"no name ever given", nullptr}, // first: the box is still fresh
        {"a name given earlier", kSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run in order. The first must see a box that has never been given a set name.
        AppSettings.ResetObject();
        // An earlier call that names kSet is what gives a later nameless call a section to use.
        if (c.earlierName != nullptr)
            ShowInput(kItems, c.earlierName, [] {});
        const CWString section = c.earlierName != nullptr ? CWString(c.earlierName) : CWString();
        // The lambda reads the expected section, then moves the current section back to "别的".
        // Every next click therefore starts away from that section, and would write under "别的" if
        // the box used the current section.
        const auto storedThenElsewhere = [&] {
            const CWString stored = Stored(section);
            AppSettings.currentSection = u"别的";
            return stored;
        };
        AppSettings.currentSection = u"别的";
        ShowInput(kItems, u"", [&] {
            box.editor.SetRichEditText(u"甲指令\r\n乙指令");
            Click(box.addButton);
            EXPECT_EQ(storedThenElsewhere(), u"甲指令\r\n乙指令");
            box.commandCombo.SetCurrentItem(1);
            box.editor.SetRichEditText(u"丙指令");
            Click(box.modifyButton);
            EXPECT_EQ(storedThenElsewhere(), u"甲指令\r\n丙指令");
            box.commandCombo.SetCurrentItem(0);
            Click(box.deleteButton);
            EXPECT_EQ(storedThenElsewhere(), u"丙指令");
        });
        // The box keeps the earlier name, or the empty one, as its commandSetName after the
        // nameless call.
        EXPECT_EQ(box.commandSetName, section);
        EXPECT_EQ(AppSettings.GetConfigValue(u"别的", kCustomCommandsKey, u"<none>"), u"<none>");
        WenBenShuZuLei sections;
        // Only one section exists afterwards, the one written under. Nothing landed in "别的".
        EXPECT_EQ(AppSettings.ListConfigSections(sections, u"", u"", false), 1);
    }
}

TEST_F(InputBoxTest, CopiesCarryTheMembersAndEqualOnlyThemselves)
{
    // Every member checked below is set to a non-default value so the copy cannot match by chance.
    box.customCommandsText = u"一\r\n二";
    box.commandSetName = kSet;
    box.resultText = u"结果";
    box.confirmed = 1;
    box.editor.tagText = u"开头";
    ChengFengShuRuKuangLei copy(box);
    EXPECT_EQ(copy.customCommandsText, box.customCommandsText);
    EXPECT_EQ(copy.commandSetName, box.commandSetName);
    EXPECT_EQ(copy.resultText, box.resultText);
    EXPECT_EQ(copy.confirmed, 1);
    EXPECT_EQ(copy.editor.tagText, u"开头");
    EXPECT_TRUE(copy.IsTopmost());
    // EqualsObject holds for the box against itself. The copy carries the same members yet
    // compares unequal.
    EXPECT_TRUE(box.EqualsObject(box));
    EXPECT_FALSE(copy.EqualsObject(box));
}

TEST_F(InputBoxTest, StripCommandLabelRule)
{
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"【自定义】echo hi", u"echo hi"},
        {u"abc【标签】rest", u"rest"},          // bracket at the fourth character
        {u"abcd【标签】rest", u"abcd【标签】rest"}, // at the fifth: whole
        {u"【一】【二】x", u"【二】x"},          // only the first label
        {u"【没有结尾", u"【没有结尾"},
        {u"plain", u"plain"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        CWString text = c.text;
        EXPECT_EQ(ChengFengShuRuKuangLei::StripCommandLabel(text), c.expected);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(InputBoxTest, ChoosingARowOrTurningTheWheelReplacesTheEditorText)
{
    AppSettings.currentSection = kSet;
    SetConfigText(kCustomCommandsKey, u"first");
    // Row 0 is the stored "first", row 1 the separator, and rows 2 and 3 the item rows. The editor
    // then gets the row's text with any label stripped, so row 3 gives "乙".
    ShowAndRun(u"", nullptr, u"甲|1|0\r\nabc【标签】乙|2|0", kSet, [&] {
        box.editor.SetRichEditText(u"old");
        box.commandCombo.SetCurrentItem(0);
        // Choosing the user's row puts its command, without the 【自定义】 label, into the editor.
        box.OnCustomCommandChosen(box.commandCombo);
        EXPECT_EQ(box.editor.GetRichEditText(), u"first");

        // The wheel over the closed list steps through the choosable rows (the separator is skipped).
        box.commandCombo.mouseInside = 1;
        const struct {
            int delta;
            int32_t row;
            const char16_t* text;
        } steps[] = {{-120, 2, u"甲"}, {-120, 3, u"乙"}, {120, 2, u"甲"}, {120, 0, u"first"}};
        for (const auto& step : steps) {
            box.commandCombo.OnComboWheel(step.delta);
            EXPECT_EQ(box.commandCombo.currentIndex, step.row);
            EXPECT_EQ(box.editor.GetRichEditText(), step.text);
        }
    });
}

TEST_F(InputBoxTest, DroppedFilesBecomeTextOnlyOverTheReadOnlyHelp)
{
    TempFolder folder;
    // A script that would leave a marker behind if anything ran it.
    const std::string script = folder.NativeJoin("run-me.sh");
    // The script, if it were ever run, would create a "ran" file in the folder. Its absence at the
    // end shows the drop only inserted the path.
    std::ofstream(script) << "#!/bin/sh\ntouch '" << folder.NativeJoin("ran") << "'\n";
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string note = folder.NativeJoin("note.txt");
    std::ofstream(note) << "x";
    MessageBoxes boxes;
    ShowAndRun(u"", nullptr, u"", u"", [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(script)), QUrl::fromLocalFile(QString::fromStdString(note))});
        // The viewport of the plain text edit is the widget that receives the drag events.
        QWidget* target = qobject_cast<QPlainTextEdit*>(box.editor.Widget())->viewport();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter event goes first so that the viewport accepts the drop that follows.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QCoreApplication::sendEvent(target, &drop);
        Settle();
        // Both paths are joined by CRLF in drop order, replacing the help text while the editor
        // stays read-only.
        EXPECT_EQ(box.editor.GetRichEditText(),
                  QString::fromStdString(script + "\r\n" + note).toStdU16String());
        EXPECT_TRUE(box.editor.IsReadOnly());
        // Closing the read-only box asks nothing.
        box.CloseForm();
        EXPECT_FALSE(box.HasWindow());
    });
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.NativeJoin("ran"))));
}

TEST_F(InputBoxTest, LayoutAtOneHundredPercent)
{
    ShowInput(kItems, kSet, [&] {
        // At scale 1.0 the toolbar is 581×45 with control id 101, and the modify button has id
        // 115.
        EXPECT_EQ(box.toolbar.GetControlWidth(), 581);
        EXPECT_EQ(box.toolbar.GetControlHeight(), 45);
        EXPECT_EQ(box.toolbar.GetControlId(), 101);
        EXPECT_EQ(box.modifyButton.GetControlId(), 115);
        // kKeepPosition keeps the window where it is and resizes it only. The client size is read
        // back after the resize settles.
        box.MoveControl(kKeepPosition, kKeepPosition, 884, 610);
        Settle();
        const int width = box.GetClientWidth(), height = box.GetClientHeight();
        // The layout keeps 5-pixel margins. The prompt spans the width minus 10, and the combo
        // takes the prompt width minus three 70-wide buttons and 5 more: for a prompt 600 wide,
        // 600 - 210 - 5 = 385. Each button starts 69 after the previous one, so neighbours overlap
        // by one pixel.
        EXPECT_EQ(box.promptBox.GetControlWidth(), width - 10);
        EXPECT_EQ(box.cancelButton.GetControlLeft() + box.cancelButton.GetControlWidth(), width - 5);
        EXPECT_EQ(box.okButton.GetControlLeft() + box.okButton.GetControlWidth() + 5, box.cancelButton.GetControlLeft());
        EXPECT_EQ(box.commandCombo.GetControlWidth(), box.promptBox.GetControlWidth() - 3 * 70 - 5);
        EXPECT_EQ(box.addButton.GetControlLeft(), box.commandCombo.GetControlLeft() + box.commandCombo.GetControlWidth() + 7);
        EXPECT_EQ(box.modifyButton.GetControlLeft(), box.addButton.GetControlLeft() + 70 - 1);
        EXPECT_EQ(box.deleteButton.GetControlLeft(), box.modifyButton.GetControlLeft() + 70 - 1);
        EXPECT_EQ(box.deleteButton.GetControlTop(), box.commandCombo.GetControlTop());
        EXPECT_EQ(box.editor.GetControlTop(), box.commandCombo.GetControlTop() + box.commandCombo.GetControlHeight() + 5);
        EXPECT_EQ(box.toolbar.GetControlTop(), box.editor.GetControlTop() + box.editor.GetControlHeight() + 5);
        EXPECT_EQ(box.toolbar.GetControlTop() + box.toolbar.GetControlHeight(), height - 5);
    });
}

// ---- The command list over several showings

// An item text longer than the list can show at once.
CWString ManyItems(int count)
{
    // Row i is "命令(i+1)|i|0", joined by CRLF with no trailing break, so count rows come out with
    // no empty last row.
    CWString text;
    for (int i = 0; i < count; ++i)
        text += (i ? u"\r\n" : u"") + CWString(u"命令") + TextFromInteger(i + 1) + u"|" + TextFromInteger(i) + u"|0";
    return text;
}

TEST_F(InputBoxTest, EveryShowingHasAWorkingScrollBar)
{
    // The same box is shown three times. Each showing must give its list a working scroll bar. No
    // set name is passed, so the list holds exactly the 40 item rows.
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        ShowInput(ManyItems(40), u"", [&] {
            ChengFengZuGeKuang1& combo = box.commandCombo;
            // The list is opened only once the combo has been shown and its face has a height.
            ASSERT_TRUE(WaitUntil([&] { return combo.shown != 0 && combo.faceHeight > 0; }));
            combo.ToggleDropDown();
            ASSERT_EQ(combo.isOpen, 1);
            ASSERT_TRUE(combo.scrollBar);
            ChengFengGunDongTiao2& bar = *combo.scrollBar;
            ASSERT_TRUE(bar.HasWindow());
            // The bar lies in this showing's list window and can be seen there.
            EXPECT_EQ(bar.Widget()->window(), combo.listWindow.Widget());
            EXPECT_TRUE(bar.Widget()->isVisible());
            EXPECT_EQ(bar.total, 40);
            // Moving the bar or turning the wheel scrolls the list.
            bar.SetScrollPosition(5);
            // Scroll position 5 shows row 4 first, and one wheel step down moves it to 5.
            EXPECT_EQ(combo.firstVisibleRow, 4);
            combo.OnComboWheel(-120);
            EXPECT_EQ(combo.firstVisibleRow, 5);
            // The list is closed again before ShowAndRun destroys the box.
            combo.ToggleDropDown();
        });
    }
}

TEST_F(InputBoxTest, ClosingTheBoxClosesItsList)
{
    const struct {
        const char* name;
        std::function<void(ChengFengShuRuKuangLei&)> close;
    } cases[] = {
        {"Esc", [](ChengFengShuRuKuangLei& b) { QTest::keyClick(b.editor.Widget(), Qt::Key_Escape); }},
        {"close box", [](ChengFengShuRuKuangLei& b) { b.CloseForm(); }},
        {"main window closes", [](ChengFengShuRuKuangLei& b) { b.DestroyInputBoxWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The combo is a member of the box, so the reference stays valid over both showings.
        ChengFengZuGeKuang1& combo = box.commandCombo;
        ShowInput(kItems, u"", [&] {
            ASSERT_TRUE(WaitUntil([&] { return combo.shown != 0 && combo.faceHeight > 0; }));
            combo.ToggleDropDown();
            ASSERT_EQ(combo.isOpen, 1);
            c.close(box);
            EXPECT_FALSE(box.HasWindow());
        });
        // However the box closed, the list's open flags are cleared.
        EXPECT_EQ(combo.isOpen, 0);
        EXPECT_EQ(combo.openApplied, 0);
        // The next showing starts with the list closed, and a click opens it.
        ShowInput(kItems, u"", [&] {
            ASSERT_TRUE(WaitUntil([&] { return combo.shown != 0 && combo.faceHeight > 0; }));
            EXPECT_EQ(combo.isOpen, 0);
            // The list window may or may not exist on the new showing, but it must not be visible
            // before a click.
            EXPECT_FALSE(combo.listWindow.HasWindow() && combo.listWindow.IsControlVisible());
            combo.ToggleDropDown();
            EXPECT_EQ(combo.isOpen, 1);
            EXPECT_TRUE(combo.listWindow.IsControlVisible());
        });
    }
}

// ---- The user's commands and the item text's own rows

TEST_F(InputBoxTest, ItemRowsAboveAnItemSeparatorAreNeverUserCommands)
{
    // The item text has its own separator. The user's rows and the box's separator go above it,
    // and with nothing stored the box adds no separator of its own.
    constexpr char16_t kItemsWithSeparator[] = u"甲|1|0\r\n乙|2|0\r\n[-]\r\n丙|3|0";
    const struct {
        const char* name;
        const char16_t* stored;
        std::vector<CWString> rows;
        const char16_t* storedAfterAdd;
    } cases[] = {
        {"commands stored", u"mine", {u"【自定义】mine", u"[-]", u"甲", u"乙", u"[-]", u"丙"}, u"added\r\nmine"},
        {"nothing stored", nullptr, {u"甲", u"乙", u"[-]", u"丙"}, u"added"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsStoring(c.stored);
        MessageBoxes boxes;
        ShowInput(kItemsWithSeparator, kSet, [&] {
            ChengFengZuGeKuang1& combo = box.commandCombo;
            ASSERT_EQ(combo.ItemCount(), static_cast<int32_t>(c.rows.size()));
            for (size_t i = 0; i < c.rows.size(); ++i)
                EXPECT_EQ(Row(int32_t(i)), c.rows[i]);
            box.editor.SetRichEditText(u"added");
            Click(box.addButton);
            EXPECT_EQ(Stored(kSet), c.storedAfterAdd);
            // An item row is not the user's to change or delete.
            const int32_t itemRow = combo.ItemCount() - 4;
            ASSERT_EQ(Row(itemRow), u"甲");
            for (ChengFengAnNiu1* button : {&box.modifyButton, &box.deleteButton}) {
                combo.SetCurrentItem(itemRow);
                Click(*button);
            }
            // Both modify and delete on the item row are refused, each with one message.
            EXPECT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(Row(itemRow), u"甲");
            EXPECT_EQ(Stored(kSet), c.storedAfterAdd);
            // Deleting every user command takes the box's separator and leaves the item text's.
            const int32_t userRows = c.stored != nullptr ? 2 : 1;
            for (int32_t i = 0; i < userRows; ++i) {
                combo.SetCurrentItem(0);
                Click(box.deleteButton);
            }
            EXPECT_EQ(Stored(kSet), u"");
            // The item text's four rows remain, including its own "[-]" at row 2.
            ASSERT_EQ(combo.ItemCount(), 4);
            EXPECT_EQ(Row(0), u"甲");
            EXPECT_EQ(Row(2), u"[-]");
        });
    }
}

TEST_F(InputBoxTest, StoredCommandsReadBackWholeWhateverTheyHold)
{
    ResetSettingsStoring(nullptr);
    // A control character, the settings' line-break mark and the escape character itself, each
    // within one command.
    const std::vector<CWString> commands = {u"a\x0E" u"b", u"c\x1E" u"d", u"e\x1B" u"0041f", u"tab\there"};
    ShowInput(kItems, kSet, [&] {
        // Commands are added in reverse because add puts each one on top, so the list ends in the
        // vector's order.
        for (auto command = commands.rbegin(); command != commands.rend(); ++command) {
            box.editor.SetRichEditText(*command);
            Click(box.addButton);
        }
    });
    const CWString stored = AppSettings.GetConfigValue(kSet, kCustomCommandsKey, u"");
    // Exactly three \x1E marks separate four commands, so the \x1E inside one command was escaped.
    // \x0E is absent, so it was escaped too.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), u'\x1E'), 3) << "the marks between four commands only";
    EXPECT_EQ(stored.find(u'\x0E'), CWString::npos);
    MessageBoxes boxes;
    ShowInput(kItems, kSet, [&] {
        // The list holds four commands, the separator and three item rows.
        ASSERT_EQ(box.commandCombo.ItemCount(), static_cast<int32_t>(commands.size() + 4));
        for (size_t i = 0; i < commands.size(); ++i)
            EXPECT_EQ(Row(int32_t(i)), kCustomCommandLabel + commands[i]);
        // Chosen, a command comes back into the editor as it was typed.
        box.commandCombo.SetCurrentItem(1);
        box.OnCustomCommandChosen(box.commandCombo);
        EXPECT_EQ(box.editor.GetRichEditText(), commands[1]);
        // The list was read whole: changing it keeps nothing aside and says nothing.
        box.commandCombo.SetCurrentItem(3);
        // A list that was read whole is written over directly: no message, and no copy under
        // kUnreadCommandsKey.
        Click(box.deleteButton);
    });
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(AppSettings.GetConfigValue(kSet, kUnreadCommandsKey, u"<none>"), u"<none>");
}

TEST_F(InputBoxTest, AStoredListNotReadWholeIsKeptBeforeItIsWrittenOver)
{
    // "good" and "other" are readable, and the middle line holds \x01, so the value is not read
    // whole.
    const CWString unread = u"good\x1E坏\x01值\x1Eother";
    const struct {
        const char* name;
        const char16_t* keptBefore; // already under the first key, or null
        const char16_t* key;
    } cases[] = {
        {"first key free", nullptr, kUnreadCommandsKey},
        {"first key keeps this value", u"good\x1E坏\x01值\x1Eother", kUnreadCommandsKey},
        {"first key keeps another value", u"older", u"自定义.原值2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsStoring(unread.c_str());
        if (c.keptBefore != nullptr)
            AppSettings.SetConfigValue(kSet, kUnreadCommandsKey, c.keptBefore);
        MessageBoxes boxes;
        ShowInput(kItems, kSet, [&] {
            EXPECT_EQ(Row(0), u"【自定义】good");
            EXPECT_EQ(Row(1), u"【自定义】other");
            box.editor.SetRichEditText(u"new");
            // The first write keeps the old value aside and says so once, naming the key. The
            // second add writes over a list the box now holds whole, so no second message appears.
            Click(box.addButton);
            // Said once; the next change writes over a list that was read whole.
            box.editor.SetRichEditText(u"newer");
            Click(box.addButton);
        });
        // The unreadable line is gone from the stored list, while the readable ones remain below
        // the new commands.
        EXPECT_EQ(Stored(kSet), u"newer\r\nnew\r\ngood\r\nother");
        EXPECT_EQ(AppSettings.GetConfigValue(kSet, c.key, u"<none>"), unread);
        if (c.keptBefore != nullptr) {
            // A value already under the first key is left as it was.
            EXPECT_EQ(AppSettings.GetConfigValue(kSet, kUnreadCommandsKey, u"<none>"), c.keptBefore);
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(c.key), CWString::npos);
        EXPECT_EQ(boxes.shown[0].title, u"信息:");
    }
}

// A later call without a name writes under the name that found the value unreadable: the value
// is kept all the same, and the user is told where.
TEST_F(InputBoxTest, AStoredListNotReadWholeIsKeptWhenACallWithoutANameWritesOverIt)
{
    const CWString unread = u"good\x1E坏\x01值";
    ResetSettingsStoring(unread.c_str());
    MessageBoxes boxes;
    // The named showing reads the value, finds it unreadable and writes nothing.
    ShowInput(kItems, kSet, [] {});
    // The nameless showing writes under kSet, the last name given, and still keeps the old value
    // aside first.
    ShowInput(kItems, u"", [&] {
        box.editor.SetRichEditText(u"new");
        Click(box.addButton);
    });
    EXPECT_EQ(Stored(kSet), u"new");
    EXPECT_EQ(AppSettings.GetConfigValue(kSet, kUnreadCommandsKey, u"<none>"), unread);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(kUnreadCommandsKey), CWString::npos);
}

// ---- The open list on two showings, seen

// Where the open list window lies in a picture grabbed from the box's client area.
QPoint ListOffset(const ChengFengShuRuKuangLei& shown)
{
    const JuXingLei list = shown.commandCombo.listWindow.GetWindowScreenRect();
    const JuXingLei client = shown.GetClientScreenRect();
    // The list window's screen position minus the client area's gives its place in a grab of the
    // client area.
    return {list.left - client.left, list.top - client.top};
}

// The box with its open list drawn where the list window lies on the screen.
QImage GrabWithOpenList(ChengFengShuRuKuangLei& shown)
{
    // The box's grab does not contain the separate list window, so the list is painted on at its
    // offset.
    QImage shot = shown.Widget()->grab().toImage();
    const ComboListWindow& list = shown.commandCombo.listWindow;
    if (list.HasWindow() && list.IsControlVisible()) {
        QPainter painter(&shot);
        painter.drawImage(ListOffset(shown), list.Widget()->grab().toImage());
    }
    return shot;
}

TEST_F(InputBoxTest, OpenListScreenshotsOnTheFirstAndSecondShowing)
{
    for (double scale : {1.0, 2.0}) {
        // The guard sets this scale only for the current iteration.
        ScaleGuard guard(scale);
        // A box of its own per scale: its controls keep the fonts they were made with.
        ChengFengShuRuKuangLei scaled;
        const std::string suffix = scale == 1.0 ? "1x" : "2x";
        ResetSettingsStoring(u"ping 127.0.0.1\x1E" u"ipconfig /all");
        AppHelpText = u"";
        for (const std::string showing : {"first", "second"}) {
            SCOPED_TRACE(showing + " showing, " + suffix);
            QImage shot;
            QRect bar, list;
            bool saved = false;
            QTimer::singleShot(0, [&] {
                ChengFengZuGeKuang1& combo = scaled.commandCombo;
                if (!WaitUntil([&] { return combo.shown != 0 && combo.faceHeight > 0; }))
                    return;
                combo.ToggleDropDown();
                // Row 3 is made current while the list is open, so the picture shows a chosen row.
                combo.SetCurrentItem(3);
                Settle();
                if (combo.scrollBar && combo.scrollBar->HasWindow())
                    bar = RectInWindow(*combo.scrollBar, combo.listWindow).translated(ListOffset(scaled));
                list = RectInWindow(combo.listWindow.listCanvas, combo.listWindow).translated(ListOffset(scaled));
                shot = GrabWithOpenList(scaled);
                saved = SaveScreenshot(shot, "input-box-list-" + showing + "-" + suffix + ".png");
                // Closed while the list is open, as Esc closes it.
                QTest::keyClick(scaled.editor.Widget(), Qt::Key_Escape);
            });
            CWString result;
            // The call opens with two stored commands, the separator and 30 item rows, more than
            // the open list can show at once.
            scaled.ShowInputBox(u"请输入要执行的命令，可以从右边的列表中选择常用命令：", u"", &result, ManyItems(30),
                                u"常用：", kSet);
            EXPECT_FALSE(scaled.HasWindow());
            EXPECT_TRUE(saved);
            // The list's rows and its scroll bar are in the picture.
            ASSERT_FALSE(bar.isEmpty());
            // Dark text must appear in the list area left of the bar, and some non-white pixel in
            // the bar itself.
            EXPECT_TRUE(AnyPixelIn(shot, list.adjusted(0, 0, -bar.width(), 0), IsDarkInk));
            EXPECT_TRUE(AnyPixelIn(shot, bar, [](QColor c) { return c != QColor(Qt::white); }));
        }
    }
}

// ---- Screenshots

TEST_F(InputBoxTest, Screenshots)
{
    for (double scale : {1.0, 2.0}) {
        // Text measures and scaled lengths are taken once per process at its one scale.
        ScaleGuard guard(scale);
        // A box of its own per scale: its controls keep the fonts they were made with.
        ChengFengShuRuKuangLei box;
        const std::string suffix = scale == 1.0 ? "1x" : "2x";
        AppHelpText = u"澄枫·软件匣舟 使用说明\r\n\r\n1. 点击软件名称即可打开，尚未下载的软件会先下载。\r\n"
                      u"2. 右击托盘图标可以退出。\r\n3. 搜索框支持拼音首字母。";
        bool saved = false;
        QImage shot;
        // Where the controls lie in the picture, with the red mark of 关闭 and the green ones of 确定
        // and of the prompt: a blank box shows none of them.
        QRect editor, closeButton, okButton, prompt;
        // isRed and isGreen are thresholds on the colour channels for the button and prompt marks
        // found in the grab.
        const auto isRed = [](QColor c) { return c.red() > 0xC0 && c.green() < 0x80 && c.blue() < 0x80; };
        const auto isGreen = [](QColor c) { return c.green() > c.red() + 0x40 && c.green() > c.blue() + 0x40; };
        QTimer::singleShot(0, [&] {
            Settle();
            shot = box.Widget()->grab().toImage();
            saved = SaveScreenshot(shot, "input-box-help-" + suffix + ".png");
            editor = RectInWindow(box.editor, box);
            closeButton = RectInWindow(box.cancelButton, box);
            // The box is closed unconfirmed, so ShowInputBox returns and the checks below run.
            box.DestroyInputBoxWindow();
        });
        // A null result gives the read-only box with the help text and its given title.
        box.ShowInputBox(u"", u"疑点说明", nullptr, u"", u"", u"");
        EXPECT_TRUE(saved);
        EXPECT_TRUE(AnyPixelIn(shot, editor, IsDarkInk)) << "the help text, " << suffix;
        EXPECT_TRUE(AnyPixelIn(shot, closeButton, isRed)) << suffix;

        // Two stored commands fill the list for the command-mode picture.
        ResetSettingsStoring(u"ping 127.0.0.1\x1E" u"ipconfig /all");
        AppHelpText = u"";
        saved = false;
        CWString result;
        QTimer::singleShot(0, [&] {
            box.editor.SetRichEditText(u"ping 127.0.0.1");
            Settle();
            shot = box.Widget()->grab().toImage();
            saved = SaveScreenshot(shot, "input-box-commands-" + suffix + ".png");
            editor = RectInWindow(box.editor, box);
            okButton = RectInWindow(box.okButton, box);
            prompt = RectInWindow(box.promptBox, box);
            box.DestroyInputBoxWindow();
        });
        // This time a result pointer and the item text give the input box with the command list
        // and its buttons.
        box.ShowInputBox(u"请输入要执行的命令，可以从右边的列表中选择常用命令：", u"", &result,
                         u"dir|1|0\r\ncd ..|2|0\r\ntree|3|0", u"常用：", kSet);
        EXPECT_TRUE(saved);
        EXPECT_TRUE(AnyPixelIn(shot, editor, IsDarkInk)) << "the command, " << suffix;
        EXPECT_TRUE(AnyPixelIn(shot, okButton, isGreen)) << suffix;
        EXPECT_TRUE(AnyPixelIn(shot, prompt, isGreen)) << suffix;
    }
}
} // namespace
