// The logo and the about card: where the card sits at any size, what it says in each language, and
// that a click anywhere on it closes it.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/look/ArmColours.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// The plain char pointer constructor of juce::String takes ASCII only, so literals with å, ö or ·
// go through this.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// Each test gets a fresh editor; the default makes it Swedish.
struct AboutWindow : testing::Test
{
    explicit AboutWindow (bool english = false)
    {
        // The language is stored before the editor is made, so the editor is built in it.
        scope.store (english ? "en" : "sv");
        editor = std::make_unique<VirlEditor> (processor);
    }
    vl::VirlContent& content() { return editor->getContent(); }
    vl::AboutOverlay& about() { return content().getAbout(); }

    // Declared first, so the language is in place before the processor and editor are built and
    // outlives them both.
    virltest::LanguageScope scope;
    VirlProcessor processor;
    std::unique_ptr<VirlEditor> editor;
};

TEST_F (AboutWindow, TheLogoOpensTheCardOverEverythingAndAClickOnTheCardClosesIt)
{
    EXPECT_FALSE (about().isVisible()) << "hidden until the logo is clicked";
    // The logo's place at the default editor size; its width of 160 is what the bar test below
    // measures against.
    EXPECT_EQ (content().getLogo().getBounds(), R (14, 10, 160, 76));
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, 30.0f }, {}, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &content().getLogo(), &content().getLogo(), now, { 40.0f, 30.0f },
                                  now, 1, false);
    // The press is delivered straight to the logo's mouseUp, with no message loop involved.
    content().getLogo().mouseUp (click.getEventRelativeTo (&content().getLogo()));
    EXPECT_TRUE (about().isVisible());
    // JUCE paints the last child on top, so being last means covering every other part.
    EXPECT_EQ (content().getChildren().getLast(), &about()) << "on top of every other part of the panel";

    // A press on the card itself, not only on the dimmed ground around it.
    about().mouseDown (virltest::mouseAt (about()));
    EXPECT_FALSE (about().isVisible());
}

TEST_F (AboutWindow, TheCardIsAlways680By520AtTheCentre)
{
    // At the default 1000 by 640 the card is centred: (1000 − 680) / 2 = 160 and (640 − 520) / 2 =
    // 60.
    EXPECT_EQ (vl::AboutOverlay::cardIn (about().getLocalBounds()), R (160, 60, 680, 520));
    editor->setSize (1500, 960);
    const auto card = editor->getLocalArea (&about(), vl::AboutOverlay::cardIn (about().getLocalBounds()));
    // At 1.5 times the default size everything scales by 1.5: 160, 60, 680 and 520 become 240, 90,
    // 1020 and 780 in the editor's coordinates.
    EXPECT_EQ (card, R (240, 90, 1020, 780)) << "scaled with the window, centred in it";
    editor->setSize (1000, 640);
}

TEST_F (AboutWindow, TheHazardBandStaysInTheTopTenUnitsOfTheCard)
{
    about().setVisible (true);
    // The image matches the overlay's default size and starts cleared.
    juce::Image image (juce::Image::RGB, 1000, 640, true);
    {
        juce::Graphics g (image);
        about().paintEntireComponent (g, true);
    }
    const auto card = vl::AboutOverlay::cardIn (about().getLocalBounds());
    const auto sodiumAt = [&] (int x, int y) {
        const auto c = image.getPixelAt (x, y);
        // A pixel counts as the accent colour when red is above 150, green between 60 and 160 and
        // blue below 110.
        return c.getRed() > 150 && c.getGreen() > 60 && c.getGreen() < 160 && c.getBlue() < 110;
    };
    int inBand = 0, below = 0;
    // Four columns are skipped at each side and rows 9 and 10 are not checked; rows 2 to 8 are the
    // band and rows 11 to 35 must hold none of the colour.
    for (int x = card.getX() + 4; x < card.getRight() - 4; ++x)
    {
        for (int y = card.getY() + 2; y < card.getY() + 9; ++y)
            inBand += sodiumAt (x, y) ? 1 : 0;
        for (int y = card.getY() + 11; y < card.getY() + 36; ++y)
            below += sodiumAt (x, y) ? 1 : 0;
    }
    // 672 columns by 7 rows gives 4704 pixels looked at, of which more than 1000 must be striped.
    EXPECT_GT (inBand, 1000) << "the stripes";
    EXPECT_EQ (below, 0);
}

