/*
 * Runs a modal window that either takes text in an editor or shows it read-only, with an optional
 * list of commands above the editor. ShowInputBox sets the controls for the mode and fills the
 * list from the given item text and, for a new set name, that set's stored custom commands. It
 * then pumps messages until the window is destroyed, returns confirmed and hands back the editor
 * text on OK. Custom commands sit above the box's own separator at the top of the list. Adding,
 * changing or deleting one rewrites them all to the settings with control characters escaped.
 */
#include "dialogs/input_box.h"

#include "commandset/configuration.h"
#include "commandset/dropped_paths.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "dialogs/app_help_text.h"
#include "dialogs/startup_slot.h"
#include "framework/ui/clipboard.h"
#include "framework/core/colour.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/ui/resources.h"
#include "framework/core/text_pieces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Font descriptions for the buttons, the prompt, the hidden measuring canvas and the editor.
constexpr char16_t kButtonFont[] = u"微软雅黑, 16, 0, 0, 0, 0, 0";
constexpr char16_t kPromptFont[] = u"微软雅黑, 12, 0, 0, 0, 0, 0";
constexpr char16_t kMeasureFont[] = u"微软雅黑, 13, 0, 0, 0, 0, 0";
constexpr char16_t kEditorFont[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";
constexpr char16_t kInfoTitle[] = u"信息:";
constexpr ColorRef kPromptColour = 0x008000;
constexpr ColorRef kReadOnlyBackground = 0xECECEC;
constexpr ColorRef kInputBackground = 0xFFFFFF;
// A text that marks the editor's opening text as "keep what the editor holds".
constexpr char16_t kKeepEditorText[] = u"-1";

// Picture resources of the buttons and of the command list's two pictures.
enum PictureResource : int {
    // Resource ids passed to LoadResourceBytes for the button pictures and to SetItemIcon for the
    // list's two pictures.
    kRestorePicture = 513,
    kClearPicture = 514,
    kPastePicture = 515,
    kImportContentPicture = 516,
    kImportPathPicture = 517,
    kOkPicture = 518,
    kCancelPicture = 519,
    kListPicture = 520,
    kCustomCommandPicture = 521,
    kAddPicture = 522,
    kDeletePicture = 523,
};

// Sets the title when one is given and loads the normal-state picture. A nonzero design size also
// gives the button the large font and a square icon of that size; 0 keeps both as they are.
void SetUpButton(ChengFengAnNiu1& button, const char16_t* title, int picture, int iconDesignSize)
{
    if (title != nullptr)
        button.SetButtonTitle(title);
    if (iconDesignSize != 0) {
        button.fontDescription = kButtonFont;
        button.iconWidth = button.iconHeight = iconDesignSize;
    }
    button.svgSources[kButtonNormal] = LoadResourceBytes(picture);
}

// Escape character that begins a four-digit hexadecimal code in a stored command.
constexpr char16_t kCommandEscape = u'\x1B';
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether text[i] is a control character other than tab (the escape character among them) or
// half of a surrogate pair standing alone: what a command is stored with escaped, and what a
// stored line may not hold bare.
bool IsUnsafeInStoredCommand(CWConstString text, size_t i)
{
    // Tab is the only control character kept bare.
    const char16_t c = text[i];
    if (c < 0x20)
        return c != u'\t';
    // A high half needs a low half right after it, and a low half needs a high half right before
    // it.
    if (IsHighSurrogate(c))
        return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
    if (IsLowSurrogate(c))
        return i == 0 || !IsHighSurrogate(text[i - 1]);
    return false;
}

// One stored line back as the command it was written from; false when it cannot be read.
bool DecodeStoredCommand(CWConstString line, CWString& command)
{
    command.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != kCommandEscape) {
            if (IsUnsafeInStoredCommand(line, i))
                return false;
            command += line[i];
            continue;
        }
        // An escape needs four more characters after it.
        if (line.size() - i < 5)
            return false;
        char16_t value = 0;
        // Reads four upper-case hexadecimal digits: ESC "001E" reads back as U+001E, and
        // lower-case digits make the line unreadable.
        for (size_t k = i + 1; k <= i + 4; ++k) {
            // The digits as they are written: upper case.
            const size_t digit = CWConstString(kHexDigits).find(line[k]);
            if (digit == CWConstString::npos)
                return false;
            value = static_cast<char16_t>(value * 16 + digit);
        }
        // A command never holds a line break; this escape was not written here.
        if (value == u'\r' || value == u'\n')
            return false;
        command += value;
        i += 4;
    }
    return true;
}

