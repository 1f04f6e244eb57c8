// The names parameterised tests give their cases: valid for gtest, and apart where the cases are.
#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// `made` is computed when the cases are instantiated, so each case compares caseName's result with
// the expected `name`; `what` becomes the case's own test name.
struct NameCase
{
    const char* what;
    std::string made;
    const char* name;
};

class CaseName : public testing::TestWithParam<NameCase>
{
};

TEST_P (CaseName, KeepsLettersAndDigitsAndJoinsTheRestWithOneUnderscore)
{
    EXPECT_EQ (GetParam().made, GetParam().name);
}

// Non-ASCII letters lose their marks (Ö to O, å to a), other symbols act as separators, and signs
// before digits become plus or minus. An empty or all-punctuation text gives "empty", and a null
// pointer gives "null".
INSTANTIATE_TEST_SUITE_P (
    Texts, CaseName,
    testing::Values (NameCase { "words and punctuation", virltest::caseName ("WAV, the header only"),
                                "WAV_the_header_only" },
                     NameCase { "nothing at either end", virltest::caseName ("  (a free card)  "), "a_free_card" },
                     NameCase { "Swedish letters", virltest::caseName ("RÖST på Åsen, väl"), "ROST_pa_Asen_val" },
                     NameCase { "other non-ASCII text", virltest::caseName ("a · b"), "a_b" },
                     NameCase { "signs of numbers apart", virltest::caseName ("+20 -20"), "plus20_minus20" },
                     NameCase { "a hyphen inside a word", virltest::caseName ("sv_SE.UTF-8"), "sv_SE_UTF_8" },
                     NameCase { "pieces one after another", virltest::caseName ("lane", 3, "_klick"), "lane3_klick" },
                     NameCase { "a negative number after a letter", virltest::caseName ("at", -0.5f), "atminus0_5" },
                     NameCase { "a whole double", virltest::caseName (44100.0, "Hz"), "44100Hz" },
                     NameCase { "no text", virltest::caseName (""), "empty" },
                     NameCase { "punctuation only", virltest::caseName (" -- "), "empty" },
                     NameCase { "a null text", virltest::caseName ((const char*) nullptr), "null" }),
    virltest::named (&NameCase::what));

TEST (NamedCases, ByAMemberOrByAFunctionOfTheCase)
{
    // This anonymous struct has only a `param` member, which is all the generator returned by
    // `named` reads from the info it is given.
    const struct
    {
        NameCase param;
    } info { { "by its member", "", "" } };
    EXPECT_EQ (virltest::named (&NameCase::what) (info), "by_its_member");
    // The function form receives the case itself and can add pieces, here a 2 after the member's
    // text.
    EXPECT_EQ (virltest::named ([] (const NameCase& c) { return virltest::caseName (c.what, 2); }) (info),
               "by_its_member2");
}

} // namespace
