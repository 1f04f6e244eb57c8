// The plug-in window.
#include "editor/VirlEditor.h"

#include "editor/HostWindowHints.h"
#include "editor/language/Sprak.h"
#include "plugin/VirlProcessor.h"

#include <optional>

namespace
{
const juce::Rectangle<int> languageButtonBounds { 132, 66, 38, 14 }; // the logo's lower right corner
constexpr double aspect = (double) vl::VirlContent::designWidth / vl::VirlContent::designHeight;

bool isAudioFile (const juce::File& file) { return file.hasFileExtension ("wav;aif;aiff;flac;mp3;ogg"); }

// Every VIRL window open in this process, oldest first. The language belongs to the process, so a
// switch in one window redraws them all. Message thread only.
juce::Array<VirlEditor*>& openEditors()
{
    static juce::Array<VirlEditor*> editors;
    return editors;
}

// A focused button takes Space and Return, which hosts use for their transport: nothing here takes
// the keyboard focus, so keys go on to the window's outermost component, where only Esc is heard.
void refuseKeyboardFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : c.getChildren())
        refuseKeyboardFocus (*child);
}
} // namespace

VirlEditor::VirlEditor (VirlProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    vl::setColourTable (lookAndFeel);

    languageButton.setTooltip ("Svenska / English");
    languageButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tooltips.setAlwaysOnTop (true);
    setLookAndFeel (&lookAndFeel);

    sprak::laddaOm();
    buildContent();

    languageButton.onClick = [this] { switchLanguage(); };
    addAndMakeVisible (languageButton);

    setResizable (true, true);
    setResizeLimits (minWidth, vl::VirlContent::designHeight * minWidth / vl::VirlContent::designWidth, maxWidth,
                     vl::VirlContent::designHeight * maxWidth / vl::VirlContent::designWidth);
    getConstrainer()->setFixedAspectRatio (aspect);
    setSize (vl::VirlContent::designWidth, vl::VirlContent::designHeight);
    refuseKeyboardFocus (languageButton);
    openEditors().add (this);
}

VirlEditor::~VirlEditor()
{
    setLookAndFeel (nullptr);
    openEditors().removeFirstMatchingValue (this);
    listenForEscapeAt (nullptr);
}

void VirlEditor::buildContent()
{
    // What the user was looking at, which a rebuild in the other language must not take away.
    const auto kept = content != nullptr ? std::optional (content->remember()) : std::nullopt;
    content.reset(); // the old panel's timer and attachments go before the new ones bind
    content = std::make_unique<vl::VirlContent> (processor);
    sprak::oversattAllt (*content);
    refuseKeyboardFocus (*content);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, vl::VirlContent::designWidth, vl::VirlContent::designHeight);
    if (kept)
        content->restore (*kept);

    languageButton.toFront (false);
    languageButton.repaint();
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
    if (getWidth() > 0)
        resized();
}

void VirlEditor::switchLanguage()
{
    sprak::vaxla();
    juce::Array<juce::Component::SafePointer<VirlEditor>> windows;
    for (auto* editor : openEditors())
        windows.add (editor);
    // Not from inside the click: the button's own call stack must not see the panel go away.
    juce::MessageManager::callAsync ([windows] {
        for (const auto& editor : windows)
            if (editor != nullptr)
                editor->buildContent();
    });
}

bool VirlEditor::keyPressed (const juce::KeyPress& key)
{
    return key == juce::KeyPress::escapeKey && content != nullptr && content->closeOverlay();
}

void VirlEditor::parentHierarchyChanged()
{
    auto* outermost = getTopLevelComponent();
    listenForEscapeAt (outermost != this ? outermost : nullptr);
    hintHostWindow();
}

// An LV2 host embeds this window in its own through an X window that JUCE leaves without size
// hints; suil then takes the last size asked for as the smallest, and jalv's window never shrinks.
void VirlEditor::hintHostWindow()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;
    const auto* limits = getConstrainer();
    if (limits == nullptr)
        return;
    vl::hintEmbeddedWindowSize (*this, { limits->getMinimumWidth(), limits->getMinimumHeight() },
                                { limits->getMaximumWidth(), limits->getMaximumHeight() });
}

void VirlEditor::listenForEscapeAt (juce::Component* outermost)
{
    if (escapeSource == outermost)
        return;
    if (escapeSource != nullptr)
        escapeSource->removeKeyListener (&escape);
    escapeSource = outermost;
    if (outermost != nullptr)
        outermost->addKeyListener (&escape);
}

void VirlEditor::resized()
{
    const auto s = juce::AffineTransform::scale (scale());
    if (content != nullptr)
        content->setTransform (s);
    languageButton.setBounds (languageButtonBounds);
    languageButton.setTransform (s);
    hintHostWindow();
}

bool VirlEditor::isInterestedInFileDrag (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (file.isDirectory() || isAudioFile (file))
            return true;
    }
    return false;
}

void VirlEditor::filesDropped (const juce::StringArray& paths, int x, int y)
{
    const float s = getWidth() > 0 ? scale() : 1.0f;
    const juce::Point<int> at ((int) ((float) x / s), (int) ((float) y / s));
    if (content->grooveTarget().contains (at))
    {
        // One loop for the groove; several files or a folder there are most likely a mistake.
        if (paths.size() == 1 && juce::File (paths[0]).existsAsFile())
            content->useDrumLoop (juce::File (paths[0]));
        return;
    }
    content->getBoxes().addFiles (paths);
}
