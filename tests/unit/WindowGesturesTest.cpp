// What a producer finds in the window without a manual: tooltips that tell values and name the
// gestures of the painted areas, Esc for the overlays and no other key, clicks that count only where
// they are released, and one language in every open window.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/controls/Knob.h"
#include "editor/controls/MiniKnob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/controls/ValueTip.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The expected texts contain letters outside ASCII, and juce::String's const char* constructor
// expects plain ASCII, so every expected text is built from UTF-8 here before it is compared.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

using virltest::Window;

// The tooltip of a painted area: inside it, and just outside it, where the area's owner says nothing.
struct AreaCase
{
    // Picks the branch in tipsAround and names the test case through virltest::named.
    const char* area;
    // Both texts are compared in full against the tooltip, so any change of wording must be made
    // here as well.
    const char* swedish;
    const char* english;
};

// An empty fixture: it exists only so that TEST_P and INSTANTIATE_TEST_SUITE_P can run the same
// test over each AreaCase.
class AreaTooltip : public testing::TestWithParam<AreaCase>
{
};

// Returns the pair (inside, outside): the owner's tooltip at the centre of the area and at a point
// off the area, both in the owner's local coordinates. An area name that matches none of the
// branches falls through to the timeline, which is how "guld" is reached.
std::pair<juce::String, juce::String> tipsAround (vl::VirlContent& content, const juce::String& area)
{
    if (area == "counter")
        return { content.tooltipAt (content.getBarCounter().getCentre()), content.tooltipAt ({ 4, 4 }) };
    if (area == "pattern")
    {
        // Lane 3 is used throughout; its outside point {20, 20} is in the strip's coordinates, not
        // the content's.
        auto& strip = content.getLane (3);
        return { strip.tooltipAt (strip.getPatternArea().getCentre()), strip.tooltipAt ({ 20, 20 }) };
    }
    if (area == "rows")
    {
        auto& boxes = content.getBoxes();
        // Here the outside point is another part of the same component, its status area, so the
        // rows' text must not spill over into it.
        return { boxes.tooltipAt (boxes.getBoxList().getCentre()), boxes.tooltipAt (boxes.getStatusArea().getCentre()) };
    }
    // Every area name not handled above ends here, so a misspelt area name reads the timeline
    // instead.
    auto& guld = content.getTimeline();
    return { guld.tooltipAt (guld.getStrip().getCentre()), guld.tooltipAt ({ 20, 10 }) };
}

TEST_P (AreaTooltip, NamesTheGestureInBothLanguages)
{
    const auto& c = GetParam();
    // Swedish first, then English. A fresh Window is made for each language, so the language
    // chosen at construction is the one being checked.
    for (const bool english : { false, true })
    {
        Window w (english);
        const auto [inside, outside] = tipsAround (w.content(), c.area);
        EXPECT_EQ (inside, utf8 (english ? c.english : c.swedish)) << c.area;
        // The outside tooltip must be exactly empty, not just different from the inside one.
        EXPECT_EQ (outside, "") << c.area;
    }
}

INSTANTIATE_TEST_SUITE_P (
    PaintedAreas, AreaTooltip,
    testing::Values (
        AreaCase { "counter", "Takträknaren: takten som spelas nu. Fyllningen visar hur högt Bågen står.",
                   "The bar counter: the bar playing now. The fill shows how high the Arc stands." },
        AreaCase { "pattern", "Spårets mönster runt spelhuvudet. Klicka för att öppna verkstaden.",
                   "The track's pattern around the playhead. Click to open the workshop." },
        AreaCase { "rows", "Hur många virl varje låda har: ett streck per tio.",
                   "How many virls each drawer holds: one tick per ten." },
        AreaCase { "guld", "Dra för att markera. Dubbelklicka för att åter följa de senaste 32 takterna.",
                   "Drag to select. Double-click to follow the last 32 bars again." }),
    virltest::named (&AreaCase::area));

// A control's tooltip opens with its parameter's name and value, then says what it already said.
struct ValueCase
{
    const char* where; // a knob or combo ID, "lane2" for that strip's level, "workshop" for TICK's age
    const char* parameter;
    // Passed unchanged to virltest::setParamValue; the expected texts show how it is displayed,
    // e.g. 1.1 for svang reads "110 %" and 0.5 for l2_niva reads "50 %".
    float value;
    const char* swedish;
    const char* english;
};

