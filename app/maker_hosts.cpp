#include "app/maker_hosts.h"

#include <cstdlib>

namespace {
bool IsHostCharacter(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
        || unit == u'.' || unit == u'-';
}

// An environment value replaces the built-in host only when it cannot change more than the host:
// a path, a scheme or user information in it would redirect the requests elsewhere.
CWString HostFromEnvironment(const char* variable, CWConstString fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr) {
        const CWString text = TextFromUtf8(value);
        if (IsHostAndPort(text))
            return text;
    }
    return CWString(fallback);
}
} // namespace

bool IsHostAndPort(CWConstString text)
{
    const size_t colon = text.find(u':');
    const CWConstString host = text.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    for (char16_t unit : host)
        if (!IsHostCharacter(unit))
            return false;
    if (colon == CWConstString::npos)
        return true;
    const CWConstString port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    int number = 0;
    for (char16_t unit : port) {
        if (unit < u'0' || unit > u'9')
            return false;
        number = number * 10 + (unit - u'0');
    }
    return number >= 1 && number <= 65535;
}

CWString UpdateHost() { return HostFromEnvironment(kUpdateHostVariable, kMakerUpdateHost); }
CWString FilesHost() { return HostFromEnvironment(kFilesHostVariable, kMakerFilesHost); }
