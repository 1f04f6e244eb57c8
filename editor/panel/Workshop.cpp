// The workshop's bindings per lane, its layout and its title and description.
#include "editor/panel/Workshop.h"

#include "editor/language/Sprak.h"
#include "plugin/LaneOutputs.h"
#include "editor/look/ArmColours.h"
#include "editor/look/Label.h"
#include "engine/EngineParams.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

namespace vl
{

namespace
{
// One knob slot: when global is set the id is used as it stands, otherwise it is a per-lane suffix
// that openFor turns into the lane's own parameter through lid; a null id leaves the slot hidden.
struct Binding
{
    bool global;
    const char* id;
    const char* caption; // knob captions are translated when painted
};

// KICK has its own synthesiser settings; BAS glides on the global GLID instead of drifting.
constexpr std::array<Binding, 6> kickKnobs { { { true, "k_ton", "TON" },
                                               { true, "k_langd", "LÄNGD" },
                                               { true, "k_klick", "KLICK" },
                                               { true, "k_driv", "DRIV" },
                                               { false, nullptr, nullptr },
                                               { false, nullptr, nullptr } } };
// Used for lane 1 only; five slots are the lane's own parameters and the sixth is the shared glid,
// so one GLID knob moves in step whichever workshop shows it.
constexpr std::array<Binding, 6> bassKnobs { { { false, "steg", "STEG" },
                                               { false, "ton", "TON" },
                                               { false, "langd", "LÄNGD" },
                                               { false, "bakl", "BAKLÄNGES" },
                                               { false, "pan", "SPRIDNING" },
                                               { true, "glid", "GLID" } } };
// Used for every lane from 2 upward, because openFor picks kick for 0, bass for 1 and this table
// for anything else.
constexpr std::array<Binding, 6> chipKnobs { { { false, "steg", "STEG" },
                                               { false, "ton", "TON" },
                                               { false, "langd", "LÄNGD" },
                                               { false, "bakl", "BAKLÄNGES" },
                                               { false, "pan", "SPRIDNING" },
                                               { false, "drift", "DRIFT" } } };

// Lanes 0 and 1 each have their own text and all higher lanes share the third; the result is
// translated by trU when painted.
const char* description (int lane)
{
    if (lane == 0)
        return "Kicken är ankaret: den muteras aldrig och ligger alltid i fas med basen. Allt under 120 Hz blir mono.";
    if (lane == 1)
        return "STEG 0 = AUTO (mönster ur rytmbiblioteket). GLID = chansen att basen glider ett halvt tonsteg inför "
               "ett frasslut. TON flyttar hela basen.";
    return "STEG 0 = AUTO: mönster ur rytmbiblioteket. Välj 3–32 för egen polymeter (allt landar ändå på ettan). LÅDA "
           "väljer vilka virl spåret spelar. ÅLDER ger 90/00-talets samplarfärg.";
}
} // namespace

// Builds the controls once and only gives them IDs, texts and children here; parameter bindings
// wait for openFor, so knobs and the two parameter combos stay unbound until the first opening.
Workshop::Workshop (VirlProcessor& p) : processor (p)
{
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobs[k].setComponentID ("knob" + juce::String ((int) k + 1));
        addAndMakeVisible (knobs[k]);
    }
    ageCombo.setComponentID ("alder");
    drawerCombo.setComponentID ("lada");
    addAndMakeVisible (ageCombo);
    addAndMakeVisible (drawerCombo);

    muteToggle.setButtonText ("TYST");
    muteToggle.setComponentID ("tyst");
    muteToggle.setColour (juce::TextButton::buttonOnColourId, ArmColours::sodium);
    addAndMakeVisible (muteToggle);

    outputCombo.setComponentID ("utgang");
    // Item ID 1 is the main mix and ID k + 1 is output pair k, labelled 2k+1–2k+2, e.g. k = 1
    // gives ID 2 and "3–4"; onChange subtracts one, so the processor gets 0 for the main mix and k
    // for pair k.
    outputCombo.addItem (sprak::trU ("HUVUD"), 1);
    for (int k = 1; k <= laneOutputCount; ++k)
        outputCombo.addItem (juce::String (2 * k + 1) + juce::String::fromUTF8 ("–") + juce::String (2 * k + 2), k + 1);
    outputCombo.setTooltip (sprak::trU (
        "Skicka spåret till en egen utgång i värden (paren 3–4 till 17–18), efter sin kanal och kickens duckning, i stället för huvudmixen."));
    // ID 0 means nothing is selected and is ignored; the lane used is whichever was opened last,
    // read when the change happens.
    outputCombo.onChange = [this] {
        if (const int id = outputCombo.getSelectedId(); id >= 1)
            processor.setLaneOutput (lane, id - 1);
    };
    addAndMakeVisible (outputCombo);

    closeButton.setButtonText (sprak::trU ("STÄNG"));
    closeButton.setComponentID ("stang");
    // Closing only hides the panel; the bindings stay until the next openFor replaces them.
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
}

