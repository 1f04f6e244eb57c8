// The user's home folder, where the family keeps its shared files (the ring, VALMA's saved sound).
#pragma once

#include <filesystem>

namespace gv
{

// Any thread. HOME when it names an absolute folder, else the home folder the system's user
// database gives for this user, else an empty path: the family's files then go nowhere rather
// than into whatever folder the host happens to run in.
std::filesystem::path homeFolder();

// The same from a given HOME value (null when unset): what homeFolder does, for tests.
std::filesystem::path homeFolderFrom (const char* homeVariable);

} // namespace gv