// The accent runs of the story are exactly the proper name and the product name: a ligature in the
// text must not shift the colours by a letter.
void expectAccentRunsAreTheNames (const vl::AboutOverlay& about)
{
    const auto& layout = about.getStoryLayout();
    // Zero-width non-joiners are dropped from both the whole text and each run, so they never
    // change what is compared.
    const auto text = about.getStory().getText().removeCharacters (utf8 ("\u200c"));
    juce::StringArray accented;
    for (int l = 0; l < layout.getNumLines(); ++l)
        for (auto* run : layout.getLine (l).runs)
            if (run->colour == vl::ArmColours::sodium)
                accented.add (about.getStory()
                                  .getText()
                                  .substring (run->stringRange.getStart(), run->stringRange.getEnd())
                                  .removeCharacters (utf8 ("\u200c"))
                                  .trim());
    // Exactly two accented runs, in this order.
    EXPECT_EQ (accented, juce::StringArray (juce::String ("Gruvlan"), juce::String ("VIRL")));
    EXPECT_TRUE (text.contains ("Gruvlan.")) << "the first paragraph ends on the name, the second adds the stop";
}

TEST_F (AboutWindow, InSwedishTheStoryAndTheLines)
{
    expectAccentRunsAreTheNames (about());
    EXPECT_EQ (about().lines(),
               juce::StringArray (juce::String ("GRUVLAN"), juce::String ("TREVLOR AUDIO"),
                                  utf8 ("Byggt i ett båtvarv."), utf8 ("VIRL  ·  svarven i Gruvlan · v1.1"),
                                  utf8 ("Klicka för att stänga")));
    EXPECT_EQ (content().getLogo().lines(), juce::StringArray ("VIRL", "GRUVLAN", "Trevlor AUDIO"));
    EXPECT_TRUE (about().getStory().getText().contains (utf8 ("Jag byggde")));
}

struct EnglishAbout : AboutWindow
{
    EnglishAbout() : AboutWindow (true) {}
};

TEST_F (EnglishAbout, TheNamesStayAndTheRestSpeaksEnglish)
{
    expectAccentRunsAreTheNames (about());
    EXPECT_EQ (about().lines(),
               juce::StringArray (juce::String ("GRUVLAN"), juce::String ("TREVLOR AUDIO"),
                                  juce::String ("Built in a boatyard."),
                                  utf8 ("VIRL  ·  the lathe in the Gruvlan · v1.1"), juce::String ("Click to close")));
    EXPECT_EQ (content().getLogo().lines(), juce::StringArray ("VIRL", "GRUVLAN", "Trevlor AUDIO"));
    EXPECT_TRUE (about().getStory().getText().contains ("I built"));
}

TEST_F (AboutWindow, ALanguageSwitchBuildsTheCardAgainHidden)
{
    content().getLogo().onClick();
    ASSERT_TRUE (about().isVisible());
    // The fixture starts in Swedish, so this switches to English.
    editor->getLanguageButton().triggerClick();
    virltest::pumpMessages (50);
    EXPECT_FALSE (about().isVisible());
    // The rebuilt card's fifth line is now the English close hint.
    EXPECT_EQ (about().lines()[4], "Click to close");
}

TEST (Logo, BarHeightsNeverReadAsAMeter)
{
    // Nine bars whose heights rise and fall rather than climb steadily.
    const float heights[] = { 6, 14, 22, 10, 18, 6, 14, 22, 10 };
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (vl::Logo::barHeight (i), heights[i]) << i;
    // The ninth bar, at index 8, starts at or past x = 160, the logo's width.
    EXPECT_GE (vl::Logo::firstBarX + 8 * vl::Logo::barStep, 160.0f) << "the ninth bar falls outside the logo";
}

} // namespace