// A command as it is stored: a control character (the settings' line-break mark U+001E and
// U+001B among them) and a lone surrogate half as U+001B followed by four hexadecimal digits,
// so that the stored value holds none of them bare.
CWString EncodeStoredCommand(CWConstString command)
{
    CWString stored;
    stored.reserve(command.size());
    for (size_t i = 0; i < command.size(); ++i) {
        const char16_t c = command[i];
        if (!IsUnsafeInStoredCommand(command, i)) {
            stored += c;
            continue;
        }
        stored += kCommandEscape;
        // Writes four hexadecimal digits, most significant first: U+001B is written ESC "001B" and
        // a lone U+D800 ESC "D800".
        for (int shift = 12; shift >= 0; shift -= 4)
            stored += kHexDigits[(c >> shift) & 0xF];
    }
    return stored;
}

// The stored value as far as it can be read: its lines (at CR or LF), each decoded, joined with
// "\r\n". A line that cannot be read is left out, and whole becomes false.
CWString ReadStoredCommands(CWConstString stored, bool& whole)
{
    whole = true;
    CWString readable;
    CWString command;
    size_t begin = 0;
    // Runs one past the end so the last line is decoded too. With CR LF, the empty piece between
    // CR and LF decodes to an empty command, and CommandLines drops such empty lines later.
    for (size_t i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && stored[i] != u'\r' && stored[i] != u'\n')
            continue;
        // Decoded before any trimming: an escape may stand at either end of a line.
        if (DecodeStoredCommand(stored.substr(begin, i - begin), command)) {
            if (begin != 0)
                readable += u"\r\n";
            readable += command;
        } else {
            whole = false;
        }
        begin = i + 1;
    }
    return readable;
}

// Whether the settings' section holds the key, with any value (an empty one too).
bool HoldsConfigKey(const CWString& section, const CWString& key)
{
    // Two reads with different defaults agree only when a stored value was returned. An absent key
    // therefore gives false, and a present one, empty or not, gives true.
    return AppSettings.GetConfigValue(section, key, u"0") == AppSettings.GetConfigValue(section, key, u"1");
}

// Storage of the single global input box; DestroyAppInputBox ends it by running its destructor in
// place.
StartupSlot<ChengFengShuRuKuangLei> appInputBoxSlot;
void DestroyAppInputBox() { appInputBoxSlot.Object().~ChengFengShuRuKuangLei(); }
} // namespace

// Refers to the slot's object, which can be used once ConstructAppInputBox has built it.
ChengFengShuRuKuangLei& AppInputBox = appInputBoxSlot.Object();

void ConstructAppInputBox() { appInputBoxSlot.Construct(DestroyAppInputBox); }

void DestroyInputBoxWindow() { AppInputBox.DestroyInputBoxWindow(); }

// ---- Construction

ChengFengShuRuKuangLei::ChengFengShuRuKuangLei(const ChengFengShuRuKuangLei& other) : Object(other)
{
    // A copy builds its own controls first, then takes the source's properties.
    ConstructInputBox();
    CopyInputBoxProperties(other);
}

ChengFengShuRuKuangLei& ChengFengShuRuKuangLei::operator=(const ChengFengShuRuKuangLei& other)
{
    // Assignment copies only properties; the controls stay as they were built.
    CopyInputBoxProperties(other);
    return *this;
}

ChengFengShuRuKuangLei::~ChengFengShuRuKuangLei() { DestroyFormWindow(); }

void ChengFengShuRuKuangLei::CopyInputBoxProperties(const ChengFengShuRuKuangLei& source)
{
    // Assigning an object to itself does nothing.
    if (this == &source)
        return;
    AssignObject(source);
    ownSeparator = source.ownSeparator;
    unreadStoredValue = source.unreadStoredValue;
}

