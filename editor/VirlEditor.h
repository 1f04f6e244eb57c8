// The plug-in window: scales the main panel, takes dropped files and switches the language.
#pragma once

#include "editor/language/Knapp.h"
#include "editor/look/ArmLnF.h"
#include "editor/panel/VirlContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VirlProcessor;

class VirlEditor : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   public juce::DragAndDropContainer
{
public:
    static constexpr int minWidth = 750, maxWidth = 1500;

    // Message thread, like everything here.
    explicit VirlEditor (VirlProcessor& processor);
    ~VirlEditor() override;

    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& paths) override;
    void filesDropped (const juce::StringArray& paths, int x, int y) override;

    vl::VirlContent& getContent() { return *content; }
    sprak::Knapp& getLanguageButton() { return languageButton; }

    // The language button's action: switch, store, and rebuild the panel on the next message.
    void switchLanguage();

private:
    void buildContent();
    float scale() const { return (float) getWidth() / (float) vl::VirlContent::designWidth; }

    VirlProcessor& processor;
    vl::ArmLnF lookAndFeel;
    std::unique_ptr<vl::VirlContent> content;
    sprak::Knapp languageButton { "SV | EN" };
    juce::TooltipWindow tooltips { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirlEditor)
};
