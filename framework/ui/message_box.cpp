#include "framework/ui/message_box.h"

#include "framework/core/qt_text.h"
#include "framework/ui/window_control.h"
#include "framework/ui/window_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
std::function<int(const MessageBoxRequest&)> testHandler;
// The boxes ShowMessageBox shows now, the innermost last (main thread only).
std::vector<QPointer<QMessageBox>> modalBoxes;

bool ApplicationEnding()
{
    const WindowForm* mainForm = GetApplicationMainForm();
    return mainForm != nullptr && !mainForm->HasWindow();
}

void AppendEscaped(std::string& line, CWConstString text)
{
    for (const char c : Utf8FromText(text)) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\n':
            line += "\\n";
            break;
        default:
            line += c;
        }
    }
}

// One write of the whole line to a file opened for appending, so that lines of several
// processes sharing the log never interleave.
void LogMessageBox(CWConstString title, CWConstString text)
{
    const char* path = std::getenv(kMessageLogVariable);
    if (!path || !*path)
        return;
    std::string line;
    AppendEscaped(line, title);
    line += '\t';
    AppendEscaped(line, text);
    line += '\n';
    const int file = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    // A failed write is passed over: the log reports, it never keeps a box from showing.
    [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
}

QMessageBox::Icon IconFor(uint32_t flags)
{
    switch (flags & 0xF0) {
    case kMbIconError:
        return QMessageBox::Critical;
    case kMbIconQuestion:
        return QMessageBox::Question;
    case kMbIconWarning:
        return QMessageBox::Warning;
    case kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(uint32_t flags)
{
    switch (flags & 0xF) {
    case kMbOkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case kMbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case kMbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int ResultFor(QMessageBox::StandardButton button, uint32_t flags)
{
    switch (button) {
    case QMessageBox::Ok:
        return kIdOk;
    case QMessageBox::Yes:
        return kIdYes;
    case QMessageBox::No:
        return kIdNo;
    case QMessageBox::Cancel:
        return kIdCancel;
    default:
        break;
    }
    // Closed through the title bar or Esc.
    switch (flags & 0xF) {
    case kMbOk:
        return kIdOk;
    case kMbYesNo:
        return kIdNo;
    default:
        return kIdCancel;
    }
}
} // namespace

namespace {
// Whether one of the application's shown windows is kept above the others (the input box is):
// a box opened beside it would open underneath, out of sight, while it blocks every window.
bool AnyShownWindowKeptOnTop()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        const Qt::WindowType type = window->windowType();
        return window->isVisible() && (window->windowFlags() & Qt::WindowStaysOnTopHint) && type != Qt::ToolTip
               && type != Qt::Popup;
    });
}
} // namespace

namespace {
// The boxes OpenMessageBox opened and that are still open, by number (main thread only).
std::map<uint64_t, QPointer<QMessageBox>> openBoxes;
uint64_t lastBoxNumber = 0;

// An ownerless box stays a window of its own (no child of the main window, not closed with it),
// yet is transient for the main window: a window manager then keeps it above that window
// whenever the window comes up, shown again from the tray or clicked, while the main window
// itself stays usable. Raising the box after the window is shown is not enough: the window
// manager maps and activates the window above it afterwards. Set before the box is shown: its
// window reaches the window manager with the hint.
void KeepAboveMainWindow(QWidget& box)
{
    const WindowForm* mainForm = GetApplicationMainForm();
    QWidget* mainWidget = mainForm != nullptr && mainForm->HasWindow() ? mainForm->Widget() : nullptr;
    QWindow* mainWindow = mainWidget != nullptr ? mainWidget->window()->windowHandle() : nullptr;
    if (mainWindow == nullptr)
        return;
    box.winId(); // gives the box its window, to hold the hint
    box.windowHandle()->setTransientParent(mainWindow);
}

// Icon, buttons (with the texts of a Chinese desktop, whatever translations Qt has installed),
// modality and stacking of a box.
void PrepareBox(QMessageBox& box, uint32_t flags)
{
    for (const auto& [button, label] : {std::pair{QMessageBox::Ok, u"确定"}, std::pair{QMessageBox::Cancel, u"取消"},
                                        std::pair{QMessageBox::Yes, u"是(&Y)"}, std::pair{QMessageBox::No, u"否(&N)"}}) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf16(label));
    }
    if (flags & (kMbSystemModal | kMbTaskModal))
        box.setWindowModality(Qt::ApplicationModal);
    if ((flags & 0xF) == kMbYesNoCancel || (flags & 0xF) == kMbOkCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    if (AnyShownWindowKeptOnTop())
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}
} // namespace

