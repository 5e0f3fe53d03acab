/*
 * Carries desktop requests (open a web or mail address, open a document with its default
 * application, start a program, show a file in the file manager) and writes freedesktop .desktop
 * files in place of Windows shortcuts. OpenWithShell and ShowItemInFileManager turn their target
 * into a ShellRequest, and every request goes through Carry, which gives it to the test handler
 * instead of the desktop when one is set. A shortcut's Exec line quotes the target and each
 * argument in the desktop-entry manner, every value is then string-escaped, and the file is
 * written atomically before being marked executable.
 */
#include "framework/system/shell.h"

#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/core/qt_text.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// When set, replaces every desktop action; shared by all threads without a lock.
std::function<bool(const ShellRequest&)> testHandler;

bool Carry(const ShellRequest& request)
{
    if (testHandler)
        return testHandler(request);
    switch (request.kind) {
    case ShellRequest::Kind::Browser:
        return QDesktopServices::openUrl(QUrl(ToQString(request.target)));
    case ShellRequest::Kind::OpenDocument:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(request.target)));
    case ShellRequest::Kind::StartProgram:
        // StartProcess gives -1 on failure; with no working folder the program inherits this
        // process's current folder.
        return StartProcess(request.target, request.arguments) > 0;
    case ShellRequest::Kind::ShowItem: {
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
        if (manager.isValid()) {
            const QStringList uris{QUrl::fromLocalFile(ToQString(request.target)).toString()};
            // The empty string is the startup id ShowItems takes beside the URI list.
            const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
            // Only a normal reply counts; an error reply or a missing file manager service falls
            // back to opening the folder, which shows it without selecting the item.
            if (reply.type() == QDBusMessage::ReplyMessage)
                return true;
        }
        // Removing the file name keeps the folder: "/home/u/a.txt" gives "/home/u/".
        const QString folder = QUrl::fromLocalFile(ToQString(request.target)).adjusted(QUrl::RemoveFilename).toLocalFile();
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    }
    return false;
}

