// Files written whole or not at all: each is written under a temporary name beside its place and
// renamed into it once complete, so a failure or an interrupt leaves no half-written file.
#include "render/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace vr
{
namespace
{

// The temporary files a signal handler removes: fixed storage, since a handler may not allocate.
constexpr int maxOpen = 16;
std::array<std::array<char, 4096>, maxOpen> openFiles {};
std::array<volatile std::sig_atomic_t, maxOpen> slotUsed {};

int remember (const std::string& path)
{
    for (int i = 0; i < maxOpen; ++i)
        if (slotUsed[(size_t) i] == 0 && path.size() < openFiles[(size_t) i].size())
        {
            std::memcpy (openFiles[(size_t) i].data(), path.c_str(), path.size() + 1);
            slotUsed[(size_t) i] = 1;
            return i;
        }
    return -1;
}

void forget (int slot)
{
    if (slot >= 0)
        slotUsed[(size_t) slot] = 0;
}

void onSignal (int signal)
{
    for (int i = 0; i < maxOpen; ++i)
        if (slotUsed[(size_t) i] != 0)
            ::unlink (openFiles[(size_t) i].data());
    ::_exit (128 + signal);
}

int slotOf (const std::string& path)
{
    for (int i = 0; i < maxOpen; ++i)
        if (slotUsed[(size_t) i] != 0 && path == openFiles[(size_t) i].data())
            return i;
    return -1;
}

} // namespace

OutputFile::OutputFile (std::string path) : finalPath (std::move (path))
{
    const auto slash = finalPath.rfind ('/');
    const auto folder = slash == std::string::npos ? std::string() : finalPath.substr (0, slash + 1);
    const auto name = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);
    // Hidden and named by the process, so two renders into one folder never share one.
    temporary = folder + "." + name + "." + std::to_string (::getpid()) + ".part";
    remember (temporary);
}

OutputFile::~OutputFile()
{
    if (! committed)
        ::unlink (temporary.c_str());
    forget (slotOf (temporary));
}

bool OutputFile::commit (std::string& error)
{
    if (std::rename (temporary.c_str(), finalPath.c_str()) != 0)
    {
        error = "cannot write " + finalPath + ": " + std::strerror (errno);
        return false;
    }
    committed = true;
    return true;
}

bool OutputFile::writeAll (const std::string& bytes, std::string& error)
{
    std::FILE* f = std::fopen (temporary.c_str(), "wb");
    const bool written = f != nullptr && std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int saved = errno;
    const bool closed = f != nullptr && std::fclose (f) == 0;
    if (written && closed)
        return true;
    error = "cannot write " + finalPath + ": " + std::strerror (written ? errno : saved);
    return false;
}

void removeTemporaryFilesOnSignals()
{
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, onSignal);
}

bool makeFolder (const std::string& path, bool& made, std::string& error)
{
    made = ::mkdir (path.c_str(), 0777) == 0;
    if (! made && errno != EEXIST)
    {
        error = "cannot make the folder " + path + ": " + std::strerror (errno);
        return false;
    }
    struct stat info
    {
    };
    if (::stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
    {
        error = path + " is not a folder";
        return false;
    }
    if (::access (path.c_str(), W_OK) != 0)
    {
        error = "cannot write into the folder " + path + ": " + std::strerror (errno);
        return false;
    }
    return true;
}

} // namespace vr