int ShowMessageBox(const WindowControl* owner, CWConstString text, CWConstString title, uint32_t flags)
{
    QWidget* parent = owner ? owner->Widget() : nullptr;
    if (testHandler)
        return testHandler(MessageBoxRequest{CWString(text), CWString(title), flags, parent != nullptr});
    if (ApplicationEnding())
        return ResultFor(QMessageBox::NoButton, flags);
    LogMessageBox(title, text);
    QPointer<QWidget> focused = QApplication::focusWidget();
    QMessageBox box(IconFor(flags), ToQString(title), ToQString(text), ButtonsFor(flags), parent ? parent->window() : nullptr);
    PrepareBox(box, flags);
    modalBoxes.emplace_back(&box);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    modalBoxes.pop_back();
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    return ResultFor(chosen, flags);
}

uint64_t OpenMessageBox(const WindowControl* owner, CWConstString text, CWConstString title, uint32_t flags,
                        std::function<void(int)> answered)
{
    QWidget* parent = owner ? owner->Widget() : nullptr;
    if (testHandler) {
        const int result = testHandler(MessageBoxRequest{CWString(text), CWString(title), flags, parent != nullptr});
        if (answered)
            answered(result);
        return 0;
    }
    if (ApplicationEnding()) {
        if (answered)
            answered(ResultFor(QMessageBox::NoButton, flags));
        return 0;
    }
    LogMessageBox(title, text);
    auto* box = new QMessageBox(IconFor(flags), ToQString(title), ToQString(text), ButtonsFor(flags), parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!(flags & (kMbSystemModal | kMbTaskModal)))
        box->setWindowModality(Qt::NonModal);
    PrepareBox(*box, flags);
    if (!parent)
        KeepAboveMainWindow(*box);
    const uint64_t number = ++lastBoxNumber;
    openBoxes[number] = box;
    QObject::connect(box, &QDialog::finished, box, [box, number, flags, answered = std::move(answered)] {
        openBoxes.erase(number);
        // No button clicked (closed from outside): as the title bar's close.
        const QMessageBox::StandardButton chosen = box->clickedButton() ? box->standardButton(box->clickedButton()) : QMessageBox::NoButton;
        if (answered)
            answered(ResultFor(chosen, flags));
    });
    box->show();
    return number;
}

void CloseMessageBox(uint64_t box)
{
    const auto found = openBoxes.find(box);
    if (found == openBoxes.end())
        return;
    const QPointer<QMessageBox> shown = found->second;
    openBoxes.erase(found);
    if (shown)
        shown->done(0);
}

void CloseMessageBoxes()
{
    // Rejected, a box returns no button: the answer of its close button.
    for (const QPointer<QMessageBox>& box : std::vector(modalBoxes))
        if (box)
            box->reject();
    std::vector<uint64_t> opened;
    for (const auto& [number, box] : openBoxes)
        opened.push_back(number);
    for (const uint64_t number : opened)
        CloseMessageBox(number);
}

