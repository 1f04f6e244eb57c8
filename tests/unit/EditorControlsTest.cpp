// The palette's controls: knob arcs, dice faces, the mini knob's caption, defaults and bindings both ways.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/controls/DiceButton.h"
#include "editor/controls/Knob.h"
#include "editor/controls/MiniKnob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/look/ArmColours.h"
#include "editor/look/ArmLnF.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace
{

// A knob big enough to read its arc from pixels, drawn by the editor's look and feel.
struct DrawnKnob
{
    // arcAt takes the dial to be centred at (side / 2, side / 2). The constructor makes the knob
    // 26 pixels taller than wide, and arcAt samples only within the top side-by-side square.
    static constexpr int side = 200;
    // Opaque pure green. isFill accepts any pixel with green above 200 and red below 60, so the
    // antialiased middle of the stroke still counts.
    const juce::Colour fill { 0xff00ff00 };

    // The colour table goes onto lnf before the knob uses it. The knob binds to the parameter
    // under the caption "X". The fill colour is set on the inner slider, so isFill has one known
    // colour to look for.
    explicit DrawnKnob (VirlProcessor& processor, const juce::String& id)
    {
        vl::setColourTable (lnf);
        knob.setLookAndFeel (&lnf);
        knob.attach (processor.parameters(), id, "X");
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        knob.setBounds (0, 0, side, side + 26);
    }
    // Detaches lnf from the knob before either member is destroyed.
    ~DrawnKnob() { knob.setLookAndFeel (nullptr); }

    // The colour on the arc at angle (0 = up, clockwise).
    juce::Colour arcAt (float angle)
    {
        // Takes a fresh snapshot on each call, so a change made after construction, such as
        // disabling the slider, shows in the next sample.
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
        // With side 200, stroke = max(2.5, 0.09 × 196) = 17.64 and radius = (200 − 4 − 17.64) / 2
        // ≈ 89.18, which is the middle of the stroke. Angle 0 then samples pixel (100, 11), and
        // angle π/2 samples (189, 100).
        const float stroke = juce::jmax (2.5f, 0.09f * (side - 4));
        const float radius = ((float) side - 4.0f - stroke) / 2.0f;
        const float cx = side / 2.0f, cy = side / 2.0f;
        // Angles run clockwise from up, so x grows with sin, and y, which grows downwards on
        // screen, shrinks with cos.
        return image.getPixelAt ((int) std::round (cx + radius * std::sin (angle)),
                                 (int) std::round (cy - radius * std::cos (angle)));
    }

    bool isFill (juce::Colour c) const { return c.getGreen() > 200 && c.getRed() < 60; }
    // Compares red and blue with the muted colour, within 12 levels each; green is not checked.
    bool isMuted (juce::Colour c) const
    {
        return std::abs (c.getRed() - vl::ArmColours::muted.getRed()) < 12
            && std::abs (c.getBlue() - vl::ArmColours::muted.getBlue()) < 12;
    }

    vl::ArmLnF lnf;
    vl::Knob knob;
};

// Twelve o'clock written as a full turn, 2π. Sin and cos give the same pixel as at 0, and top ±
// 0.3 lies just clockwise or anticlockwise of it.
constexpr float top = 2.0f * juce::MathConstants<float>::pi;

struct ArcCase
{
    const char* id;
    // In the parameter's own units, not normalised: 12 for l5_ton is twelve on the range its case
    // gives as −24..24.
    float value;
    float litAngle;  // lies on the value arc
    float darkAngle; // lies on the track only
};

class KnobArc : public testing::TestWithParam<ArcCase>
{
};

// The value is set before the knob is built and attached, so the drawing checked is the one the
// knob shows from its first paint. One angle must be on the fill colour and the other must not.
TEST_P (KnobArc, StartsAtTwelveForBipolarRangesElseAtTheStart)
{
    const auto& c = GetParam();
    VirlProcessor processor;
    virltest::setParamValue (processor, c.id, c.value);
    DrawnKnob drawn (processor, c.id);
    EXPECT_TRUE (drawn.isFill (drawn.arcAt (c.litAngle))) << c.id << " " << drawn.arcAt (c.litAngle).toString();
    EXPECT_FALSE (drawn.isFill (drawn.arcAt (c.darkAngle))) << c.id << " " << drawn.arcAt (c.darkAngle).toString();
}

// Bipolar ranges light from twelve o'clock towards the value: +0.5 lights just clockwise of top,
// −0.5 just anticlockwise, and in both the start of the track stays dark. svang's range starts at
// zero, so at 0.6 of 1.2 its arc lights from knobStart and leaves the end dark.
INSTANTIATE_TEST_SUITE_P (
    Ranges, KnobArc,
    testing::Values (ArcCase { "l2_farg", 0.5f, top + 0.3f, vl::knobStart + 0.2f },      // −1..1 at +0.5
                     ArcCase { "l2_farg", -0.5f, top - 0.3f, vl::knobStart + 0.2f },     // towards the left
                     ArcCase { "l5_ton", 12.0f, top + 0.3f, vl::knobStart + 0.2f },      // −24..24
                     ArcCase { "svang", 0.6f, vl::knobStart + 0.2f, vl::knobEnd - 0.2f } // 0..1.2 from the start
                     ),
    virltest::named ([] (const ArcCase& c) { return virltest::caseName (c.id, "_at_", c.value); }));

TEST (Knob, DisabledArcIsMuted)
{
    VirlProcessor processor;
    // At 1.2, the top of svang's range as given above, the whole arc is filled, so top would be
    // lit if enabled; disabled, the same pixel must be near the muted colour.
    virltest::setParamValue (processor, "svang", 1.2f);
    DrawnKnob drawn (processor, "svang");
    drawn.knob.slider.setEnabled (false);
    EXPECT_TRUE (drawn.isMuted (drawn.arcAt (top))) << drawn.arcAt (top).toString();
}

// At 20 pixels high the caption takes all of it and the slider gets zero height. The snapshot then
// paints the knob with no room at all for the dial.
TEST (Knob, OnlyTwentyHighGivesTheWholeHeightToTheCaption)
{
    vl::Knob knob;
    knob.setBounds (0, 0, 52, 20);
    EXPECT_EQ (knob.slider.getHeight(), 0);
    (void) knob.createComponentSnapshot (knob.getLocalBounds()); // paints without a negative area
}

// A new die shows five. Each of 300 clicks must give a face from 1 to 6, and all six must appear
// between them. If the faces came evenly, the chance of missing one in 300 rolls is about 6 ×
// (5/6)^300, below 1e-22.
TEST (Dice, FaceFiveUntilRolledThenEveryFaceComes)
{
    vl::DiceButton die ("slump");
    EXPECT_EQ (die.face, 5);
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        die.clicked();
        ASSERT_GE (die.face, 1);
        ASSERT_LE (die.face, 6);
        seen.insert (die.face);
    }
    EXPECT_EQ (seen.size(), 6u);
}

