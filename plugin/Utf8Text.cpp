#include "plugin/Utf8Text.h"

namespace vl
{

bool isWellFormedUtf8 (const unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count;)
    {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The range the first continuation byte must lie in: narrower after E0 and F0 (shorter
        // forms exist), ED (surrogates) and F4 (past U+10FFFF); C0, C1 and F5..FF never lead.
        std::size_t following = 0;
        unsigned low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            following = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            low = lead == 0xe0 ? 0xa0 : low;
            high = lead == 0xed ? 0x9f : high;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            low = lead == 0xf0 ? 0x90 : low;
            high = lead == 0xf4 ? 0x8f : high;
        }
        else
            return false;

        if (count - i - 1 < following || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= following; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += 1 + following;
    }
    return true;
}

} // namespace vl
