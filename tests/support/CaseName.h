// Names for the cases of parameterised tests, so a list or a failure says which case it is rather
// than a number or the case's bytes. gtest takes letters, digits and underscores only, and no name
// twice in one instantiation (it stops at the duplicate).
#pragma once

#include <charconv>
#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace virltest
{

namespace detail
{

// The Swedish and the few other letters the tests' texts use, spelt without their marks.
inline const char* plainLetter (unsigned char lead, unsigned char next)
{
    if (lead != 0xC3)
        return nullptr;
    switch (next)
    {
        case 0xA5:
        case 0xA4: return "a"; // å ä
        case 0x85:
        case 0x84: return "A"; // Å Ä
        case 0xB6: return "o"; // ö
        case 0x96: return "O"; // Ö
        case 0xA9: return "e"; // é
        case 0x89: return "E"; // É
        case 0xBC: return "u"; // ü
        default: return nullptr;
    }
}

// Numbers in the fewest digits that read back the same, a sign as "minus", so it survives after a
// letter: 0.125 is "0.125" (later "0_125"), −3 "minus3".
template <typename Number>
std::string numberText (Number n)
{
    char digits[64];
    const auto end = std::to_chars (digits, digits + sizeof (digits), n).ptr;
    std::string text (digits, end);
    if (! text.empty() && text.front() == '-')
        text.replace (0, 1, "minus");
    return text;
}

inline std::string pieceText (std::string_view text) { return std::string (text); }
inline std::string pieceText (const char* text) { return text != nullptr ? std::string (text) : std::string ("null"); }
inline std::string pieceText (const std::string& text) { return text; }
// A bare true or 'x' would read as 1 or 120: say what it means instead.
inline std::string pieceText (bool) = delete;
inline std::string pieceText (char) = delete;

inline std::string pieceText (std::integral auto n) { return numberText (n); }
inline std::string pieceText (std::floating_point auto n) { return numberText (n); }

inline bool isLetterOrDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters and digits kept (å, ä, ö, é as a, a, o, e), a sign that starts a number spelt out, so
// "+20" and "-20" stay apart, every run of anything else one underscore, none at either end;
// "empty" for text without a letter or digit.
inline std::string validName (std::string_view text)
{
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool startsNumber = (c == '-' || c == '+') && (i == 0 || ! isLetterOrDigit (text[i - 1]))
            && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        const char* letter =
            i + 1 < text.size() ? plainLetter ((unsigned char) c, (unsigned char) text[i + 1]) : nullptr;
        std::string_view spelt;
        if (isLetterOrDigit (c))
            spelt = std::string_view (&text[i], 1);
        else if (startsNumber)
            spelt = c == '-' ? "minus" : "plus";
        else if (letter != nullptr)
        {
            spelt = letter;
            ++i; // the letter's second byte
        }

        if (spelt.empty())
        {
            gap = true;
            continue;
        }
        if (gap && ! name.empty())
            name += '_';
        gap = false;
        name += spelt;
    }
    return name.empty() ? "empty" : name;
}

} // namespace detail

// A valid case name from pieces written one after another, text as it is and numbers in digits:
// caseName ("lane", 3, "_klick") is "lane3_klick", caseName ("WAV, the header only")
// "WAV_the_header_only", caseName (-0.5, "dB") "minus0_5dB".
template <typename... Pieces>
std::string caseName (const Pieces&... pieces)
{
    return detail::validName ((detail::pieceText (pieces) + ...));
}

// The name generator for INSTANTIATE_TEST_SUITE_P: each case named by a member holding its text,
// named (&Case::name), or by a function of the case, named ([] (const Case& c) { ... }).
template <typename Describe>
auto named (Describe describe)
{
    return [describe] (const auto& info) { return caseName (std::invoke (describe, info.param)); };
}

} // namespace virltest
