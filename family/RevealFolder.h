// Showing a saved file's folder in the desktop's file manager, through xdg-open when the desktop has it.
#pragma once

#include <filesystem>

namespace gv
{

// The first executable "xdg-open" among the folders of searchPath (a PATH value); empty when none.
std::filesystem::path folderOpener (const char* searchPath);

// Message thread. Starts the opener found on PATH (or on searchPath) for folder and returns at
// once: the opener runs detached, its output discarded, so a desktop without a file manager shows
// nothing. False when there is no opener, the folder does not exist or nothing could be started.
bool revealFolder (const std::filesystem::path& folder, const char* searchPath = nullptr);

} // namespace gv