// An empty fixture for the parameterised ValueCase tests.
class ValueTooltip : public testing::TestWithParam<ValueCase>
{
};

// The part of the control the pointer rests on: a knob's slider, a combo's text.
juce::Component& pointedAt (vl::VirlContent& content, const juce::String& where)
{
    // The lane's level is the mini knob with component ID "knob1" on strip 2; the slider inside it
    // is what carries the tooltip.
    if (where == "lane2")
        return virltest::find<vl::MiniKnob> (content.getLane (2), "knob1").slider;
    if (where == "workshop")
    {
        // The workshop is opened on lane 3 first, so that its "alder" combo belongs to lane 3 and
        // matches the l3_alder parameter of the case below.
        content.getWorkshop().openFor (3);
        return *virltest::find<vl::ParamCombo> (content.getWorkshop(), "alder").getChildComponent (0);
    }
    // Any other where must be an existing component ID. A Knob yields its slider; anything else is
    // taken to be a combo, whose first child is its label.
    auto* found = virltest::findById (content, where);
    if (auto* knob = dynamic_cast<vl::Knob*> (found))
        return knob->slider;
    return *found->getChildComponent (0); // the combo's label
}

TEST_P (ValueTooltip, OpensWithTheNameAndTheValueInBothLanguages)
{
    const auto& c = GetParam();
    for (const bool english : { false, true })
    {
        Window w (english);
        // The value is set on the processor, not on the control, so the tooltip must follow the
        // parameter.
        virltest::setParamValue (w.processor, c.parameter, c.value);
        // Lets queued updates reach the controls before their tooltips are read; otherwise the
        // previous value could still be shown.
        virltest::pumpMessages (20);
        // The whole tooltip text is compared: the name, ": " and the value, then a newline and the
        // control's own text when it has one.
        EXPECT_EQ (vl::tooltipFor (pointedAt (w.content(), c.where)), utf8 (english ? c.english : c.swedish))
            << c.where;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Controls, ValueTooltip,
    testing::Values (
        ValueCase { "svang", "svang", 1.1f, "Sväng: 110 %\n0 = rakt, 100 = fullt DNA, 120 = lite förbi för extra fylla.",
                    "Groove: 110 %\n0 = straight, 100 = full DNA, 120 = a bit past for extra drunkenness." },
        // A mini knob's own tooltip is its caption: the name says more.
        ValueCase { "lane2", "l2_niva", 0.5f, "KLICK nivå: 50 %", "CLICK level: 50 %" },
        ValueCase { "skala", "skala", 1.0f, "Skala: DORISK\nSkala för TON och BAS.",
                    "Scale: DORIAN\nScale for TONE and BASS." },
        ValueCase { "radiotakt", "radiotakt", 1.0f, "Radio-takt: 8 TAKTER", "Radio rate: 8 BARS" },
        ValueCase { "workshop", "l3_alder", 2.0f, "TICK ålder: MJUK 12", "TICK age: SOFT 12" }),
    virltest::named (&ValueCase::where));

// The value is set from another thread, as a host would set it, and the message loop then has to
// carry the change to the mini knob's tooltip: 0.25 reads "25 %".
TEST (ValueTooltip, FollowsAValueTheHostMoves)
{
    Window w (false);
    auto& slider = virltest::find<vl::MiniKnob> (w.content().getLane (5), "knob3").slider;
    std::thread host ([&] { virltest::setParamValue (w.processor, "l5_tathet", 0.25f); });
    // Joined before pumping, so the change has certainly been made when the message loop runs.
    host.join();
    virltest::pumpMessages (30);
    EXPECT_EQ (vl::tooltipFor (slider), utf8 ("TON täthet: 25 %"));
}

// Esc closes what lies on top; every other key belongs to the host, which runs its transport with them.
TEST (Keys, EscClosesTheCardThenTheWorkshopAndNoOtherKeyIsTaken)
{
    Window w (false);
    auto& content = w.content();
    const juce::KeyPress esc (juce::KeyPress::escapeKey);
    // With no overlay open, Esc is not consumed, so it reaches the host.
    EXPECT_FALSE (w.editor->keyPressed (esc)) << "nothing open: Esc goes on to the host";

    // Two overlays are stacked: first the workshop on lane 4, then the about card from the logo,
    // which lies on top.
    content.getWorkshop().openFor (4);
    content.getLogo().onClick();
    // Space, Return, Left, Tab, 'l' and Shift+Esc must all pass through unconsumed and leave the
    // card open. Shift+Esc counts as a different key from a plain Esc.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::tabKey),
                             juce::KeyPress ('l'), juce::KeyPress (juce::KeyPress::escapeKey,
                                                                   juce::ModifierKeys::shiftModifier, 0) })
    {
        EXPECT_FALSE (w.editor->keyPressed (key)) << key.getTextDescription();
        EXPECT_TRUE (content.getAbout().isVisible()) << key.getTextDescription();
    }

    // A plain Esc is consumed and closes only the topmost overlay, the card.
    EXPECT_TRUE (w.editor->keyPressed (esc));
    EXPECT_FALSE (content.getAbout().isVisible());
    EXPECT_TRUE (content.getWorkshop().isVisible()) << "one Esc, one overlay";
    EXPECT_TRUE (w.editor->keyPressed (esc));
    EXPECT_FALSE (content.getWorkshop().isVisible());
    // With both overlays closed, Esc goes back to the host.
    EXPECT_FALSE (w.editor->keyPressed (esc));
}

