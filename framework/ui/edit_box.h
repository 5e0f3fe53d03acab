#pragma once
// edit_box: a single-line or multi-line edit box with undo, clipboard commands, a cue text shown
// while it is empty, and TextChanged after every change of its text. ChaoJiBianJiKuang is the
// multi-line plain-text box (the rich edit in plain-text mode).

#include "framework/core/colour.h"
#include "framework/ui/window_control.h"

class edit_box : public Object<edit_box, WindowControl> {
public:
    static constexpr char kClassName[] = "edit_box";

    enum Alignment : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

    edit_box();

    // Multi-line boxes join their lines with "\r\n".
    CWString GetControlText() const override;
    // Multi-line: set before the window is created.
    void SetMultiLine(bool multi) { multiLine = multi; }
    bool IsMultiLine() const { return multiLine; }
    void SetReadOnly(bool readOnlyText);
    bool IsReadOnly() const { return readOnly; }
    void SetBorder(bool frame);
    void SetTextColour(ColorRef colour);
    void SetBackgroundColour(ColorRef colour);
    void SetAlignment(int newAlignment);
    void SetCueText(CWConstString cue);
    // Pixels kept free left of the text (single-line boxes).
    void SetLeftMargin(int pixels);
    // Multi-line: long lines wrap (no horizontal scrolling).
    void SetWordWrap(bool wrap);
    // Multi-line: false shows no scroll bars and no margin around the text, as a plain edit
    // window without scroll styles (the text scrolls with the caret only).
    void SetScrollBars(bool show);

    // Appends at the end, scrolled into view, not undoable.
    void AppendEditText(CWConstString addition);
    // Selection in code units; an end of -1 means the end of the text.
    void SetSelection(int start, int end);
    void GetSelection(int& start, int& end) const;
    void SelectAllText() { SetSelection(0, -1); }
    bool CanUndo() const;
    bool CanPaste() const;
    void Undo();
    void Cut();
    void Copy();
    void Paste();
    void ClearSelection();

    EventBinding<edit_box&> TextChanged;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(edit_box, multiLine),       CF_FIELD(edit_box, readOnly),  CF_FIELD(edit_box, border),
                          CF_FIELD(edit_box, textColour),      CF_FIELD(edit_box, backgroundColour),
                          CF_FIELD(edit_box, alignment),       CF_FIELD(edit_box, cueText),   CF_FIELD(edit_box, leftMargin),
                          CF_FIELD(edit_box, wordWrap)};
    }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyText() override;
    void OnWindowCreated() override;
    void OnWindowDetached() override { windowReady = false; }
    int FocusPolicyFor(bool stop) const override;

private:
    void ApplyLook();
    void RaiseTextChanged();

    bool multiLine = false;
    bool readOnly = false;
    bool border = true;
    ColorRef textColour = kNoColour;
    ColorRef backgroundColour = kNoColour;
    int alignment = kAlignLeft;
    CWString cueText;
    int leftMargin = 0;
    bool wordWrap = true;
    bool scrollBars = true;
    bool applyingText = false;
    bool windowReady = false;
    int selectionStart = 0;
    int selectionEnd = 0;
};
extern template class Object<edit_box, WindowControl>;

class ChaoJiBianJiKuang : public Object<ChaoJiBianJiKuang, edit_box> {
public:
    static constexpr char kClassName[] = "ChaoJiBianJiKuang";
    ChaoJiBianJiKuang() { SetMultiLine(true); }
    CWString GetRichEditText() const { return GetControlText(); }
    void SetRichEditText(CWConstString newText) { SetControlText(newText); }
};
extern template class Object<ChaoJiBianJiKuang, edit_box>;
