// Where every control of the window sits, in design coordinates, and how the window scales.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/controls/DiceButton.h"
#include "editor/controls/Knob.h"
#include "editor/look/ArmColours.h"
#include "CaseName.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// One processor and one editor for every layout case: building them is the slow part.
class Layout : public testing::Test
{
protected:
    // Built once before the suite's first case and deleted after its last, in reverse order: the
    // editor before the processor it was built on, and the language scope last. Every case shares
    // this one editor, so a case that opens the workshop or resizes the window puts it back before
    // returning.
    static void SetUpTestSuite()
    {
        scope = new virltest::LanguageScope();
        processor = new VirlProcessor();
        editor = new VirlEditor (*processor);
    }
    static void TearDownTestSuite()
    {
        delete editor;
        delete processor;
        delete scope;
    }
    static vl::VirlContent& content() { return editor->getContent(); }

    static inline virltest::LanguageScope* scope = nullptr;
    static inline VirlProcessor* processor = nullptr;
    static inline VirlEditor* editor = nullptr;
};

using virltest::Placed;

class MainPanel : public Layout, public testing::WithParamInterface<Placed>
{
};

TEST_P (MainPanel, ControlSitsAtItsDesignBounds)
{
    const auto& c = GetParam();
    // Besides sitting at its bounds, each control must be a direct child of the panel, not nested
    // inside another component.
    ASSERT_TRUE (virltest::sitsAt (content(), c));
    EXPECT_EQ (virltest::findById (content(), c.id)->getParentComponent(), &content()) << c.id;
}

// Design coordinates on a 1000 by 640 panel, as the about box's bounds show. Lane strips are 52
// high and stacked without gaps: lane 3 sits at 106 + 3 × 52 = 262 and lane 7 at 470, ending at
// 522, where the 416-high workshop over them also ends.
INSTANTIATE_TEST_SUITE_P (
    Controls, MainPanel,
    testing::Values (Placed { "preset", { 182, 12, 230, 26 } }, Placed { "tonart", { 418, 12, 58, 26 } },
                     Placed { "skala", { 482, 12, 104, 26 } }, Placed { "dna", { 592, 12, 132, 26 } },
                     Placed { "egen", { 728, 12, 58, 26 } }, Placed { "svang", { 182, 42, 52, 58 } },
                     Placed { "bage", { 236, 42, 52, 58 } }, Placed { "glid", { 290, 42, 52, 58 } },
                     Placed { "skiva", { 344, 42, 52, 58 } }, Placed { "band", { 398, 42, 52, 58 } },
                     Placed { "ut", { 452, 42, 52, 58 } }, Placed { "bagelangd", { 512, 66, 88, 24 } },
                     Placed { "ettan", { 606, 66, 88, 24 } }, Placed { "alder", { 700, 66, 86, 24 } },
                     Placed { "nasta", { 812, 10, 176, 36 } }, Placed { "slumpa", { 812, 50, 110, 20 } },
                     Placed { "angra", { 926, 50, 62, 20 } }, Placed { "tillbaka", { 812, 74, 84, 24 } },
                     Placed { "lane0", { 8, 106, 784, 52 } }, Placed { "lane3", { 8, 262, 784, 52 } },
                     Placed { "lane7", { 8, 470, 784, 52 } }, Placed { "workshop", { 8, 106, 784, 416 } },
                     Placed { "logo", { 14, 10, 160, 76 } }, Placed { "boxes", { 798, 106, 194, 416 } },
                     Placed { "guld", { 8, 528, 984, 104 } }, Placed { "about", { 0, 0, 1000, 640 } }),
    [] (const auto& info) { return std::string (info.param.id); });

// The accent a knob draws its value in says what kind of setting it is.
struct Coloured
{
    const char* id;
    juce::Colour colour;
};

class KnobColour : public Layout, public testing::WithParamInterface<Coloured>
{
};