namespace {
// How long the boxes wait for the main window to come back on the screen before they come back
// all the same (a window manager that never maps it again must not keep them out of sight).
constexpr int kMainWindowMappedBoundMs = 3000;
constexpr int kMainWindowMappedPollMs = 10;

// Whether the main window is on the screen again, or there is none to wait for: not minimised,
// and mapped by the window system (exposed). A hidden main window is not waited for.
bool MainWindowBackOnScreen()
{
    const WindowForm* mainForm = GetApplicationMainForm();
    QWidget* mainWidget = mainForm != nullptr && mainForm->HasWindow() ? mainForm->Widget() : nullptr;
    if (mainWidget == nullptr || !mainWidget->isVisible())
        return true;
    const QWindow* handle = mainWidget->window()->windowHandle();
    return !mainWidget->isMinimized() && (handle == nullptr || handle->isExposed());
}

// A box that a window manager minimised with its main window holds the minimised state: shown
// again with it, it would be mapped straight into the minimised state, out of sight, while it
// still holds the question that keeps the window waiting. Leaving the state maps it again.
void LeaveMinimisedState(QWidget& box)
{
    if (box.windowState() & Qt::WindowMinimized)
        box.setWindowState(box.windowState() & ~Qt::WindowMinimized);
}

void BringBoxesToFrontNow()
{
    // The boxes a worker opened block nothing, yet stand for a question still open: they come
    // back in front of the window too, the modal one (the one that takes input) last, on top.
    // A window manager forgets that a box is transient for a window it saw hidden (it lets go of
    // the window, and takes it up again as a new one when it shows): the box would go under the
    // window at its next click. Mapped again after the window, the box is taken up as transient
    // for it once more.
    for (const auto& [number, box] : openBoxes) {
        if (!box)
            continue;
        LeaveMinimisedState(*box);
        const QWindow* handle = box->windowHandle();
        if (box->isVisible() && handle && handle->transientParent() && handle->transientParent()->isVisible()) {
            // Where the box's client area lies: the window manager frames it anew, and a box
            // placed by its framed corner would move by the frame's width and title bar.
            const QRect place = box->geometry();
            box->hide();
            box->setGeometry(place);
            box->show();
        }
        box->raise();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        LeaveMinimisedState(*modal);
        modal->raise();
        modal->activateWindow();
    }
}

// The one wait under way for the main window to come back, if any.
QPointer<QTimer> mainWindowWait;

// Ends the wait under way: it is forgotten at once, so that a call before its deferred delete
// starts a wait of its own rather than count on the one ended.
void EndMainWindowWait()
{
    if (QTimer* wait = mainWindowWait.data()) {
        mainWindowWait = nullptr;
        wait->stop();
        wait->deleteLater();
    }
}
} // namespace

void BringModalWindowToFront()
{
    // A main window restored from the minimised state comes back once the window manager has
    // mapped it again, with the boxes minimised along with it. A box shown again before that
    // would be shown into the state the window manager still holds it in: the boxes wait for the
    // window, a bounded time.
    if (MainWindowBackOnScreen()) {
        EndMainWindowWait();
        BringBoxesToFrontNow();
        return;
    }
    if (mainWindowWait)
        return; // the wait under way brings them once the window is back
    auto* wait = new QTimer(QApplication::instance());
    mainWindowWait = wait;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(wait, &QTimer::timeout, wait, [waited] {
        if (!MainWindowBackOnScreen() && waited.elapsed() < kMainWindowMappedBoundMs)
            return;
        EndMainWindowWait();
        BringBoxesToFrontNow();
    });
    wait->start(kMainWindowMappedPollMs);
}

bool BringOpenMessageBoxToFront(CWConstString title)
{
    const QString wanted = ToQString(title);
    bool found = false;
    for (const auto& [number, box] : openBoxes) {
        if (box && box->windowTitle() == wanted) {
            box->raise();
            box->activateWindow();
            found = true;
        }
    }
    return found;
}

void SetMessageBoxHandlerForTests(std::function<int(const MessageBoxRequest&)> handler) { testHandler = std::move(handler); }