// A control with the keyboard focus would take Space or Return, the host's play and stop keys.
void expectNothingTakesTheFocus (juce::Component& c)
{
    // Walks the whole component tree. The message carries the component ID and the dynamic type
    // name, so a failure points at the component that took the focus.
    EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getComponentID() << " " << typeid (c).name();
    for (auto* child : c.getChildren())
        expectNothingTakesTheFocus (*child);
}

TEST (Keys, NoControlTakesTheKeyboardFocusNorAfterALanguageSwitch)
{
    Window w (false);
    // The workshop is opened so that its controls are part of the tree being checked.
    w.content().getWorkshop().openFor (2);
    expectNothingTakesTheFocus (*w.editor);
    // The language switch rebuilds the content, so the new components are checked again after the
    // message loop has run.
    w.editor->getLanguageButton().triggerClick();
    virltest::pumpMessages (50);
    expectNothingTakesTheFocus (*w.editor);
}

// A click counts where it is released: a press dragged off changes nothing.
struct ReleaseCase
{
    const char* what; // "logo" or "pattern"
    // Choose whether the press and the release fall inside or outside the area.
    bool pressedInside, releasedInside;
    // Whether the overlay (the about card for the logo, the workshop for the pattern) must be open
    // afterwards.
    bool opens;
};

// An empty fixture for the ReleaseCase tests.
class ClickReleased : public testing::TestWithParam<ReleaseCase>
{
};

