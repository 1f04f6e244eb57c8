// The user's library of audio files (radio mode picks from it) and the name of the source last
// chopped into the bank.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace vl
{

// Any thread but the audio thread: the message thread adds, clears, saves and restores; the
// timer and the pool's jobs pick and name. One lock, held only to copy or change the list.
class FileLibrary
{
public:
    // Appends the paths not yet in the library, in order; returns those it appended.
    juce::StringArray add (const juce::StringArray& paths);
    void clear();
    // A restored project's library; entries that are not absolute paths are dropped.
    void replace (const juce::StringArray& entries);
    juce::StringArray entries() const;
    int size() const;
    bool isEmpty() const;

    // The entry at choose (number of entries), or nothing when the library is empty.
    std::optional<juce::File> pick (const std::function<int (int size)>& choose) const;

    // A file that could not be read, whether or not it is in the library; forgotten by clear and replace.
    void markUnreadable (const juce::String& path);
    int unreadableCount() const;

    juce::String sourceName() const;
    void setSourceName (const juce::String& name);

private:
    mutable std::mutex lock;
    juce::StringArray files;
    std::set<juce::String> unreadable;
    juce::String source;
};

} // namespace vl
