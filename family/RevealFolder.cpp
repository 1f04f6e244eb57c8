// Revealing a folder: xdg-open started through a shell that leaves it in the background.
#include "family/RevealFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gv
{

std::filesystem::path folderOpener (const char* searchPath)
{
    if (searchPath == nullptr)
        return {};
    std::string_view rest (searchPath);
    while (! rest.empty())
    {
        const auto colon = rest.find (':');
        const auto entry = rest.substr (0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr (colon + 1);
        if (entry.empty())
            continue; // an empty entry means the current folder, which a host's is not ours to trust
        const auto candidate = std::filesystem::path (entry) / "xdg-open";
        if (::access (candidate.c_str(), X_OK) == 0 && ! std::filesystem::is_directory (candidate))
            return candidate;
    }
    return {};
}

bool revealFolder (const std::filesystem::path& folder, const char* searchPath)
{
    std::error_code error;
    if (! std::filesystem::is_directory (folder, error))
        return false;
    const auto opener = folderOpener (searchPath != nullptr ? searchPath : std::getenv ("PATH"));
    if (opener.empty())
        return false;

    // The shell puts the opener in the background and exits at once: waiting for it here costs a
    // moment, and the opener, orphaned, is reaped by the system instead of lingering in the host.
    const std::string script = "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &";
    const std::string openerPath = opener.string(), folderPath = folder.string();
    char* const argv[] = { const_cast<char*> ("sh"),
                           const_cast<char*> ("-c"),
                           const_cast<char*> (script.c_str()),
                           const_cast<char*> (openerPath.c_str()),
                           const_cast<char*> (folderPath.c_str()),
                           nullptr };
    pid_t shell = 0;
    if (::posix_spawn (&shell, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (::waitpid (shell, &status, 0) < 0 && errno == EINTR)
    {}
    return true;
}

} // namespace gv