TEST_P (KnobColour, ArcInTheKindsAccent)
{
    const auto& c = GetParam();
    auto& knob = virltest::find<vl::Knob> (content(), c.id);
    // The fill colour must match exactly, and every knob must also carry a tooltip.
    EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), c.colour) << c.id;
    EXPECT_TRUE (knob.slider.getTooltip().isNotEmpty()) << c.id;
}

INSTANTIATE_TEST_SUITE_P (
    Knobs, KnobColour,
    testing::Values (Coloured { "svang", vl::ArmColours::sodium }, Coloured { "bage", vl::ArmColours::cold },
                     Coloured { "glid", vl::ArmColours::sodium }, Coloured { "skiva", vl::ArmColours::concrete },
                     Coloured { "band", vl::ArmColours::concrete }, Coloured { "ut", vl::ArmColours::text }),
    [] (const auto& info) { return std::string (info.param.id); });

TEST_F (Layout, EveryHeaderControlExplainsItself)
{
    // Each header control, found by ID, must be a tooltip client with some text.
    for (const auto* id :
         { "tonart", "skala", "dna", "egen", "bagelangd", "ettan", "alder", "nasta", "slumpa", "angra", "tillbaka" })
        EXPECT_TRUE (
            dynamic_cast<juce::SettableTooltipClient&> (*virltest::findById (content(), id)).getTooltip().isNotEmpty())
            << id;
    auto& next = virltest::find<juce::TextButton> (content(), "nasta");
    // NÄSTA is drawn in sodium with ground-coloured text; lane 6's die and name take lane 6's
    // accent.
    EXPECT_EQ (next.findColour (juce::TextButton::buttonColourId), vl::ArmColours::sodium);
    EXPECT_EQ (next.findColour (juce::TextButton::textColourOffId), vl::ArmColours::ground);
    auto& strip = content().getLane (6);
    EXPECT_EQ (virltest::find<vl::DiceButton> (strip, "die").accent, vl::ArmColours::lane (6));
    EXPECT_EQ (virltest::find<juce::TextButton> (strip, "name").findColour (juce::TextButton::textColourOffId),
               vl::ArmColours::lane (6));
}

TEST_F (Layout, BarCounterAndThePanelsHaveTheirPlacesToThemselves)
{
    // The counter sits 6 right of tillbaka's right edge (812 + 84 = 896) and ends at 988, the same
    // right edge as angra and nasta.
    EXPECT_EQ (content().getBarCounter(), R (902, 74, 86, 24));
    for (const auto* id : { "boxes", "guld", "logo" })
    {
        auto* own = virltest::findById (content(), id);
        ASSERT_NE (own, nullptr) << id;
        // Only visible children count, so the about box, whose bounds cover the whole window, must
        // be hidden here for the check to pass.
        for (auto* child : content().getChildren())
            EXPECT_FALSE (child != own && child->isVisible() && child->getBounds().intersects (own->getBounds()))
                << child->getComponentID() << " over " << id;
    }
}

class Strip : public Layout, public testing::WithParamInterface<Placed>
{
};

TEST_P (Strip, ControlSitsAtItsStripBounds)
{
    // Coordinates within lane 2's strip: the four mini knobs stand 40 wide side by side from x 74,
    // and the die ends at 363.
    EXPECT_TRUE (virltest::sitsAt (content().getLane (2), GetParam()));
}

INSTANTIATE_TEST_SUITE_P (
    Controls, Strip,
    testing::Values (Placed { "name", { 4, 12, 66, 28 } }, Placed { "knob1", { 74, 3, 40, 46 } },
                     Placed { "knob2", { 114, 3, 40, 46 } }, Placed { "knob3", { 154, 3, 40, 46 } },
                     Placed { "knob4", { 194, 3, 40, 46 } }, Placed { "toggle", { 238, 15, 44, 22 } },
                     Placed { "next", { 286, 15, 50, 22 } }, Placed { "die", { 341, 15, 22, 22 } }),
    [] (const auto& info) { return std::string (info.param.id); });

TEST_F (Layout, PatternAreaTakesTheRestOfTheStrip)
{
    // The space the controls leave: from 368, five past the die's right edge, to 780, four short
    // of the strip's 784 width.
    EXPECT_EQ (content().getLane (5).getPatternArea(), R (368, 3, 412, 46));
}

