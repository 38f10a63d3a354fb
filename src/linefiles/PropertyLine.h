#pragma once
// The property line of a polygon part, here on QtCore alone for the project reader: its blank
// marks, its bytes as a file holds them, and its tokens as the geological editor reads them (a
// project whose line the editor could not take is refused).
#include "numerics/NumTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace geology
{

// Stands for a blank inside the user text (token 7).
inline constexpr char PropertyLineBlankMark = char(166);

// Blank marks back to blanks, leaving bytes that belong to a UTF-8 sequence alone (0xA6 is
// also a continuation byte, e.g. of Cyrillic letters).
std::string UnmarkBlanks(const std::string &text);

// A property line from a file's bytes: as they are when they are UTF-8 but for the blank
// marks (which are no UTF-8 on their own); an 8-bit line of an older file Latin-1 to UTF-8,
// its marks kept.
std::string PropertyLineFromBytes(const std::string &bytes);

struct PropertyLineTokens {
    arofstrM Tokens; // at least 15; the trailing blank gives no token
    // The shape, colour and label-mode slots (tokens 0, 4 and 8); none where the token is "*".
    std::array<std::optional<std::int32_t>, 3> Integers;
};

// The slots that the integers of PropertyLineTokens fill.
inline constexpr std::array<int, 3> PropertyLineIntegerSlots = {0, 4, 8};

// Splits a property line. False, with `why` saying what is wrong, for fewer than 15 tokens or a
// shape, colour or label-mode token that is no integer.
bool SplitPropertyLine(const std::string &text, PropertyLineTokens &out, std::string *why = nullptr);

} // namespace geology