void ChengFengShuRuKuangLei::ConstructInputBox()
{
    windowClassName = u"ChengFengShuRuKuangLei";
    // Resizable, with system menu and minimize and maximize boxes, closes on Esc and is kept on
    // top.
    resizable = systemMenu = minimizeBox = maximizeBox = true;
    escCloses = true;
    SetTopmost(true);
    confirmed = 0;
    ignoreNextSelection = 0;

    SetUpButton(restoreButton, u"恢复", kRestorePicture, 32);
    SetUpButton(clearButton, u"清空", kClearPicture, 28);
    SetUpButton(pasteButton, u"粘贴", kPastePicture, 28);
    SetUpButton(importContentButton, u"导入内容", kImportContentPicture, 28);
    SetUpButton(importPathButton, u"导入路径", kImportPathPicture, 28);
    SetUpButton(okButton, u"确定", kOkPicture, 28);
    // cancelButton gets no title here: ShowInputBox sets it to 取消 or 关闭 by mode.
    SetUpButton(cancelButton, nullptr, kCancelPicture, 28);
    // Design size 0 keeps the small buttons' own font and icon size.
    SetUpButton(addButton, u"添加", kAddPicture, 0);
    SetUpButton(deleteButton, u"删除", kDeletePicture, 0);
    SetUpButton(modifyButton, u"修改", kOkPicture, 0);

    promptBox.SetControlFont(kPromptFont);
    promptBox.SetMultiLine(true);
    // The prompt is shown as a label: no border, no scroll bars, on the button face colour.
    promptBox.SetReadOnly(false);
    promptBox.SetTextColour(kPromptColour);
    promptBox.SetBackgroundColour(kButtonFaceColour);
    promptBox.SetBorder(false);
    promptBox.SetScrollBars(false);

    measureCanvas.SetControlFont(kMeasureFont);
    measureCanvas.SetControlVisible(false);

    editor.SetMultiLine(true);
    editor.SetWordWrap(true);
    editor.SetControlFont(kEditorFont);
    editor.SetBorder(true);
    // Accepting files lets paths dropped on the editor reach OnInputBoxFilesDropped.
    editor.SetAcceptFiles(true);
}

int ChengFengShuRuKuangLei::DefaultWidth() const { return DesignToPixels(884); }
int ChengFengShuRuKuangLei::DefaultHeight() const { return DesignToPixels(610); }

void ChengFengShuRuKuangLei::CreateInputBoxChildren()
{
    BindInputBoxEvents();
    // These are design positions; OnInputBoxResized lays the controls out again on each resize.
    AddChildControl(toolbar, 10, 339, 595, 51);
    AddChildControl(restoreButton, 0, 0, 96, 45, &toolbar);
    AddChildControl(clearButton, 101, 0, 96, 45, &toolbar);
    AddChildControl(pasteButton, 202, 0, 96, 45, &toolbar);
    AddChildControl(importContentButton, 303, 0, 136, 45, &toolbar);
    AddChildControl(importPathButton, 445, 0, 136, 45, &toolbar);
    AddChildControl(okButton, 611, 339, 96, 45);
    AddChildControl(promptBox, 5, 6, 464, 40);
    AddChildControl(measureCanvas, 493, 86, 136, 32);
    AddChildControl(editor, 5, 62, 480, 184);
    AddChildControl(cancelButton, 714, 339, 96, 45);
    // The list's pictures 0 and 1: the list picture and the custom-command picture.
    commandCombo.SetItemIcon(kListPicture, 0);
    commandCombo.SetItemIcon(kCustomCommandPicture, 1);
    AddChildControl(commandCombo, 542, 51, 114, 26);
    AddChildControl(addButton, 663, 51, 70, 26);
    AddChildControl(deleteButton, 817, 51, 70, 26);
    AddChildControl(modifyButton, 740, 51, 70, 26);
}

