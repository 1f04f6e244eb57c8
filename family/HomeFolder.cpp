/*
 * Finds the user's home folder. An absolute HOME is used as it is; otherwise the password database
 * entry for the real user ID is asked; anything that is still not absolute ends as an empty path.
 */
#include "family/HomeFolder.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace gv
{

namespace
{
std::filesystem::path fromUserDatabase()
{
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf returns −1 when the system sets no limit, and then 16,384 bytes are used.
    std::vector<char> buffer (static_cast<std::size_t> (size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    // A nonzero return is an error and a null found means no entry for this user. Either way the
    // result is an empty path, which homeFolderFrom then rejects.
    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}
} // namespace

std::filesystem::path homeFolderFrom (const char* homeVariable)
{
    if (homeVariable != nullptr)
    {
        const std::filesystem::path home (homeVariable);
        if (home.is_absolute())
            return home;
    }
    auto home = fromUserDatabase();
    return home.is_absolute() ? home : std::filesystem::path {};
}

std::filesystem::path homeFolder() { return homeFolderFrom (std::getenv ("HOME")); }

} // namespace gv
