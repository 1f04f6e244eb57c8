/*
 * Keeps the library's file list, the set of unreadable paths and the name of the last chopped
 * source behind one mutex. Every method holds that lock for its whole body and hands back copies,
 * so no caller keeps a reference into the list. add only appends what is new, while replace wipes
 * both the list and the unreadable set before refilling.
 */
#include "plugin/FileLibrary.h"

namespace vl
{

juce::StringArray FileLibrary::add (const juce::StringArray& paths)
{
    juce::StringArray added;
    const std::lock_guard guard (lock);
    for (const auto& path : paths)
        if (! files.contains (path))
        {
            files.add (path);
            added.add (path);
        }
    return added;
}

void FileLibrary::clear()
{
    const std::lock_guard guard (lock);
    files.clear();
    unreadable.clear();
}

void FileLibrary::replace (const juce::StringArray& entries)
{
    const std::lock_guard guard (lock);
    files.clear();
    unreadable.clear();
    // Only absolute paths: a relative one would resolve against whatever folder the host runs in.
    for (const auto& entry : entries)
        if (juce::File::isAbsolutePath (entry))
            files.add (entry);
}

juce::StringArray FileLibrary::entries() const
{
    const std::lock_guard guard (lock);
    // A copy taken under the lock, so the caller may iterate it while other threads change the
    // library.
    return files;
}

int FileLibrary::size() const
{
    const std::lock_guard guard (lock);
    return files.size();
}

bool FileLibrary::isEmpty() const
{
    const std::lock_guard guard (lock);
    return files.isEmpty();
}

std::optional<juce::File> FileLibrary::pick (const std::function<int (int size)>& choose) const
{
    const std::lock_guard guard (lock);
    if (files.isEmpty())
        return std::nullopt;
    // choose runs with the lock held, so it must not call back into the library; its answer is
    // clamped, so with 3 entries a choice of 7 gives the last entry and -1 the first.
    return juce::File (files[juce::jlimit (0, files.size() - 1, choose (files.size()))]);
}

void FileLibrary::markUnreadable (const juce::String& path)
{
    const std::lock_guard guard (lock);
    unreadable.insert (path);
}

int FileLibrary::unreadableCount() const
{
    const std::lock_guard guard (lock);
    return (int) unreadable.size();
}

juce::String FileLibrary::sourceName() const
{
    const std::lock_guard guard (lock);
    return source;
}

void FileLibrary::setSourceName (const juce::String& name)
{
    const std::lock_guard guard (lock);
    source = name;
}

} // namespace vl
