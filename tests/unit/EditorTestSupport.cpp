// Helpers for editor tests.
#include "EditorTestSupport.h"

#include "TestSupport.h"
#include "editor/language/Sprak.h"

#include <cstdlib>
#include <locale.h>

namespace virltest
{

// The old language flags are copied in the initialiser list, before the test changes anything, so
// the destructor can put them back.
LanguageScope::LanguageScope()
    : home (juce::File::createTempFile ("home")),
      oldEnglish (sprak::lage()),
      oldLoaded (sprak::laddat())
{
    // createTempFile only yields an unused path, so the folder has to be made here before HOME
    // points at it.
    home.createDirectory();
    // getenv gives null when HOME is unset, which leaves oldHome empty so the destructor unsets
    // HOME rather than setting it to an empty string.
    if (const char* h = std::getenv ("HOME"))
        oldHome = h;
    // The last argument 1 overwrites any existing HOME.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

LanguageScope::~LanguageScope()
{
    // HOME is restored before the language flags and before the temporary folder is deleted.
    if (oldHome)
        setenv ("HOME", oldHome->c_str(), 1);
    else
        unsetenv ("HOME");
    sprak::lage() = oldEnglish;
    sprak::laddat() = oldLoaded;
    home.deleteRecursively();
}

// The path is built under the temporary home, so the file exists only once something has been
// stored.
juce::File LanguageScope::settingsFile() const { return home.getChildFile (".config/Trevlor/GRUVLAN.settings"); }

void LanguageScope::store (const juce::String& value) const
{
    // The settings are opened with the options from sprak::installningar(), so this touches the
    // same file the editor reads.
    juce::PropertiesFile settings (sprak::installningar());
    settings.setValue ("sprak", value);
    // saveIfNeeded writes the file only when a value has changed since it was opened.
    settings.saveIfNeeded();
}

juce::String LanguageScope::stored() const
{
    const juce::PropertiesFile settings (sprak::installningar());
    return settings.getValue ("sprak");
}

void LanguageScope::use (bool english)
{
    // Both flags are process-wide, and the destructor of any live LanguageScope restores them.
    sprak::lage() = english;
    sprak::laddat() = true;
}

ScopedEnv::ScopedEnv (const char* n, const char* value) : name (n)
{
    if (const char* v = std::getenv (n))
        old = v;
    // A null value means the variable is cleared for the object's lifetime.
    if (value != nullptr)
        setenv (n, value, 1);
    else
        unsetenv (n);
}

ScopedEnv::~ScopedEnv()
{
    if (old)
        setenv (name.c_str(), old->c_str(), 1);
    else
        unsetenv (name.c_str());
}

bool hasLocale (const char* name)
{
    // newlocale returns null for a locale the C library cannot load; a loaded one is freed at
    // once, since only its existence matters.
    const auto loc = newlocale (LC_ALL_MASK, name, (locale_t) nullptr);
    if (loc == (locale_t) nullptr)
        return false;
    freelocale (loc);
    return true;
}

// This is a depth-first search in child order that tests root itself first, so the first match in
// that order wins when IDs repeat.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

// An AssertionResult lets a failed EXPECT show both the actual and the expected bounds.
testing::AssertionResult sitsAt (juce::Component& root, const Placed& row)
{
    auto* control = findById (root, row.id);
    if (control == nullptr)
        return testing::AssertionFailure() << "no control " << row.id;
    if (control->getBounds() != row.bounds)
        return testing::AssertionFailure() << row.id << " at " << control->getBounds().toString()
                                           << ", expected " << row.bounds.toString();
    return testing::AssertionSuccess();
}

juce::MouseEvent mouseAt (juce::Component& c, juce::ModifierKeys mods, int clicks)
{
    // The centre is taken in local coordinates, so a 100×40 control gives (50, 20) wherever it
    // sits on screen.
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the event's own, so the event reads as a fresh press with
    // pressure 1 and no tilt.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, centre, now, clicks, false);
}

juce::MouseEvent mouseFrom (juce::Component& c, juce::Point<int> down, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    // Dragged is reported only when the press point differs from the current point.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             down.toFloat(), now, 1, down != at);
}

// A play head that reports whatever position render() stored last.
struct Renderer::Head : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

Renderer::Renderer (VirlProcessor& p) : processor (p), head (std::make_unique<Head>())
{
    // The processor keeps a raw pointer to head, which this object owns; the destructor detaches
    // it before head is freed.
    processor.setPlayHead (head.get());
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    virltest::supplyRecorder (processor.getEngine().recorder);
    midi.ensureSize (2048); // room for the notes going out, as a host gives it
}

Renderer::~Renderer() { processor.setPlayHead (nullptr); }

void Renderer::render (int blocks, bool playing)
{
    constexpr double bpm = 124.0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (bpm);
        position.setPpqPosition (ppq);
        position.setIsPlaying (playing);
        head->position = position;
        // The buffer is emptied before each block, so notes the processor wrote last time are not
        // fed back in as input.
        midi.clear();
        processor.processBlock (buffer, midi);
        // Each playing block advances 512 × 124 / 60 / 48000 ≈ 0.0220 quarter notes; a stopped
        // transport keeps ppq still.
        if (playing)
            ppq += 512.0 * bpm / 60.0 / 48000.0;
    }
}

float paramValue (VirlProcessor& p, const juce::String& id) { return p.parameters().getRawParameterValue (id)->load(); }

void setParamValue (VirlProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->beginChangeGesture();
    // The value is given in the parameter's own units and converted to 0..1, wrapped in a gesture
    // the way a host edit would be.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

} // namespace virltest
