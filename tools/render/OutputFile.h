// Files written whole or not at all: each is written under a temporary name beside its place and
// renamed into it once complete, so a failure or an interrupt leaves no half-written file.
#pragma once

#include <string>

namespace vr
{

class OutputFile
{
public:
    explicit OutputFile (std::string path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** Where to write meanwhile. */
    const std::string& temporaryPath() const { return temporary; }
    const std::string& path() const { return finalPath; }

    /** Moves the finished file into its place; false with a message when that fails. */
    bool commit (std::string& error);

    /** Writes text to the temporary file in one go. */
    bool writeAll (const std::string& bytes, std::string& error);

private:
    std::string finalPath, temporary;
    bool committed = false;
};

/** From now on SIGINT, SIGTERM and SIGHUP remove the temporary files still open before the tool ends. */
void removeTemporaryFilesOnSignals();

/** Creates the folder when missing (not its parents), telling whether it did; false with a message
    when it cannot be used. */
bool makeFolder (const std::string& path, bool& made, std::string& error);

} // namespace vr