TEST_P (ClickReleased, OpensOnlyWhenPressedAndReleasedOnIt)
{
    const auto& c = GetParam();
    Window w (false);
    auto& content = w.content();
    // Any other value of what is treated as the pattern of lane 3.
    const bool logo = juce::String (c.what) == "logo";
    // The two branches of ?: have different types; casting the logo to juce::Component& gives the
    // expression one type.
    juce::Component& target = logo ? static_cast<juce::Component&> (content.getLogo()) : content.getLane (3);
    // The logo counts as a whole, while only the pattern area of the strip counts for the lane;
    // both are in the target's own coordinates.
    const auto area = logo ? target.getLocalBounds() : content.getLane (3).getPatternArea();
    // Outside lies 60 pixels left of the area's left edge and 4 pixels below its top; for an area
    // at (100, 10) that is (40, 14).
    const auto inside = area.getCentre(), outside = juce::Point<int> (area.getX() - 60, area.getY() + 4);

    const auto down = c.pressedInside ? inside : outside;
    const auto up = c.releasedInside ? inside : outside;
    // Only mouseUp is sent. The event built by mouseFrom carries both the press point and the
    // release point, so the target must judge the click from both of them.
    target.mouseUp (virltest::mouseFrom (target, down, up));

    if (logo)
    {
        EXPECT_EQ (content.getAbout().isVisible(), c.opens);
    }
    else
    {
        EXPECT_EQ (content.getWorkshop().isVisible(), c.opens);
        // An opened workshop must show the lane that was clicked.
        if (c.opens)
            EXPECT_EQ (content.getWorkshop().getLane(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P (LogoAndPattern, ClickReleased,
                          testing::Values (ReleaseCase { "logo", true, true, true },
                                           ReleaseCase { "logo", true, false, false }, // dragged off
                                           ReleaseCase { "pattern", true, true, true },
                                           ReleaseCase { "pattern", true, false, false },
                                           ReleaseCase { "pattern", false, true, false }),
                          virltest::named ([] (const ReleaseCase& c) {
                              // Builds names such as "pattern_downOn_upOff" from the target and
                              // the two positions.
                              return virltest::caseName (c.what, c.pressedInside ? "_downOn" : "_downOff",
                                                         c.releasedInside ? "_upOn" : "_upOff");
                          }));

// Selects a stretch of the timeline by mouse, in the strip's own coordinates.
void selectOn (gv::GuldTimeline& timeline, int from, int to)
{
    // Press and drag on the strip's vertical centre, so the drag is purely horizontal.
    const auto y = timeline.getStrip().getCentreY();
    // Down, drag and up all carry the same press point, like a real gesture; the drag and the
    // release end at to.
    timeline.mouseDown (virltest::mouseFrom (timeline, { from, y }, { from, y }));
    timeline.mouseDrag (virltest::mouseFrom (timeline, { from, y }, { to, y }));
    timeline.mouseUp (virltest::mouseFrom (timeline, { from, y }, { to, y }));
}

TEST (LanguageSwitch, RebuildsEveryOpenWindowKeepingWhatEachShowed)
{
    // The scope stores Swedish as the language before any editor is made, so both windows open in
    // Swedish.
    virltest::LanguageScope scope;
    scope.store ("sv");
    // Both processors render before the editors exist, so each timeline has played material; this
    // is why b's following selection is not empty later.
    VirlProcessor first, second;
    virltest::Renderer playFirst (first), playSecond (second);
    playFirst.render (200);
    playSecond.render (200);
    VirlEditor a (first), b (second);

    auto& strip = a.getContent().getTimeline();
    // Selects from 2 to 9 pixels right of the strip's left edge.
    selectOn (strip, strip.getStrip().getX() + 2, strip.getStrip().getX() + 9);
    const auto selected = strip.getSelection();
    ASSERT_FALSE (selected.isEmpty());
    a.getContent().getWorkshop().openFor (5);
    // Marks each content. A rebuilt content is a new object without the mark, so a missing "old"
    // proves that the window was rebuilt.
    for (auto* editor : { &a, &b })
        editor->getContent().getProperties().set ("old", true);

    // The switch is clicked in b only; a must change its language too.
    b.getLanguageButton().triggerClick(); // the switch in one window
    virltest::pumpMessages (50);

    for (auto* editor : { &a, &b })
    {
        auto& content = editor->getContent();
        EXPECT_FALSE (content.getProperties().contains ("old")) << "rebuilt";
        // After the switch, the button with ID "nasta" reads "NEXT" in both windows, so English
        // reached every window.
        EXPECT_EQ (virltest::find<juce::TextButton> (content, "nasta").getButtonText(), "NEXT");
    }
    auto& kept = a.getContent().getTimeline();
    // a's selection made by the user survives the rebuild with the same start and end, and its
    // workshop stays open on lane 5.
    EXPECT_TRUE (kept.isUserSelected());
    EXPECT_EQ (kept.getSelection().start, selected.start);
    EXPECT_EQ (kept.getSelection().end, selected.end);
    EXPECT_TRUE (a.getContent().getWorkshop().isVisible());
    EXPECT_EQ (a.getContent().getWorkshop().getLane(), 5);

    // b's selection was following, not chosen by the user, and must go on following after the
    // rebuild; b's workshop was never opened.
    EXPECT_FALSE (b.getContent().getTimeline().isUserSelected()) << "a following selection goes on following";
    EXPECT_FALSE (b.getContent().getTimeline().getSelection().isEmpty());
    EXPECT_FALSE (b.getContent().getWorkshop().isVisible());
}

} // namespace
