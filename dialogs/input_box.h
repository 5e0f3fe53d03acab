#pragma once
// ChengFengShuRuKuangLei: the resizable, always-on-top input box around a multi-line editor. It
// either shows a long text read-only (the banner's explanation link shows AppHelpText in it) or
// lets the user edit a text and confirm it with "确定". Optionally a drop-down list offers ready
// texts ("commands"); the user adds, renames and deletes commands of his own, which are kept in
// AppSettings under a command-set name (key "自定义", one command per line; a control character
// in a command, the settings' line-break mark U+001E among them, is stored as U+001B and four
// hexadecimal digits, so that every command reads back whole).
//
// There is one input box per process, AppInputBox. ShowInputBox creates its window, dispatches
// messages until the window is gone and returns whether the user confirmed; the object keeps its
// members between calls, only its window comes and goes. Main thread only.

#include "commandset/position_record.h"
#include "components/drawn_button.h"
#include "dialogs/combo_box.h"
#include "dialogs/super_edit_box.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/painter.h"
#include "framework/ui/picture_box.h"
#include "framework/ui/window_form.h"

#include <cstdint>
#include <optional>

// The key of a command set's section that holds the user's commands.
inline constexpr char16_t kCustomCommandsKey[] = u"自定义";
// The label in front of every user command in the list.
inline constexpr char16_t kCustomCommandLabel[] = u"【自定义】";
// The key under which a stored command list that could not be read whole is kept (followed by
// 2, 3, ... when that key already keeps another one) before the list is written anew.
inline constexpr char16_t kUnreadCommandsKey[] = u"自定义.原值";

class ChengFengShuRuKuangLei : public Object<ChengFengShuRuKuangLei, WindowForm> {
public:
    static constexpr char kClassName[] = "ChengFengShuRuKuangLei";

    // ---- Construction
    ChengFengShuRuKuangLei() { ConstructInputBox(); }
    ChengFengShuRuKuangLei(const ChengFengShuRuKuangLei& other);
    ChengFengShuRuKuangLei& operator=(const ChengFengShuRuKuangLei& other);
    ~ChengFengShuRuKuangLei() override;

    // The window settings (sizable, topmost, Esc closes through the close question) and the
    // children's settings.
    void ConstructInputBox();
    void CopyInputBoxProperties(const ChengFengShuRuKuangLei& source);

    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // ---- Showing
    // result given: input mode, and on "确定" it receives the editor's text; null: read-only.
    // An empty itemsText means no command list; commandSetName names the settings section of the
    // user's commands. 1 when the user confirmed, 0 otherwise or when the box is already open.
    int32_t ShowInputBox(CWConstString prompt, CWConstString title, CWString* result, CWConstString itemsText,
                         CWConstString comboCaption, CWConstString commandSetName);
    // Destroys the window without asking (the main window does so when it closes).
    void DestroyInputBoxWindow();

    // ---- Handlers
    int OnInputBoxShown();
    int OnInputBoxResized();
    int OnInputBoxCloseQuery();
    int OnInputBoxCommandButton(ChengFengAnNiu1& sender);
    int OnInputBoxFilesDropped(WindowControl& sender, const WenBenShuZuLei& paths);
    int OnCustomCommandChosen(ChengFengZuGeKuang1& sender);

    // ---- Commands
    // Rebuilds customCommandsText from the rows above the separator and stores it (in memory)
    // under commandSetName: the last name given, the empty name when none ever was.
    void SaveCustomCommands();
    // Removes a leading "【label】" whose opening bracket lies within the first four characters;
    // changes text in place and returns the result.
    static CWString StripCommandLabel(CWString& text);
    // The non-blank lines of a text, each trimmed.
    static WenBenShuZuLei CommandLines(CWConstString text);
    void ShowInputBoxInfo(CWConstString text, CWConstString title);

    // ---- Members
    CWString customCommandsText;
    CWString commandSetName;
    CWString resultText;
    int32_t confirmed = 0;
    ChengFengWeiZhiLei textMetrics;
    TuPianKuang toolbar;                      // 101
    ChengFengAnNiu1 restoreButton;            // 102
    ChengFengAnNiu1 clearButton;              // 103
    ChengFengAnNiu1 pasteButton;              // 104
    ChengFengAnNiu1 importContentButton;      // 105, never shown
    ChengFengAnNiu1 importPathButton;         // 106, never shown
    ChengFengAnNiu1 okButton;                 // 107
    edit_box promptBox;                       // 108
    painter measureCanvas;                    // 109, hidden
    ChengFengChaoJiBianJiKuang1 editor;       // 110; its tag text is the opening text
    ChengFengAnNiu1 cancelButton;             // 111
    ChengFengZuGeKuang1 commandCombo;         // 112
    ChengFengAnNiu1 addButton;                // 113
    ChengFengAnNiu1 deleteButton;             // 114
    ChengFengAnNiu1 modifyButton;             // 115
    int32_t ignoreNextSelection = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengShuRuKuangLei;
        return std::tuple{CF_FIELD(C, customCommandsText), CF_FIELD(C, commandSetName), CF_FIELD(C, resultText),
                          CF_FIELD(C, confirmed),          CF_FIELD(C, textMetrics),    CF_FIELD(C, toolbar),
                          CF_FIELD(C, restoreButton),      CF_FIELD(C, clearButton),    CF_FIELD(C, pasteButton),
                          CF_FIELD(C, importContentButton), CF_FIELD(C, importPathButton), CF_FIELD(C, okButton),
                          CF_FIELD(C, promptBox),          CF_FIELD(C, measureCanvas),  CF_FIELD(C, editor),
                          CF_FIELD(C, cancelButton),       CF_FIELD(C, commandCombo),   CF_FIELD(C, addButton),
                          CF_FIELD(C, deleteButton),       CF_FIELD(C, modifyButton),   CF_FIELD(C, ignoreNextSelection)};
    }

protected:
    // Two input boxes are equal only when they are the same object.
    bool FieldsEqual(const ObjectBase& other) const override { return this == &other; }
    void CreateChildren() override { CreateInputBoxChildren(); }
    void BindEvents() override {}

private:
    void CreateInputBoxChildren();
    void BindInputBoxEvents();
    void ReadCustomCommands();
    // Puts the lines at the top as user commands, below them the box's own separator row (made
    // when the list has none of the box's own yet).
    void ListCustomCommands(const WenBenShuZuLei& lines);
    // The number of user commands: the rows above the box's own separator row. An item text may
    // hold separator rows of its own; the rows above those are never the user's.
    int32_t CustomCommandCount() const;
    // The current row when it is one of the user's commands (above the separator), else -1.
    int32_t CurrentCustomRow() const;
    // Before the stored list is written over: keeps a value that was not read whole under a
    // key of its own and tells the user so.
    void KeepUnreadStoredCommands();

    // The list holds the separator row the box put above the item rows.
    bool ownSeparator = false;
    // The stored value as it was, while parts of it could not be read (nothing otherwise).
    std::optional<CWString> unreadStoredValue;
    bool windowGone = true;
};
extern template class Object<ChengFengShuRuKuangLei, WindowForm>;

// The one input box of the process: usable only after ConstructAppInputBox.
extern ChengFengShuRuKuangLei& AppInputBox;
// Builds AppInputBox (no window yet) and registers its destruction at process end. Called once,
// by the start-up, on the main thread.
void ConstructAppInputBox();
// Destroys AppInputBox's window when it has one.
void DestroyInputBoxWindow();
