// Opening files that other programs control: only a regular file is ever opened, so a FIFO, a
// device or a socket where a file should be can never block the thread that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace gv
{

// Any thread but the audio thread. A descriptor (close it) of the regular file at path, the link
// followed, or −1. The path is looked at first and the file opened without waiting, then the open
// file looked at again: a FIFO put in its place between the two is never read from.
int openRegularFile (const std::filesystem::path& path, bool writable = false);

// What path names, the link followed; never opened. Anything but a regular file or a folder (a FIFO,
// a device, a socket) is `other`.
enum class FileKind
{
    missing,
    regular,
    folder,
    other
};
// Any thread but the audio thread.
FileKind kindOf (const std::filesystem::path& path);

// Any thread but the audio thread. The whole of a small regular file, or nothing when there is no
// such file or it holds more than maxBytes.
std::optional<std::string> readSmallFile (const std::filesystem::path& path, std::size_t maxBytes);

} // namespace gv