bool StartsWithIgnoringCase(CWConstString text, CWConstString prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool IsProgramFile(const std::string& nativePath)
{
    struct stat info{};
    return ::stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(nativePath.c_str(), X_OK) == 0;
}

// A desktop-entry Exec argument: quoted when it holds a reserved character, with the quote,
// backquote, dollar and backslash escaped inside the quotes.
std::string QuoteExecArgument(const std::string& argument)
{
    // An empty argument becomes "" so it is not lost between the spaces of the Exec line.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    if (argument.empty())
        return "\"\"";
    // "/opt/My App/run" becomes "\"/opt/My App/run\""; "a$b" becomes a quoted a\$b.
    if (argument.find_first_of(reserved) == std::string::npos) {
        out = argument;
    } else {
        out = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    std::string escaped;
    // Percent signs start Exec field codes, so each is doubled after quoting: "50%" gives "50%%".
    for (const char c : out)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

// The string escapes of a desktop-entry value.
std::string EscapeValue(const std::string& value)
{
    // Applied on top of the Exec quoting: an argument "a\b" is quoted with two backslashes, and
    // each is doubled again here, so the file holds four.
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}
} // namespace

bool OpenWithShell(CWConstString target, CWConstString parameters, int /*showMode*/)
{
    if (target.empty())
        return false;
    if (StartsWithIgnoringCase(target, u"http://") || StartsWithIgnoringCase(target, u"https://")
        || StartsWithIgnoringCase(target, u"mailto:"))
        return Carry({ShellRequest::Kind::Browser, CWString(target), {}});
    if (target.find(u"://") != CWConstString::npos)
        return false;
    const std::string nativePath = NativePath(target);
    if (!FsExists(target))
        return false;
    // A regular executable file is started with its parameters split; folders and other files open
    // with their default application.
    if (!FsIsFolder(target) && IsProgramFile(nativePath))
        return Carry({ShellRequest::Kind::StartProgram, PathFromNative(nativePath), SplitCommandLine(parameters)});
    return Carry({ShellRequest::Kind::OpenDocument, PathFromNative(nativePath), {}});
}

bool ShowItemInFileManager(CWConstString path)
{
    if (!FsExists(path))
        return false;
    return Carry({ShellRequest::Kind::ShowItem, PathFromNative(NativePath(path)), {}});
}

std::vector<CWString> SplitCommandLine(CWConstString parameters)
{
    std::vector<CWString> arguments;
    size_t i = 0;
    // Spaces and tabs separate arguments; a quote opening an argument runs to the next quote, both
    // dropped, with no escapes, and an unclosed quote runs to the end: `-a "b c" d` gives "-a", "b
    // c", "d". A quote inside a word is kept: `x"y z"` gives `x"y` and `z"`.
    while (i < parameters.size()) {
        while (i < parameters.size() && (parameters[i] == u' ' || parameters[i] == u'\t'))
            ++i;
        if (i >= parameters.size())
            break;
        CWString argument;
        if (parameters[i] == u'"') {
            const size_t close = parameters.find(u'"', i + 1);
            const size_t end = close == CWConstString::npos ? parameters.size() : close;
            argument = CWString(parameters.substr(i + 1, end - i - 1));
            i = close == CWConstString::npos ? end : close + 1;
        } else {
            const size_t end = parameters.find_first_of(u" \t", i);
            const size_t stop = end == CWConstString::npos ? parameters.size() : end;
            argument = CWString(parameters.substr(i, stop - i));
            i = stop;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

CWString ShortcutFilePath(CWConstString linkPath)
{
    CWString path(linkPath);
    // ".lnk" is matched ignoring case, so "App.LNK" gives "App.desktop"; other names stay as they
    // are.
    if (path.size() >= 4 && EqualsIgnoreAsciiCase(CWConstString(path).substr(path.size() - 4), u".lnk"))
        path.replace(path.size() - 4, 4, u".desktop");
    return path;
}

bool CreateShortcut(CWConstString linkPath, CWConstString target, CWConstString description, CWConstString arguments,
                    CWConstString workingFolder, int /*showMode*/)
{
    return CreateShortcutWithArguments(linkPath, target, SplitCommandLine(arguments), workingFolder, description);
}

bool CreateShortcutWithArguments(CWConstString linkPath, CWConstString target, const std::vector<CWString>& arguments,
                                 CWConstString workingFolder, CWConstString description)
{
    if (linkPath.empty() || target.empty())
        return false;
    const CWString file = ShortcutFilePath(linkPath);
    // The entry's Name is the file name up to its last ".desktop": "/home/u/Desktop/App.lnk" gives
    // "App".
    std::string name = NativePath(file);
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.rfind(".desktop"));
    std::string exec = QuoteExecArgument(NativePath(target));
    for (const CWString& argument : arguments)
        exec += " " + QuoteExecArgument(Utf8FromText(argument));
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    entry += "Name=" + EscapeValue(name) + "\n";
    if (!description.empty())
        entry += "Comment=" + EscapeValue(Utf8FromText(description)) + "\n";
    entry += "Exec=" + EscapeValue(exec) + "\n";
    if (!workingFolder.empty())
        entry += "Path=" + EscapeValue(NativePath(workingFolder)) + "\n";
    entry += "Terminal=false\n";
    // The atomic write means a reader never sees half an entry; a failing chmod afterwards still
    // reports success.
    if (!FsWriteFileAtomic(file, entry.data(), entry.size()))
        return false;
    // Desktops start only entries marked executable.
    (void)::chmod(NativePath(file).c_str(), 0755);
    return true;
}

CWString GetSpecialFolderPath(int folder)
{
    // Both accepted numbers give the same desktop folder; every other number gives empty.
    if (folder != kSpecialFolderDesktop && folder != 0x10)
        return {};
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return {};
    return FromQString(desktop) + u"\\";
}

void SetShellHandlerForTests(std::function<bool(const ShellRequest&)> handler) { testHandler = std::move(handler); }
