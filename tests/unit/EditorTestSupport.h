// Helpers for editor tests: a private home folder and language, finding controls, mouse events, rendering.
#pragma once

#include "editor/VirlEditor.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>

namespace virltest
{

// A control of a layout table: its component ID and the bounds it must have.
struct Placed
{
    const char* id;
    juce::Rectangle<int> bounds;
};

// Gives the test its own home folder (so the language setting is its own) and restores the
// process-wide language state and the locale variables afterwards.
class LanguageScope
{
public:
    LanguageScope();
    ~LanguageScope();

    juce::File settingsFile() const;
    void store (const juce::String& value) const; // writes "sprak" as the language button would
    juce::String stored() const;

    // English or Swedish for tr, as if an editor had loaded the choice.
    static void use (bool english);

private:
    juce::File home;
    std::optional<std::string> oldHome;
    bool oldEnglish, oldLoaded;
};

// Sets or clears an environment variable until the object goes.
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name;
    std::optional<std::string> old;
};

// Whether the C library has that locale installed.
bool hasLocale (const char* name);

// The component with that ID anywhere below root, or null.
juce::Component* findById (juce::Component& root, const juce::String& id);

// Whether the row's control is found below root and has the row's bounds.
testing::AssertionResult sitsAt (juce::Component& root, const Placed& row);

template <typename T>
T& find (juce::Component& root, const juce::String& id)
{
    auto* c = dynamic_cast<T*> (findById (root, id));
    if (c == nullptr)
        throw std::runtime_error (("no control " + id).toStdString());
    return *c;
}

// A mouse event on c at its centre.
juce::MouseEvent mouseAt (juce::Component& c, juce::ModifierKeys mods = {}, int clicks = 1);
// A mouse event on c at `at` (c's coordinates) of a press that went down at `down`.
juce::MouseEvent mouseFrom (juce::Component& c, juce::Point<int> down, juce::Point<int> at);

// Renders blocks of 512 frames at 48 kHz, the transport playing from ppq 0 at 124 BPM (or stopped).
class Renderer
{
public:
    explicit Renderer (VirlProcessor& processor);
    ~Renderer();
    void render (int blocks, bool playing = true);

private:
    VirlProcessor& processor;
    struct Head;
    std::unique_ptr<Head> head;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    double ppq = 0.0;
};

// An editor on its own processor, in the language asked for, with the engine prepared.
struct Window
{
    explicit Window (bool english)
    {
        scope.store (english ? "en" : "sv");
        editor = std::make_unique<VirlEditor> (processor);
    }
    vl::VirlContent& content() { return editor->getContent(); }
    template <typename T>
    T& find (const juce::String& id)
    {
        return virltest::find<T> (content(), id);
    }

    LanguageScope scope;
    VirlProcessor processor;
    Renderer renderer { processor };
    std::unique_ptr<VirlEditor> editor;
};

float paramValue (VirlProcessor& p, const juce::String& id); // in the parameter's own units
void setParamValue (VirlProcessor& p, const juce::String& id, float value);

} // namespace virltest