void Workshop::openFor (int newLane)
{
    // Clamping keeps lid, the bindings choice and laneName in paint in range, e.g. -1 becomes lane
    // 0.
    lane = juce::jlimit (0, numLanes - 1, newLane);
    auto& tree = processor.parameters();
    const auto& bindings = lane == 0 ? kickKnobs : lane == 1 ? bassKnobs : chipKnobs;

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = knobs[k];
        const auto& b = bindings[k];
        // The fill colour is set even on knobs that end up hidden, so a later lane that shows them
        // already has the lane's colour.
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, ArmColours::lane (lane));
        knob.setVisible (b.id != nullptr);
        if (b.id != nullptr)
            knob.attach (tree, b.global ? juce::String (b.id) : lid (lane, b.id), juce::String::fromUTF8 (b.caption));
    }

    // ÅLDER and LÅDA are attached for every lane but shown only for lanes 2 and up.
    const bool chips = lane >= 2;
    ageCombo.attach (tree, lid (lane, "alder"));
    drawerCombo.attach (tree, lid (lane, "lada"));
    // Rebinding lists the parameter's own choice names; show them in the active language.
    sprak::oversattAllt (ageCombo);
    sprak::oversattAllt (drawerCombo);
    ageCombo.setVisible (chips);
    drawerCombo.setVisible (chips);
    muteToggle.attach (tree, lid (lane, "tyst"));
    // The routing is read back from the processor with the same +1 mapping; dontSendNotification
    // stops this from firing onChange and writing the same value back.
    outputCombo.setSelectedId (processor.getLaneOutput (lane) + 1, juce::dontSendNotification);

    setVisible (true);
    // Raised above the lane strips without taking keyboard focus.
    toFront (false);
    repaint();
}

void Workshop::resized()
{
    // An inset of 18 px at the sides and 14 px at top and bottom; jmax keeps the width and height
    // at zero or more when the component is smaller than the margins.
    auto area = juce::Rectangle<int> (18, 14, juce::jmax (0, getWidth() - 36), juce::jmax (0, getHeight() - 28));
    auto header = area.removeFromTop (28);
    closeButton.setBounds (header.removeFromRight (90));

    area.removeFromTop (16);
    auto knobRow = area.removeFromTop (84);
    // Six slots of 78 px take 468 px of the row, and each knob is 70 px wide after 4 px come off
    // each side.
    for (auto& knob : knobs)
        knob.setBounds (knobRow.removeFromLeft (78).reduced (4, 0));

    area.removeFromTop (18);
    auto comboRow = area.removeFromTop (26);
    // The areas are kept because paint writes the labels into the strip the combos leave free: age
    // and output give up 60 px and draw a 56 px label, drawer gives up 50 px and draws a 46 px
    // label.
    ageArea = comboRow.removeFromLeft (190);
    ageCombo.setBounds (ageArea.withTrimmedLeft (60));
    comboRow.removeFromLeft (20);
    drawerArea = comboRow.removeFromLeft (190);
    drawerCombo.setBounds (drawerArea.withTrimmedLeft (50));
    comboRow.removeFromLeft (20);
    muteToggle.setBounds (comboRow.removeFromLeft (80));
    comboRow.removeFromLeft (20);
    outputArea = comboRow.removeFromLeft (190);
    outputCombo.setBounds (outputArea.withTrimmedLeft (60));

    area.removeFromTop (16);
    // Whatever height is left after the rows, less 16 px at the bottom, holds the description.
    descriptionArea = area.withTrimmedBottom (16);
}

void Workshop::paint (juce::Graphics& g)
{
    const auto colour = ArmColours::lane (lane);
    g.setColour (ArmColours::ground.withAlpha (0.96f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f),
                            6.0f, 1.2f);

    g.setColour (ArmColours::text);
    g.setFont (juce::FontOptions (18.0f, juce::Font::bold));
    // Drawn in the same rectangle the header row takes in resized, its height capped at 28 so the
    // two match.
    g.drawText (sprak::tr (juce::String::fromUTF8 ("VERKSTAD  ·  ")) + sprak::trU (laneName[(size_t) lane]), 18, 14,
                getWidth() - 36, juce::jmin (28, getHeight() - 28), juce::Justification::centredLeft, true);

    // One check covers both labels because openFor sets the two combos visible or hidden together.
    if (ageCombo.isVisible())
    {
        label (g, ageArea.withWidth (56), sprak::trU ("ÅLDER"), ArmColours::muted, 9.5f,
               juce::Justification::centredLeft);
        label (g, drawerArea.withWidth (46), sprak::trU ("LÅDA"), ArmColours::muted, 9.5f,
               juce::Justification::centredLeft);
    }

    label (g, outputArea.withWidth (56), sprak::trU ("UTGÅNG"), ArmColours::muted, 9.5f, juce::Justification::centredLeft);

    g.setColour (ArmColours::muted);
    g.setFont (juce::FontOptions (12.0f));
    // At most three lines; longer text is squeezed or cut to fit descriptionArea.
    g.drawFittedText (sprak::trU (description (lane)), descriptionArea, juce::Justification::topLeft, 3);
}

} // namespace vl