struct PipCase
{
    int face;
    std::vector<juce::Point<float>> pips;
};

class Pips : public testing::TestWithParam<PipCase>
{
};

TEST_P (Pips, StandardLayout)
{
    const auto& c = GetParam();
    // pipsOf fills a fixed array and a count; only the first count points belong to the face.
    const auto pips = vl::pipsOf (c.face);
    std::vector<juce::Point<float>> got (pips.at.begin(), pips.at.begin() + pips.count);
    // Both lists are sorted by x, then y, before comparing, so only the set of points matters, not
    // the order pipsOf lists them in.
    auto order = [] (auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    auto want = c.pips;
    std::sort (got.begin(), got.end(), order);
    std::sort (want.begin(), want.end(), order);
    // Points are compared exactly, so pipsOf must produce the very same floats as lo, mid and hi.
    EXPECT_EQ (got, want) << "face " << c.face;
}

// Pip positions as fractions of the face: two corners for 2, both diagonals for 4, and for 6 the
// four corners plus the middle of the left and right columns.
constexpr float lo = 0.27f, mid = 0.5f, hi = 0.73f;
INSTANTIATE_TEST_SUITE_P (
    Faces, Pips,
    testing::Values (PipCase { 1, { { mid, mid } } }, PipCase { 2, { { lo, lo }, { hi, hi } } },
                     PipCase { 3, { { lo, lo }, { mid, mid }, { hi, hi } } },
                     PipCase { 4, { { lo, lo }, { hi, hi }, { hi, lo }, { lo, hi } } },
                     PipCase { 5, { { lo, lo }, { hi, hi }, { hi, lo }, { lo, hi }, { mid, mid } } },
                     PipCase { 6, { { lo, lo }, { hi, hi }, { hi, lo }, { lo, hi }, { lo, mid }, { hi, mid } } }),
    virltest::named ([] (const PipCase& c) { return virltest::caseName ("face", c.face); }));

// The caption lives in the slider's tooltip. Pressing the slider swaps it for the value and
// releasing swaps back, with no message pump in between, so both changes happen inside the mouse
// handlers.
TEST (MiniKnob, ShowsTheValueOnlyWhileDragged)
{
    VirlProcessor processor;
    vl::MiniKnob knob;
    knob.attach (processor.parameters(), "l3_niva", "LEVEL");
    knob.setBounds (0, 0, 40, 46);
    EXPECT_EQ (knob.slider.getTooltip(), "LEVEL");
    EXPECT_FALSE (knob.isShowingValue());

    knob.slider.mouseDown (virltest::mouseAt (knob.slider));
    EXPECT_TRUE (knob.isShowingValue());
    knob.slider.mouseUp (virltest::mouseAt (knob.slider));
    EXPECT_FALSE (knob.isShowingValue());
}

// The caption gives way to the value while the pointer rests on the knob, while it is dragged, and
// for a moment after the host moves it: JUCE's LV2 client applies a host's patch:Set with
// setValueNotifyingHost on the host's thread, as here.
enum class Look
{
    hover,
    drag,
    automation
};

class MiniKnobValue : public testing::TestWithParam<Look>
{
};

TEST_P (MiniKnobValue, ReplacesTheCaptionOnlyWhileSomeoneLooksOrSomethingMovesIt)
{
    VirlProcessor processor;
    vl::MiniKnob knob;
    knob.attach (processor.parameters(), "l3_niva", "LEVEL");
    knob.setBounds (0, 0, 40, 46);
    // Lets anything posted by attach run first, so a value shown here could only come from
    // binding, which must show none.
    virltest::pumpMessages (30);
    EXPECT_EQ (knob.shownText(), "LEVEL") << "binding to the parameter moves nothing";

    switch (GetParam())
    {
        case Look::hover: knob.mouseEnter (virltest::mouseAt (knob.slider)); break;
        case Look::drag: knob.slider.mouseDown (virltest::mouseAt (knob.slider)); break;
        case Look::automation:
        {
            // The write runs and ends on another thread; the 50 ms of pumping afterwards lets
            // whatever it posts reach the knob.
            std::thread host ([&] { virltest::setParamValue (processor, "l3_niva", 0.4f); });
            host.join();
            virltest::pumpMessages (50);
            // l3_niva at 0.4 reads as "40 %".
            EXPECT_EQ (knob.shownText(), "40 %");
            break;
        }
    }
    EXPECT_TRUE (knob.isShowingValue());
    // Whichever way it was triggered, the shown text is the slider's own formatting of its current
    // value.
    EXPECT_EQ (knob.shownText(), knob.slider.getTextFromValue (knob.slider.getValue()));

    switch (GetParam())
    {
        case Look::hover: knob.mouseExit (virltest::mouseAt (knob.slider)); break;
        case Look::drag: knob.slider.mouseUp (virltest::mouseAt (knob.slider)); break;
        case Look::automation:
            // Half the hold after the automation, the value must still show; another half plus 300
            // ms of margin must have ended it.
            virltest::pumpMessages (vl::MiniKnob::automationHoldMs / 2);
            EXPECT_TRUE (knob.isShowingValue()) << "long enough to read";
            virltest::pumpMessages (vl::MiniKnob::automationHoldMs / 2 + 300);
            break;
    }
    EXPECT_EQ (knob.shownText(), "LEVEL");
}

INSTANTIATE_TEST_SUITE_P (Ways, MiniKnobValue, testing::Values (Look::hover, Look::drag, Look::automation),
                          virltest::named ([] (Look look) {
                              return look == Look::hover ? "hover" : look == Look::drag ? "drag" : "automation";
                          }));

// Every knob of the window returns to its parameter's default on a double-click or an Alt-click.
struct DefaultCase
{
    const char* where; // a control ID in the panel, a lane strip's knob, or a workshop knob
    const char* parameter;
    float moved;
};

class BackToDefault : public testing::TestWithParam<DefaultCase>
{
};

// "laneN/knobK" takes the single character at index 4 as the lane number, so only lanes 0 to 9 can
// be named, and takes the text after the slash as the MiniKnob's ID. "workshop/knobK" finds a Knob
// in the workshop; anything else is a Knob ID in the main panel.
juce::Slider& sliderOf (VirlEditor& editor, const juce::String& where)
{
    auto& content = editor.getContent();
    if (where.startsWith ("lane"))
        return virltest::find<vl::MiniKnob> (content.getLane (where.substring (4, 5).getIntValue()),
                                             where.fromFirstOccurrenceOf ("/", false, false))
            .slider;
    if (where.startsWith ("workshop"))
        return virltest::find<vl::Knob> (content.getWorkshop(), where.fromFirstOccurrenceOf ("/", false, false)).slider;
    return virltest::find<vl::Knob> (content, where).slider;
}

TEST_P (BackToDefault, ByDoubleClickOrAltClick)
{
    const auto& c = GetParam();
    virltest::LanguageScope scope;
    VirlProcessor processor;
    VirlEditor editor (processor);
    // Opened for lane 1 so the workshop knobs are bound to lane 1's settings, as the cases below
    // expect: knob1 to l1_steg and knob6 to glid.
    editor.getContent().getWorkshop().openFor (1);
    auto* parameter = processor.parameters().getParameter (c.parameter);
    // The default in real units, through the parameter's own conversion, so it compares directly
    // with paramValue.
    const float def = parameter->convertFrom0to1 (parameter->getDefaultValue());
    auto& slider = sliderOf (editor, c.where);

    // Double-click first, then Alt-click. Each round first moves the parameter away again and
    // checks that the slider followed, so the second reset does not start at the default.
    for (const bool alt : { false, true })
    {
        virltest::setParamValue (processor, c.parameter, c.moved);
        virltest::pumpMessages (20);
        ASSERT_NEAR (slider.getValue(), c.moved, 1.0e-3) << c.where;
        if (alt)
        {
            slider.mouseDown (virltest::mouseAt (slider, juce::ModifierKeys::altModifier));
            slider.mouseUp (virltest::mouseAt (slider, juce::ModifierKeys::altModifier));
        }
        else
        {
            // A double-click event: the click count is 2.
            slider.mouseDoubleClick (virltest::mouseAt (slider, {}, 2));
        }
        EXPECT_NEAR (virltest::paramValue (processor, c.parameter), def, 1.0e-4) << c.where << (alt ? " alt" : "");
    }
}

INSTANTIATE_TEST_SUITE_P (Knobs, BackToDefault,
                          testing::Values (DefaultCase { "svang", "svang", 1.1f }, DefaultCase { "ut", "ut", -12.0f },
                                           DefaultCase { "lane3/knob4", "l3_farg", 0.8f },
                                           DefaultCase { "lane0/knob2", "k_ton", 60.0f },
                                           DefaultCase { "workshop/knob6", "glid", 0.9f },
                                           DefaultCase { "workshop/knob1", "l1_steg", 7.0f }),
                          virltest::named (&DefaultCase::where));

TEST (Binding, AControlMovedInTheEditorReachesTheEngine)
{
    virltest::LanguageScope scope;
    VirlProcessor processor;
    VirlEditor editor (processor);
    virltest::Renderer renderer (processor);

    // Synchronous notification sends each change out before the call returns.
    virltest::find<vl::Knob> (editor.getContent(), "svang").slider.setValue (1.1, juce::sendNotificationSync);
    auto& scale = virltest::find<vl::ParamCombo> (editor.getContent(), "skala");
    scale.setSelectedItemIndex (4, juce::sendNotificationSync);
    // Lane 3's toggle sets l3_frys to 1, checked below.
    virltest::find<juce::TextButton> (editor.getContent().getLane (3), "toggle").triggerClick();
    virltest::pumpMessages (20);
    // One rendered block lets the engine take in the parameters, so lastEngineParams holds what
    // the audio side saw.
    renderer.render (1);

    EXPECT_NEAR (processor.lastEngineParams().svang, 1.1f, 1.0e-4);
    EXPECT_EQ (virltest::paramValue (processor, "skala"), 4.0f);
    EXPECT_EQ (virltest::paramValue (processor, "l3_frys"), 1.0f);
}

TEST (Binding, AParameterSetByTheHostMovesTheControl)
{
    virltest::LanguageScope scope;
    VirlProcessor processor;
    VirlEditor editor (processor);
    auto& content = editor.getContent();

    // The host's thread, as an LV2 host's patch:Set arrives.
    std::thread host ([&] {
        virltest::setParamValue (processor, "bage", 0.4f);
        virltest::setParamValue (processor, "dna", 6.0f);
        virltest::setParamValue (processor, "l6_frys", 1.0f);
        virltest::setParamValue (processor, "l6_tathet", 0.9f);
    });
    host.join();
    // Pumping lets each control catch up with the writes made off the message thread before the
    // checks.
    virltest::pumpMessages (50);

    EXPECT_NEAR (virltest::find<vl::Knob> (content, "bage").slider.getValue(), 0.4, 1.0e-4);
    // dna's value 6 is its choice index, which the combo shows as item index 6.
    EXPECT_EQ (virltest::find<vl::ParamCombo> (content, "dna").getSelectedItemIndex(), 6);
    EXPECT_TRUE (virltest::find<juce::TextButton> (content.getLane (6), "toggle").getToggleState());
    EXPECT_NEAR (virltest::find<vl::MiniKnob> (content.getLane (6), "knob3").slider.getValue(), 0.9, 1.0e-4);
}

// The combos list exactly the parameter's own choices, whatever the table holds.
class ComboChoices : public testing::TestWithParam<const char*>
{
};

TEST_P (ComboChoices, AreTheParametersChoices)
{
    VirlProcessor processor;
    vl::ParamCombo combo;
    combo.attach (processor.parameters(), GetParam());
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters().getParameter (GetParam()));
    ASSERT_NE (choice, nullptr);
    ASSERT_EQ (combo.getNumItems(), choice->choices.size());
    for (int i = 0; i < combo.getNumItems(); ++i)
    {
        EXPECT_EQ (combo.getItemText (i), choice->choices[i]);
        // Item IDs are index + 1, because a JUCE ComboBox keeps ID 0 for "nothing selected".
        EXPECT_EQ (combo.getItemId (i), i + 1);
    }
    // The combo starts on the parameter's current choice.
    EXPECT_EQ (combo.getSelectedItemIndex(), choice->getIndex());
}

INSTANTIATE_TEST_SUITE_P (Parameters, ComboChoices,
                          testing::Values ("tonart", "skala", "dna", "bagelangd", "ettan", "alder", "l4_alder",
                                           "l4_lada"),
                          virltest::named ([] (const char* id) { return id; }));

TEST (ParamCombo, AnythingButAChoiceLeavesItEmpty)
{
    VirlProcessor processor;
    vl::ParamCombo combo;
    // A second attach replaces the first. svang is not a choice parameter, so the combo that held
    // skala's items ends up empty, and an unknown ID does the same.
    combo.attach (processor.parameters(), "skala");
    combo.attach (processor.parameters(), "svang");
    EXPECT_EQ (combo.getNumItems(), 0);
    combo.attach (processor.parameters(), "no_such_id");
    EXPECT_EQ (combo.getNumItems(), 0);
}

} // namespace
