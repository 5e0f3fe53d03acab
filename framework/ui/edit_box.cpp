/*
 * Implements edit_box on top of a Qt widget chosen when the window is made: a QPlainTextEdit when
 * multiLine is set, otherwise a QLineEdit. Each setter stores its value in a field and calls
 * ApplyLook, which pushes all stored settings onto the widget and does nothing while there is
 * none; OnWindowCreated calls it again, so settings made before creation still arrive. Every other
 * method finds the widget kind with qobject_cast, and without a widget falls back to the stored
 * text and selection fields. Text changes reach TextChanged through the widget's bridge, with
 * applyingText silencing the text pushed in before the window is ready.
 */
#include "framework/ui/edit_box.h"

#include "framework/ui/control_bridge.h"
#include "framework/ui/qt_colour.h"
#include "framework/core/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextCursor>

edit_box::edit_box() = default;

QWidget* edit_box::MakeWidget(QWidget* parent)
{
    if (multiLine) {
        auto* edit = new QPlainTextEdit(parent);
        // The owner is looked up through the widget's bridge each time the signal fires, not
        // captured, so the handler reaches whichever object the bridge's link names at that
        // moment, and does nothing if no bridge is found or the owner is not an edit_box.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
            if (ControlBridge* bridge = BridgeOfWidget(edit))
                if (auto* owner = dynamic_cast<edit_box*>(bridge->Owner()))
                    owner->RaiseTextChanged();
        });
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        if (ControlBridge* bridge = BridgeOfWidget(edit))
            if (auto* owner = dynamic_cast<edit_box*>(bridge->Owner()))
                owner->RaiseTextChanged();
    });
    return edit;
}

// A tab stop gets StrongFocus (Tab and click); otherwise the box takes focus only when clicked.
int edit_box::FocusPolicyFor(bool stop) const { return stop ? Qt::StrongFocus : Qt::ClickFocus; }

void edit_box::RaiseTextChanged()
{
    if (!applyingText)
        TextChanged.Raise(*this);
}

void edit_box::OnWindowCreated()
{
    // Set before ApplyLook so later ApplyText calls are treated as real changes.
    windowReady = true;
    ApplyLook();
}

CWString edit_box::GetControlText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        return FromQString(line->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget())) {
        // Multi-line boxes give their lines joined by "\r\n", as Windows edit controls do.
        QString plain = edit->toPlainText();
        // For example "a\nb" becomes "a\r\nb", one code unit longer per line break.
        plain.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return FromQString(plain);
    }
    // With no widget, the stored text is returned as it is, without the "\r\n" conversion.
    return text;
}

void edit_box::ApplyText()
{
    // The text stored before creation arrives silently; later changes raise TextChanged.
    applyingText = !windowReady;
    // Qt emits textChanged from inside setText and setPlainText, so the flag has to be in place
    // around these calls; it is cleared afterwards so that user edits raise again.
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->setText(ToQString(text));
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->setPlainText(ToQString(text));
    applyingText = false;
}

void edit_box::SetReadOnly(bool readOnlyText)
{
    readOnly = readOnlyText;
    ApplyLook();
}

void edit_box::SetBorder(bool frame)
{
    border = frame;
    ApplyLook();
}

void edit_box::SetTextColour(ColorRef colour)
{
    textColour = colour;
    ApplyLook();
}

void edit_box::SetBackgroundColour(ColorRef colour)
{
    backgroundColour = colour;
    ApplyLook();
}

void edit_box::SetAlignment(int newAlignment)
{
    alignment = newAlignment;
    ApplyLook();
}

void edit_box::SetCueText(CWConstString cue)
{
    cueText = CWString(cue);
    ApplyLook();
}

void edit_box::SetLeftMargin(int pixels)
{
    leftMargin = pixels;
    ApplyLook();
}

void edit_box::SetWordWrap(bool wrap)
{
    wordWrap = wrap;
    ApplyLook();
}

void edit_box::SetScrollBars(bool show)
{
    scrollBars = show;
    ApplyLook();
}