class WorkshopPlace : public Layout, public testing::WithParamInterface<Placed>
{
};

TEST_P (WorkshopPlace, ControlSitsAtItsWorkshopBounds)
{
    const auto& c = GetParam();
    auto& workshop = content().getWorkshop();
    // Opened for lane 4 so its controls are laid out, then hidden again so later cases on the
    // shared editor see it closed.
    workshop.openFor (4);
    auto* control = virltest::findById (workshop, c.id);
    ASSERT_NE (control, nullptr) << c.id;
    EXPECT_EQ (control->getBounds(), c.bounds) << c.id;
    workshop.setVisible (false);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, WorkshopPlace,
    testing::Values (Placed { "stang", { 676, 14, 90, 28 } }, Placed { "knob1", { 22, 58, 70, 84 } },
                     Placed { "knob4", { 256, 58, 70, 84 } }, Placed { "knob6", { 412, 58, 70, 84 } },
                     Placed { "alder", { 78, 160, 130, 26 } }, Placed { "lada", { 278, 160, 140, 26 } },
                     Placed { "tyst", { 438, 160, 80, 26 } }, Placed { "utgang", { 598, 160, 130, 26 } }),
    [] (const auto& info) { return std::string (info.param.id); });

// The window keeps the design's proportions; the language button stays over the logo's corner.
class Scaling : public Layout, public testing::WithParamInterface<int>
{
};

TEST_P (Scaling, PanelAndLanguageButtonScaleTogether)
{
    const int width = GetParam();
    // The height keeps 640/1000 of the width: 750 gives 480, and 1500 gives 960.
    editor->setSize (width, width * 640 / 1000);
    const float s = (float) width / 1000.0f;

    // The panel, mapped into the editor's coordinates, fills the whole window.
    EXPECT_EQ (editor->getLocalArea (&content(), content().getLocalBounds()), R (0, 0, width, width * 640 / 1000));
    const auto button =
        editor->getLocalArea (&editor->getLanguageButton(), editor->getLanguageButton().getLocalBounds().toFloat());
    // The logo's design bounds, scaled. At 750 they span 10.5..130.5 by 7.5..64.5, and the button
    // must end at (127.5, 60), 4 design pixels in from the logo's right edge and 6 up from its
    // bottom.
    const auto logo = juce::Rectangle<float> (14, 10, 160, 76) * s;
    EXPECT_TRUE (logo.contains (button)) << button.toString() << " in " << logo.toString();
    EXPECT_NEAR (button.getRight(), 170.0f * s, 0.01f);
    EXPECT_NEAR (button.getBottom(), 80.0f * s, 0.01f);
    EXPECT_NEAR (logo.getBottom() - button.getBottom(), 6.0f * s, 0.01f) << "the lower right corner";
    // Back to the design size for the other cases sharing this editor.
    editor->setSize (1000, 640);
}

INSTANTIATE_TEST_SUITE_P (Widths, Scaling, testing::Values (750, 1000, 1500),
                          virltest::named ([] (int width) { return virltest::caseName (width, "px"); }));

TEST_F (Layout, HostResizesWithinLimitsAtTheDesignAspect)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    juce::Rectangle<int> bounds (0, 0, 2400, 1000);
    // Asks the constrainer what it allows when the bottom-right corner is dragged (the last two
    // flags stretch bottom and right) to 2400 by 1000. The width is capped at 1500, and the height
    // follows the 1000:640 aspect, 1.5625.
    constrainer->checkBounds (bounds, editor->getBounds(),
                              juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true,
                              true);
    EXPECT_LE (bounds.getWidth(), 1500);
    EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1.5625, 0.01);
    // A 100 by 64 request is grown to at least 750 wide.
    bounds = { 0, 0, 100, 64 };
    constrainer->checkBounds (bounds, editor->getBounds(),
                              juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true,
                              true);
    EXPECT_GE (bounds.getWidth(), 750);
}

} // namespace
