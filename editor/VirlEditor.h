// The plug-in window: scales the main panel, takes dropped files and switches the language.
#pragma once

#include "editor/controls/ValueTip.h"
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
    // Esc closes the about card or the workshop; every other key is left to the host.
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;
    bool isInterestedInFileDrag (const juce::StringArray& paths) override;
    void filesDropped (const juce::StringArray& paths, int x, int y) override;

    vl::VirlContent& getContent() { return *content; }
    sprak::Knapp& getLanguageButton() { return languageButton; }

    // The language button's action: switch, store, and rebuild the panel of every VIRL window open in
    // this process on the next message.
    void switchLanguage();

private:
    // Keys reach the window's outermost component when nothing inside has the focus (nothing here
    // takes it); this listens there for Esc.
    struct EscapeListener : juce::KeyListener
    {
        explicit EscapeListener (VirlEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.keyPressed (key); }
        VirlEditor& editor;
    };

    void buildContent();
    void listenForEscapeAt (juce::Component* outermost);
    void hintHostWindow();
    float scale() const { return (float) getWidth() / (float) vl::VirlContent::designWidth; }

    VirlProcessor& processor;
    vl::ArmLnF lookAndFeel;
    std::unique_ptr<vl::VirlContent> content;
    sprak::Knapp languageButton { "SV | EN" };
    vl::TipWindow tooltips { this, 600 };
    EscapeListener escape { *this };
    juce::Component::SafePointer<juce::Component> escapeSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirlEditor)
};
