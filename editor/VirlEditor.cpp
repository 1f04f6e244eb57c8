// The plug-in window.
#include "editor/VirlEditor.h"

#include "editor/language/Sprak.h"
#include "plugin/VirlProcessor.h"

namespace
{
const juce::Rectangle<int> languageButtonBounds { 132, 66, 38, 14 }; // the logo's lower right corner
constexpr double aspect = (double) vl::VirlContent::designWidth / vl::VirlContent::designHeight;

bool isAudioFile (const juce::File& file) { return file.hasFileExtension ("wav;aif;aiff;flac;mp3;ogg"); }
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
}

VirlEditor::~VirlEditor() { setLookAndFeel (nullptr); }

void VirlEditor::buildContent()
{
    content.reset(); // the old panel's timer and attachments go before the new ones bind
    content = std::make_unique<vl::VirlContent> (processor);
    sprak::oversattAllt (*content);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, vl::VirlContent::designWidth, vl::VirlContent::designHeight);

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
    // Not from inside the click: the button's own call stack must not see the panel go away.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VirlEditor> (this)] {
        if (safe != nullptr)
            safe->buildContent();
    });
}

void VirlEditor::resized()
{
    const auto s = juce::AffineTransform::scale (scale());
    if (content != nullptr)
        content->setTransform (s);
    languageButton.setBounds (languageButtonBounds);
    languageButton.setTransform (s);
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
