// The language layer: lookups, the stored choice against the system language, and the process locale.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/language/Ordlista.h"
#include "editor/language/Sprak.h"
#include "editor/language/SystemLanguage.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <thread>

namespace
{
// Literals holding Å, Ä or Ö are decoded as UTF-8, so their letters compare correctly against the
// translated texts.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

TEST (WordList, EveryKeyIsUniqueAndEveryEntryTranslates)
{
    // A map keeps one entry per key, so the sizes can only be equal if no Swedish key repeats.
    EXPECT_EQ (sprak::karta().size(), sprak::kOrdlista.size()) << "a repeated key would hide a translation";
    for (const auto& par : sprak::kOrdlista)
    {
        EXPECT_STRNE (par.engelska, "") << par.svenska;
        // An English text that were itself a key would be translated twice by a second pass.
        EXPECT_EQ (sprak::karta().count (par.engelska), 0u) << par.engelska;
    }
}

struct TrCase
{
    const char* what;
    const char* in;
    const char* english; // what tr gives in English; Swedish always gives the input back
};

class Tr : public testing::TestWithParam<TrCase>
{
protected:
    // Constructed before each case and destroyed after it, so it brackets the use() calls the case
    // makes.
    virltest::LanguageScope scope;
};

TEST_P (Tr, EnglishLooksUpSwedishKeepsTheText)
{
    const auto& c = GetParam();
    // use(true) selects English, where trU looks the text up. use(false) selects Swedish, where
    // the text comes back unchanged.
    virltest::LanguageScope::use (true);
    EXPECT_EQ (sprak::trU (c.in), utf8 (c.english)) << c.what;
    virltest::LanguageScope::use (false);
    EXPECT_EQ (sprak::trU (c.in), utf8 (c.in)) << c.what;
}

// Read together, these cases show that spaces around a key survive the lookup, and only a whole
// key is matched. TYSTA and TAKT 3 therefore stay as they are.
INSTANTIATE_TEST_SUITE_P (
    Cases, Tr,
    testing::Values (TrCase { "a whole entry", "TYST", "MUTE" },
                     TrCase { "spaces around a trimmed key are kept", "  TYST  ", "  MUTE  " },
                     TrCase { "a key followed by a letter is another word", "TYSTA", "TYSTA" },
                     TrCase { "the empty text", "", "" },
                     TrCase { "a leading space stays", " · ljusare", " · brighter" },
                     TrCase { "a trailing space stays", "Öppna verkstaden för ", "Open the workshop for " },
                     TrCase { "an entry with its own space", " takter", " bars" },
                     TrCase { "a number glued on is the caller's business", "TAKT 3", "TAKT 3" },
                     TrCase { "not in the list", "VIRL", "VIRL" }, TrCase { "non-ASCII key", "ÅNGRA", "UNDO" }),
    virltest::named (&TrCase::what));

TEST (Tr, NullIsEmptyAndNothingIsTranslatedBeforeTheChoiceIsLoaded)
{
    virltest::LanguageScope scope;
    virltest::LanguageScope::use (true);
    EXPECT_TRUE (sprak::trU (nullptr).isEmpty());
    // laddat() hands back a reference. Clearing it makes trU return its input even though English
    // is selected.
    sprak::laddat() = false;
    EXPECT_EQ (sprak::trU ("TYST"), "TYST");
}

// The environment a user would have; cases that need a locale this machine lacks are skipped.
struct SystemCase
{
    const char* what;
    const char* lcAll;
    const char* lcAddress;
    const char* lcMessages;
    const char* lang;
    const char* code;
};

class SystemLanguage : public testing::TestWithParam<SystemCase>
{
};

TEST_P (SystemLanguage, FollowsTheLocaleVariablesInTheirOrder)
{
    const auto& c = GetParam();
    // Every non-null variable of the case must name an installed locale, or the case could not
    // show which variable was read.
    for (const char* name : { c.lcAll, c.lcAddress, c.lcMessages, c.lang })
        if (name != nullptr && ! virltest::hasLocale (name))
            GTEST_SKIP() << name << " is not installed (scripts/setup.sh generates it)";

    // Each variable is set only for this scope. LANGUAGE gets nullptr in every case, the value the
    // cases use for an unset variable.
    const virltest::ScopedEnv all ("LC_ALL", c.lcAll), address ("LC_ADDRESS", c.lcAddress),
        messages ("LC_MESSAGES", c.lcMessages), lang ("LANG", c.lang), language ("LANGUAGE", nullptr);
    EXPECT_EQ (sprak::systemLanguageCode(), c.code) << c.what;
    // systemIsSwedish must agree with the code, being true only for sv.
    EXPECT_EQ (sprak::systemIsSwedish(), juce::String (c.code) == "sv") << c.what;
}

// Read together, the cases put LC_ALL first, then LC_ADDRESS, then LANG, and ignore LC_MESSAGES.
// The C locale or no variable at all gives the empty code.
INSTANTIATE_TEST_SUITE_P (
    Environments, SystemLanguage,
    testing::Values (SystemCase { "LANG alone", nullptr, nullptr, nullptr, "sv_SE.UTF-8", "sv" },
                     SystemCase { "LC_ALL wins over LANG", "en_US.UTF-8", nullptr, nullptr, "sv_SE.UTF-8", "en" },
                     SystemCase { "LC_ALL Swedish", "sv_SE.UTF-8", nullptr, nullptr, "en_US.UTF-8", "sv" },
                     SystemCase { "the address category decides", nullptr, "en_US.UTF-8", nullptr, "sv_SE.UTF-8",
                                  "en" },
                     SystemCase { "messages do not", nullptr, nullptr, "sv_SE.UTF-8", "en_US.UTF-8", "en" },
                     SystemCase { "the C locale has no language", nullptr, nullptr, nullptr, "C", "" },
                     SystemCase { "nothing set", nullptr, nullptr, nullptr, nullptr, "" }),
    virltest::named (&SystemCase::what));

TEST (SystemLanguage, AMissingLocaleFallsBackToTheOneInForce)
{
    // LC_ALL names a locale that no machine has installed, so it cannot be the one reported.
    const virltest::ScopedEnv all ("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ (sprak::systemLanguageCode(), "") << "the test process runs in the C locale";
}

// What the stored choice and the system language give together when an editor loads them.
struct StoredCase
{
    const char* what;
    const char* stored; // null: no settings file
    const char* system;
    bool english;
};

class StoredChoice : public testing::TestWithParam<StoredCase>
{
};

TEST_P (StoredChoice, OverridesTheSystemLanguage)
{
    const auto& c = GetParam();
    if (! virltest::hasLocale (c.system))
        GTEST_SKIP() << c.system << " is not installed";
    virltest::LanguageScope scope;
    // The system language is chosen through LC_ALL, which the SystemLanguage cases show wins over
    // every other variable.
    const virltest::ScopedEnv all ("LC_ALL", c.system);
    if (c.stored != nullptr)
        scope.store (c.stored);
    // Clearing the flag first means the check after laddaOm shows that laddaOm itself set it.
    sprak::laddat() = false;
    sprak::laddaOm();
    EXPECT_TRUE (sprak::laddat());
    // lage() is true for English, matching the english field of each case.
    EXPECT_EQ (sprak::lage(), c.english) << c.what;
}

// An empty stored value defers to the system, while any other value except en, such as de, means
// Swedish.
INSTANTIATE_TEST_SUITE_P (Choices, StoredChoice,
                          testing::Values (StoredCase { "Swedish system, no file", nullptr, "sv_SE.UTF-8", false },
                                           StoredCase { "English system, no file", nullptr, "en_US.UTF-8", true },
                                           StoredCase { "stored sv on an English system", "sv", "en_US.UTF-8", false },
                                           StoredCase { "stored en on a Swedish system", "en", "sv_SE.UTF-8", true },
                                           StoredCase { "an empty value leaves it to the system", "", "sv_SE.UTF-8",
                                                        false },
                                           StoredCase { "any other value means Swedish", "de", "en_US.UTF-8", false }),
                          virltest::named (&StoredCase::what));

TEST (LanguageButton, TwoPressesReturnToTheFirstLanguageAndStoreIt)
{
    virltest::LanguageScope scope;
    // LC_ALL set to C gives an empty system code, which is not Swedish, so the first load picks
    // English.
    const virltest::ScopedEnv all ("LC_ALL", "C");
    sprak::laddaOm();
    ASSERT_TRUE (sprak::lage()) << "C is not Swedish";
    EXPECT_FALSE (scope.settingsFile().exists()) << "nobody switched yet";

    // vaxla flips the language and writes the new choice to the settings file immediately.
    sprak::vaxla();
    EXPECT_FALSE (sprak::lage());
    EXPECT_TRUE (scope.settingsFile().existsAsFile()) << "saved at once, not after the save delay";
    EXPECT_EQ (scope.stored(), "sv");

    sprak::vaxla();
    EXPECT_TRUE (sprak::lage());
    EXPECT_EQ (scope.stored(), "en");

    sprak::laddaOm(); // a later editor, maybe of another instance
    EXPECT_TRUE (sprak::lage());
}

TEST (LanguageButton, BeforeAnyLoadTheFirstPressGivesEnglish)
{
    virltest::LanguageScope scope;
    // Both flags are cleared to imitate a process where nothing has loaded yet. The press still
    // flips false to English and marks the choice loaded.
    sprak::lage() = false;
    sprak::laddat() = false;
    sprak::vaxla();
    EXPECT_TRUE (sprak::lage());
    EXPECT_TRUE (sprak::laddat());
    EXPECT_EQ (scope.stored(), "en");
}

// A small tree with one of everything the walk translates.
struct Tree
{
    juce::Component root;
    juce::TextButton button { "NÄSTA" };
    juce::Label label { {}, "TYST" };
    juce::ComboBox combo;

    // The texts are set again through utf8 after construction, so the Swedish letters are decoded
    // as UTF-8.
    Tree()
    {
        button.setButtonText (utf8 ("NÄSTA"));
        button.setTooltip (utf8 ("Töm biblioteket."));
        label.setText (utf8 ("STÄNG"), juce::dontSendNotification);
        // The heading and the first item share the text MOLL. Item 2 is selected, so the shown
        // text must follow its translation.
        combo.addSectionHeading ("MOLL");
        combo.addItem ("MOLL", 1);
        combo.addItem ("KVINT", 2);
        combo.setSelectedId (2, juce::dontSendNotification);
        combo.setTextWhenNothingSelected ("AV");
        root.addAndMakeVisible (button);
        root.addAndMakeVisible (label);
        root.addAndMakeVisible (combo);
    }
};

TEST (OversattAllt, TranslatesButtonsLabelsCombosAndTooltipsInEnglishOnly)
{
    virltest::LanguageScope scope;
    {
        virltest::LanguageScope::use (false);
        Tree t;
        // In Swedish the walk leaves every text as it was.
        sprak::oversattAllt (t.root);
        EXPECT_EQ (t.button.getButtonText(), utf8 ("NÄSTA"));
        EXPECT_EQ (t.label.getText(), utf8 ("STÄNG"));
        EXPECT_EQ (t.combo.getItemText (1), "KVINT");
        EXPECT_EQ (t.combo.getText(), "KVINT");
    }
    {
        virltest::LanguageScope::use (true);
        Tree t;
        sprak::oversattAllt (t.root);
        EXPECT_EQ (t.button.getButtonText(), "NEXT");
        EXPECT_EQ (t.button.getTooltip(), "Empty the library.");
        EXPECT_EQ (t.label.getText(), "CLOSE");
        EXPECT_EQ (t.combo.getItemText (0), "MINOR");
        EXPECT_EQ (t.combo.getItemText (1), "FIFTH");
        EXPECT_EQ (t.combo.getSelectedId(), 2) << "translating keeps the selection";
        EXPECT_EQ (t.combo.getText(), "FIFTH");
        EXPECT_EQ (t.combo.getTextWhenNothingSelected(), "OFF");
    }
}

// A host thread formatting numbers while the editor opens must always write "0.5".
TEST (ProcessLocale, NeverChangesWhileTheEditorOpensAndPaints)
{
    if (! virltest::hasLocale ("sv_SE.UTF-8"))
        GTEST_SKIP() << "sv_SE.UTF-8 is not installed (scripts/setup.sh generates it)";
    virltest::LanguageScope scope;
    // Both variables name Swedish, whose decimal separator is a comma. Any code that adopted the
    // environment's locale for the whole process would change how numbers print.
    const virltest::ScopedEnv all ("LC_ALL", "sv_SE.UTF-8"), lang ("LANG", "sv_SE.UTF-8");

    // Guards the guard: in that locale a number really would come out with a comma.
    {
        // newlocale and uselocale change only this thread's locale. The previous locale is
        // restored before the assertion, so the rest of the test runs unchanged.
        const auto swedish = newlocale (LC_ALL_MASK, "sv_SE.UTF-8", (locale_t) nullptr);
        const auto previous = uselocale (swedish);
        char text[16];
        std::snprintf (text, sizeof (text), "%.1f", 0.5);
        uselocale (previous);
        freelocale (swedish);
        ASSERT_STREQ (text, "0,5");
    }

    // Records the process-wide locale name before any editor opens, to compare at the end.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    std::atomic<bool> done { false };
    std::atomic<int> commas { 0 };
    // The host thread formats with whatever locale the process has. In "0.5" the separator is at
    // index 1, so any other character there counts as a comma.
    std::thread host ([&] {
        char text[16];
        while (! done.load())
        {
            std::snprintf (text, sizeof (text), "%.1f", 0.5);
            if (text[1] != '.')
                commas.fetch_add (1);
        }
    });

    VirlProcessor processor;
    for (int i = 0; i < 3; ++i)
    {
        // Three editors are created and destroyed in turn. Each is sized and painted, with
        // messages pumped so deferred work runs too.
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        editor->setSize (1000, 640);
        (void) editor->createComponentSnapshot (editor->getLocalBounds()); // lays out every text
        virltest::pumpMessages (40);
    }
    // The framework's own way of asking for the language goes through the same guard.
    (void) juce::SystemStats::getDisplayLanguage();

    // The thread is stopped and joined before the counts are read.
    done = true;
    host.join();
    EXPECT_EQ (commas.load(), 0);
    EXPECT_EQ (std::string (std::setlocale (LC_ALL, nullptr)), before);
    // The radix character of the locale in force must still be a point.
    EXPECT_STREQ (nl_langinfo (RADIXCHAR), ".");
}

} // namespace
