/*
 * Reads the property line of a polygon part as the project file holds it and gets it ready for the
 * geological editor. The bytes are kept when they already form UTF-8, or are widened from Latin-1
 * to UTF-8. Blank marks are turned back into blanks. The line is split into tokens, and its
 * integer slots are checked. Utf8SequenceAt is shared by both text passes, so that a blank-mark
 * byte inside a multi-byte character is never taken for a mark.
 */
#include "linefiles/PropertyLine.h"

#include "numerics/Numerics.h"

#include <charconv>

namespace geology
{

namespace
{

// The length of the UTF-8 sequence that starts at s[i]; 0 when none does.
size_t Utf8SequenceAt(const std::string &s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    // Only these lead bytes begin a sequence; 0xC0, 0xC1 and bytes above 0xF4 never do in UTF-8,
    // so they count as none here.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    // A sequence cut short by the end of the string counts as none, as does one whose following
    // bytes are not all of the form 10xxxxxx.
    if (len == 0 || i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return len;
}

bool ParseInteger(const std::string &token, std::int32_t &value)
{
    const char *b = token.data(), *e = token.data() + token.size();
    // std::from_chars takes no leading '+', so it is skipped here: "+7" reads as 7.
    if (b != e && *b == '+')
        ++b;
    auto [ptr, ec] = std::from_chars(b, e, value);
    // The whole token must be consumed, so "4x" fails where from_chars stops at 'x'; b != e
    // refuses a lone "+".
    return ec == std::errc() && ptr == e && b != e;
}

} // namespace

std::string UnmarkBlanks(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A two-byte sequence such as 0xD0 0xA6 is copied whole, so its 0xA6 is not turned into a
        // blank.
        if (const size_t len = Utf8SequenceAt(text, i)) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        out.push_back(text[i] == PropertyLineBlankMark ? ' ' : text[i]);
        ++i;
    }
    return out;
}

std::string PropertyLineFromBytes(const std::string &bytes)
{
    bool utf8 = true;
    for (size_t i = 0; i < bytes.size() && utf8;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A blank mark counts as a one-byte unit, so a UTF-8 line that holds marks still passes as
        // UTF-8 and is returned unchanged.
        const size_t len = c < 0x80 || bytes[i] == PropertyLineBlankMark ? 1 : Utf8SequenceAt(bytes, i);
        utf8 = len > 0;
        i += len;
    }
    if (utf8)
        return bytes;
    std::string out;
    for (const char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        if (c < 0x80 || b == PropertyLineBlankMark) {
            out.push_back(b);
        } else {
            // Each high Latin-1 byte becomes its two-byte UTF-8 form, e.g. 0xE9 gives 0xC3 0xA9;
            // the mark byte is kept single above, so UnmarkBlanks still finds it.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool SplitPropertyLine(const std::string &text, PropertyLineTokens &out, std::string *why)
{
    auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    out.Tokens = TextToStrArray(text, 0);
    // Only one empty last token is dropped: the one that the trailing blank leaves.
    if (!out.Tokens.empty() && out.Tokens.back().empty())
        out.Tokens.pop_back();
    if (out.Tokens.size() < 15)
        return refuse("property line of fewer than 15 values");
    for (size_t i = 0; i < PropertyLineIntegerSlots.size(); ++i) {
        const std::string &token = out.Tokens[size_t(PropertyLineIntegerSlots[i])];
        // Reset first, so a "*" slot does not keep an integer from an earlier call on the same
        // out.
        out.Integers[i].reset();
        if (token == "*")
            continue;
        std::int32_t v;
        if (!ParseInteger(token, v))
            return refuse("'" + token + "' is not a valid integer value");
        out.Integers[i] = v;
    }
    return true;
}

} // namespace geology