void ChengFengShuRuKuangLei::BindInputBoxEvents()
{
    BindHandler(FormCreated, [this](WindowForm&) { return OnInputBoxShown(); });
    BindHandler(FormResized, [this](WindowForm&, int, int) { return OnInputBoxResized(); });
    BindHandler(FormCloseQuery, [this](WindowForm&) { return OnInputBoxCloseQuery(); });
    // windowGone ends ShowInputBox's wait as soon as the window is destroyed.
    BindHandler(FormDestroyed, [this](WindowForm&) { windowGone = true; });
    for (ChengFengAnNiu1* button : {&restoreButton, &clearButton, &pasteButton, &importContentButton, &importPathButton,
                                    &okButton, &cancelButton, &addButton, &deleteButton, &modifyButton})
        BindHandler(button->Clicked, [this](ChengFengAnNiu1& sender) { return OnInputBoxCommandButton(sender); });
    BindHandler(editor.FilesDropped,
                [this](WindowControl& sender, const WenBenShuZuLei& paths) { return OnInputBoxFilesDropped(sender, paths); });
    // The editor is always multi-line: its keys need nothing of the box.
    BindHandler(editor.KeyDown, [](WindowControl&, int, int) { return 0; });
    // Choosing a row puts its command into the editor.
    BindHandler(commandCombo.SelectionChanged, [this](ChengFengZuGeKuang1& sender) { return OnCustomCommandChosen(sender); });
}

// ---- Showing