void edit_box::ApplyLook()
{
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    QPalette palette = widget->palette();
    // kNoColour leaves the widget's current palette entry untouched.
    if (textColour != kNoColour)
        palette.setColor(QPalette::Text, ToQColor(textColour));
    if (backgroundColour != kNoColour)
        palette.setColor(QPalette::Base, ToQColor(backgroundColour));
    widget->setPalette(palette);
    // Any alignment value other than centre or right, for example 7, falls back to left.
    const Qt::Alignment horizontal =
        alignment == kAlignCentre ? Qt::AlignHCenter : (alignment == kAlignRight ? Qt::AlignRight : Qt::AlignLeft);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setReadOnly(readOnly);
        line->setFrame(border);
        line->setAlignment(horizontal | Qt::AlignVCenter);
        line->setPlaceholderText(ToQString(cueText));
        line->setTextMargins(leftMargin, 0, 0, 0);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->setReadOnly(readOnly);
        edit->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
        edit->setPlaceholderText(ToQString(cueText));
        edit->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        const Qt::ScrollBarPolicy policy = scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        edit->setVerticalScrollBarPolicy(policy);
        edit->setHorizontalScrollBarPolicy(policy);
        // The text margin goes with the scroll-bar setting: 4 with scroll bars, 0 without.
        edit->document()->setDocumentMargin(scrollBars ? 4 : 0);
    }
}

void edit_box::AppendEditText(CWConstString addition)
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        // setText replaces the whole text and emits textChanged, so TextChanged is raised;
        // end(false) then puts the caret at the end without selecting.
        line->setText(line->text() + ToQString(addition));
        line->end(false);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget())) {
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        // Undo is switched off only around the insert, so the appended text does not become an
        // undo step.
        edit->setUndoRedoEnabled(false);
        cursor.insertText(ToQString(addition));
        edit->setUndoRedoEnabled(true);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    } else {
        // Without a window the addition goes into the stored text, which ApplyText later pushes
        // into the widget.
        text += addition;
    }
}

void edit_box::SetSelection(int start, int end)
{
    // With a 5-unit text, SetSelection(2, -1) gives 2..5 and SetSelection(-3, 9) gives 0..5; the
    // clamped values are also stored for GetSelection to return while there is no widget.
    const int length = static_cast<int>(GetControlText().size());
    start = std::clamp(start, 0, length);
    end = end < 0 ? length : std::clamp(end, 0, length);
    selectionStart = start;
    selectionEnd = end;
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        line->setSelection(start, end - start);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget())) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(start);
        // The first setPosition sets the anchor at start; moving to end with KeepAnchor selects
        // the range between them.
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
}

void edit_box::GetSelection(int& start, int& end) const
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = line->selectionEnd();
        } else {
            // With nothing selected, both ends report the caret position.
            start = end = line->cursorPosition();
        }
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget())) {
        const QTextCursor cursor = edit->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    } else {
        start = selectionStart;
        end = selectionEnd;
    }
}

bool edit_box::CanUndo() const
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        return line->isUndoAvailable();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        return edit->document()->isUndoAvailable();
    return false;
}

bool edit_box::CanPaste() const
{
    if (!HasWindow())
        return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Any clipboard format counts, not only text.
    return data != nullptr && !data->formats().isEmpty();
}

void edit_box::Undo()
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->undo();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->undo();
}

void edit_box::Cut()
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->cut();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->cut();
}

void edit_box::Copy()
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->copy();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->copy();
}

void edit_box::Paste()
{
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->paste();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->paste();
}

void edit_box::ClearSelection()
{
    if (readOnly)
        return;
    // The selection check guards del(), which without a selection would delete the character after
    // the caret; a line edit with no selection fails the QPlainTextEdit cast below as well, so
    // nothing happens.
    if (auto* line = qobject_cast<QLineEdit*>(Widget()); line && line->hasSelectedText())
        line->del();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget()))
        edit->textCursor().removeSelectedText();
}

// Explicit instantiations matching the extern template declarations in the header.
template class Object<edit_box, WindowControl>;
template class Object<ChaoJiBianJiKuang, edit_box>;