int32_t ChengFengShuRuKuangLei::ShowInputBox(CWConstString prompt, CWConstString title, CWString* result,
                                             CWConstString itemsText, CWConstString comboCaption,
                                             CWConstString newCommandSetName)
{
    // Returns 0 at once while a box is already showing, and also when the window cannot be
    // created.
    if (HasWindow())
        return 0;
    const bool inputMode = result != nullptr;
    promptBox.SetControlText(prompt);
    confirmed = 0;
    editor.SetMultiLine(true);
    // AppHelpText "-1" keeps what the editor already holds; any other text replaces it.
    if (AppHelpText != kKeepEditorText)
        editor.SetRichEditText(AppHelpText);
    // tagText is what Restore brings back and what the close query compares against. In
    // information mode it is empty, but the editor is read-only, so closing never asks.
    editor.tagText = inputMode ? AppHelpText : CWString();
    SetControlText(!title.empty() ? CWString(title) : CWString(inputMode ? u"输入：" : u"信息："));
    importContentButton.SetControlVisible(false);
    importPathButton.SetControlVisible(false);
    okButton.SetControlVisible(inputMode);
    toolbar.SetControlVisible(inputMode);
    editor.SetBackgroundColour(inputMode ? kInputBackground : kReadOnlyBackground);
    editor.SetReadOnly(!inputMode);
    cancelButton.SetButtonTitle(inputMode ? u"取消" : u"关闭");
    SetControlVisible(true);

    const bool withList = !itemsText.empty();
    commandCombo.numberRows = withList ? 1 : 0;
    commandCombo.RedrawComboBox();
    commandCombo.SetItemsText(withList ? itemsText : CWConstString());
    // Cleared so that the next listing of custom commands inserts the box's separator anew.
    ownSeparator = false;
    if (withList) {
        // Without a name of its own, the call's commands go under the last name given (the
        // empty name when none ever was), and what was found unreadable there is still kept.
        if (!newCommandSetName.empty()) {
            commandSetName = newCommandSetName;
            unreadStoredValue.reset();
            ReadCustomCommands();
        }
        // At first nothing is selected and the edit box is empty.
        commandCombo.currentIndex = commandCombo.requestedIndex = -1;
        commandCombo.editBox.SetControlText(u"");
        commandCombo.RedrawComboBox();
        if (!comboCaption.empty())
            commandCombo.SetComboCaption(comboCaption);
    }
    for (WindowControl* control : std::initializer_list<WindowControl*>{&commandCombo, &addButton, &modifyButton, &deleteButton})
        control->SetControlVisible(withList);

    windowGone = false;
    if (!CreateFormWindow())
        return 0;
    // A destroyed window is deleted only once dispatch unwinds to the outer loop, so the wait
    // ends on the destruction itself. Any handler may run at each dispatch, the main window's
    // exit and close among them: they destroy this window, so the wait ends with them.
    while (HasWindow() && !windowGone) {
        ProcessPendingMessages();
        if (!windowGone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // result is written only on OK, the only path that sets confirmed to 1.
    if (confirmed == 1 && result != nullptr)
        *result = resultText;
    return confirmed;
}

void ChengFengShuRuKuangLei::DestroyInputBoxWindow()
{
    if (HasWindow())
        DestroyFormWindow();
}

void ChengFengShuRuKuangLei::ReadCustomCommands()
{
    // The set's name becomes the current section, and GetConfigText reads from it.
    AppSettings.currentSection = commandSetName;
    const CWString stored = AppSettings.GetConfigText(kCustomCommandsKey, u"");
    bool whole = true;
    customCommandsText = ReadStoredCommands(stored, whole);
    // What could not be read stays stored as it is until the list is written anew.
    if (!whole)
        unreadStoredValue = AppSettings.GetConfigValue(commandSetName, kCustomCommandsKey, u"");
    if (!customCommandsText.empty())
        ListCustomCommands(CommandLines(customCommandsText));
}

void ChengFengShuRuKuangLei::ListCustomCommands(const WenBenShuZuLei& lines)
{
    if (!ownSeparator) {
        // The separator goes in first, then the lines from last to first at the top, so they end
        // in their own order above it: A, B give A, B, separator.
        commandCombo.InsertItemAtTop(kSeparatorRowText, -1, u"");
        ownSeparator = true;
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        commandCombo.InsertItemAtTop(CWString(kCustomCommandLabel) + *line, 1, u"");
}

// The separator's index is the number of rows above it: with two custom commands it sits at 2. A
// negative index gives 0.
int32_t ChengFengShuRuKuangLei::CustomCommandCount() const
{
    // The box's separator lies above every item row, so it is the first one.
    return ownSeparator ? std::max(commandCombo.FindSeparatorItem(), 0) : 0;
}

WenBenShuZuLei ChengFengShuRuKuangLei::CommandLines(CWConstString text)
{
    // Splits at CR and at LF, dropping empty lines.
    return SplitTextByChars(text, u"\r\n", EmptyParts::Drop);
}

// ---- Window events

int ChengFengShuRuKuangLei::OnInputBoxShown()
{
    const SizeI latin = measureCanvas.MeasurePainterText(u"A");
    const SizeI wide = measureCanvas.MeasurePainterText(u"澄");
    const SizeI line = measureCanvas.MeasurePainterText(u"枫");
    // Average character width from a Latin and a CJK glyph: widths 8 and 16 give ceil(24 / 3) = 8.
    // The line height is the glyph height plus 1.
    textMetrics.SetWidth(static_cast<int32_t>(std::ceil((latin.width + wide.width) / 3.0)));
    textMetrics.SetHeight(line.height + 1);
    // The toolbar ends at the right edge of its last button, shown or not.
    toolbar.MoveControl(kKeepPosition, kKeepPosition,
                        importPathButton.GetControlLeft() + importPathButton.GetControlWidth(),
                        importPathButton.GetControlHeight());
    editor.SetControlFocus();
    return 0;
}

int ChengFengShuRuKuangLei::OnInputBoxResized()
{
    const int width = GetClientWidth(), height = GetClientHeight();
    // The prompt's height follows its wrapped text at the current width.
    const int promptHeight = EstimateWrappedTextHeight(promptBox.GetControlText(), width - 12, textMetrics);
    promptBox.MoveControl(5, 5, width - 10, promptHeight);
    const int promptBottom = promptBox.GetControlTop() + promptBox.GetControlHeight();
    int y = promptBottom;
    if (commandCombo.IsControlVisible()) {
        // The list takes the prompt's width less three button widths and a 5-pixel gap. The
        // buttons follow 7 pixels to its right, each overlapping the previous one by one pixel.
        commandCombo.MoveControl(5, promptBottom + 5, promptBox.GetControlWidth() - 3 * addButton.GetControlWidth() - 5,
                                 kKeepSize);
        const int top = commandCombo.GetControlTop();
        addButton.MoveControl(commandCombo.GetControlLeft() + commandCombo.GetControlWidth() + 7, top, kKeepSize, kKeepSize);
        modifyButton.MoveControl(addButton.GetControlLeft() + addButton.GetControlWidth() - 1, top, kKeepSize, kKeepSize);
        deleteButton.MoveControl(modifyButton.GetControlLeft() + modifyButton.GetControlWidth() - 1, top, kKeepSize,
                                 kKeepSize);
        y = top + commandCombo.GetControlHeight();
    }
    // The editor fills down to the toolbar, leaving 5 pixels above it, 5 between it and the
    // toolbar and 5 below the toolbar.
    editor.MoveControl(5, y + 5, promptBox.GetControlWidth(), height - toolbar.GetControlHeight() - y - 15);
    toolbar.MoveControl(5, editor.GetControlTop() + editor.GetControlHeight() + 5, kKeepSize, kKeepSize);
    // Cancel sits at the right edge and OK to its left, both centred vertically on the toolbar.
    cancelButton.SetControlLeft(width - cancelButton.GetControlWidth() - 5);
    okButton.SetControlLeft(cancelButton.GetControlLeft() - 5 - okButton.GetControlWidth());
    cancelButton.SetControlTop(toolbar.GetControlTop() + toolbar.GetControlHeight() / 2 - cancelButton.GetControlHeight() / 2);
    okButton.SetControlTop(cancelButton.GetControlTop());
    return 0;
}

int ChengFengShuRuKuangLei::OnInputBoxCloseQuery()
{
    // No question is asked for a read-only editor or unchanged text.
    if (editor.IsReadOnly() || editor.GetRichEditText() == editor.tagText)
        return 0;
    const int answer = ShowMessageBox(this, u"内容已经修改，确认要放弃？", kInfoTitle,
                                      kMbOkCancel | kMbSystemModal | kMbTaskModal);
    // 1 when the user chooses Cancel on the discard question, else 0.
    return answer == kIdCancel ? 1 : 0;
}

// ---- Buttons and the command list

int32_t ChengFengShuRuKuangLei::CurrentCustomRow() const
{
    const int32_t row = commandCombo.currentIndex;
    // Only rows above the box's separator are custom commands; any other row, or no selection,
    // gives -1.
    if (row < 0 || row > commandCombo.ItemCount() - 1 || row >= CustomCommandCount())
        return -1;
    return row;
}

int ChengFengShuRuKuangLei::OnInputBoxCommandButton(ChengFengAnNiu1& sender)
{
    if (&sender == &deleteButton) {
        const int32_t row = CurrentCustomRow();
        if (row < 0) {
            ShowInputBoxInfo(u"请先选择一个你自己的添加的指令才能删除！", kInfoTitle);
            return 0;
        }
        commandCombo.RemoveItem(row);
        SaveCustomCommands();
        // Deleting the last custom command also removes the separator.
        if (customCommandsText.empty() && ownSeparator) {
            commandCombo.RemoveItem(commandCombo.FindSeparatorItem());
            ownSeparator = false;
        }
    } else if (&sender == &modifyButton) {
        if (CurrentCustomRow() < 0) {
            ShowInputBoxInfo(u"请先选择一个你自己的添加的指令才能修改！", kInfoTitle);
            return 0;
        }
        // Only the editor's first non-empty line replaces the row, behind the label.
        const WenBenShuZuLei lines = CommandLines(editor.GetRichEditText());
        if (lines.empty()) {
            ShowInputBoxInfo(u"指令为空，不能修改！", kInfoTitle);
            return 0;
        }
        const int32_t row = commandCombo.GetCurrentIndex();
        if (row >= 0 && row < commandCombo.ItemCount())
            commandCombo.items[size_t(row)].text = CWString(kCustomCommandLabel) + lines.front();
        commandCombo.RedrawComboBox();
        SaveCustomCommands();
    } else if (&sender == &addButton) {
        const WenBenShuZuLei lines = CommandLines(editor.GetRichEditText());
        if (lines.empty()) {
            ShowInputBoxInfo(u"指令为空，不能添加！", kInfoTitle);
            return 0;
        }
        // Each non-empty line of the editor becomes its own command at the top.
        ListCustomCommands(lines);
        SaveCustomCommands();
        // The flag brackets the selection of row 0, so a selection event raised meanwhile leaves
        // the editor as typed.
        ignoreNextSelection = 1;
        commandCombo.SetCurrentItem(0);
        ignoreNextSelection = 0;
    } else if (&sender == &okButton) {
        confirmed = 1;
        resultText = editor.GetRichEditText();
        // resultText is taken before the window goes, then read by ShowInputBox.
        DestroyFormWindow();
    } else if (&sender == &cancelButton) {
        DestroyFormWindow();
    } else if (&sender == &pasteButton) {
        editor.SetRichEditText(GetClipboardText());
    } else if (&sender == &clearButton) {
        editor.SetRichEditText(u"");
    } else if (&sender == &restoreButton) {
        // Restore brings back the opening text kept in tagText.
        editor.SetRichEditText(editor.tagText);
    }
    return 0;
}

void ChengFengShuRuKuangLei::SaveCustomCommands()
{
    const int32_t count = CustomCommandCount();
    customCommandsText.clear();
    CWString stored;
    for (int32_t i = 0; i < count; ++i) {
        if (!customCommandsText.empty()) {
            customCommandsText += u"\r\n";
            stored += u"\r\n";
        }
        CWString row = commandCombo.GetItemText(i);
        // StripCommandLabel changes row in place, so both texts hold the command without its
        // label.
        customCommandsText += StripCommandLabel(row);
        stored += EncodeStoredCommand(row);
    }
    // Unreadable stored text is moved aside here, before the key is written over.
    KeepUnreadStoredCommands();
    AppSettings.currentSection = commandSetName;
    SetConfigText(kCustomCommandsKey, stored);
}

void ChengFengShuRuKuangLei::KeepUnreadStoredCommands()
{
    if (!unreadStoredValue)
        return;
    // The first key of the series that is free or already keeps this very value.
    CWString key = kUnreadCommandsKey;
    // Tries the key, then key2, key3 and so on. If the key holds another value and key2 is absent,
    // the unreadable value goes to key2; a key already holding the same value is used again.
    for (int32_t n = 2; HoldsConfigKey(commandSetName, key); ++n) {
        if (AppSettings.GetConfigValue(commandSetName, key, u"") == *unreadStoredValue)
            break;
        key = kUnreadCommandsKey + TextFromInteger(n);
    }
    AppSettings.SetConfigValue(commandSetName, key, *unreadStoredValue);
    unreadStoredValue.reset();
    ShowInputBoxInfo(u"保存的自定义指令中有无法读取的部分，原来保存的内容已另存在“" + key + u"”下。", kInfoTitle);
}

CWString ChengFengShuRuKuangLei::StripCommandLabel(CWString& text)
{
    const size_t open = text.find(u'【');
    // A label is a 【…】 pair whose opening bracket is among the first four characters, and the
    // command is the text after the closing bracket. Without a closing bracket the text stays
    // whole.
    if (open != CWString::npos && open <= 3) {
        const size_t close = text.find(u'】', open);
        if (close != CWString::npos)
            text = text.substr(close + 1);
    }
    // The argument is changed too, not only the return value.
    return text;
}

int ChengFengShuRuKuangLei::OnCustomCommandChosen(ChengFengZuGeKuang1& sender)
{
    if (&sender != &commandCombo)
        return 0;
    // The flag is consumed by the first selection event after it is set.
    if (ignoreNextSelection) {
        ignoreNextSelection = 0;
        return 0;
    }
    CWString text = commandCombo.GetComboText();
    editor.SetRichEditText(StripCommandLabel(text));
    editor.SetControlFocus();
    return 0;
}

int ChengFengShuRuKuangLei::OnInputBoxFilesDropped(WindowControl& sender, const WenBenShuZuLei& paths)
{
    if (&sender != &editor)
        return 0;
    CWString listed;
    int32_t mode = 0;
    const bool namesOnly = IsKeyDown(kVkControl);
    ExpandDroppedPaths(mode, paths, listed, u"*.*", this, namesOnly);
    if (mode == 2 && MainWindowPointer)
        SetTitleHint(u"", u"");
    // The paths become text only, also over the read-only help text: nothing is opened.
    editor.SetRichEditText(listed);
    return 0;
}

void ChengFengShuRuKuangLei::ShowInputBoxInfo(CWConstString text, CWConstString title)
{
    ShowMessageBox(this, text, title, kMbOk | kMbIconInformation);
}

template class Object<ChengFengShuRuKuangLei, WindowForm>;
