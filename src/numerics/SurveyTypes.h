#pragma once
// The survey types and what each one is: the one table that the data reader, the engines, the
// dialogs and the tools ask. The enumerators' values are the numbers the data file (its first
// number) and the project file store; a number becomes a type only through
// SurveyTypeFromNumber, and a type becomes a number only through SurveyTypeNumber.
//
// Frame of a sounding: x along the line, y across it, metres; A is the data file's array size.
// docs/engines.md draws each type's transmitter and receiver.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qelt
{

enum class SurveyType : std::int32_t {
    VmdAlongLine = 0,         // vertical magnetic dipoles A apart, the pair along the line
    VmdAcrossLine = 1,        // the same pair across the line
    HmdAlongLine = 2,         // horizontal dipoles with axes across the line, the pair along it (broadside)
    HmdAcrossLine = 3,        // the same dipoles, the pair across the line (coaxial)
    CoincidentLoops = 4,      // one loop of effective diameter A transmits and receives
    CentralLoop = 5,          // loop of effective diameter A, receiver at its centre
    FixedRectangularLoop = 6, // loop A x side Y that stays put; the receiver walks the line
    FixedCircularLoop = 7,    // circular loop of diameter A that stays put
};

// What transmits.
enum class SurveySource { VerticalDipole, HorizontalDipole, Loop };

struct SurveyTypeRow {
    SurveyType Type;
    const char *Name; // as the survey dialog lists it
    bool TimeDomain;  // time gates and a transmitter waveform; else frequencies and phases
    SurveySource Source;
    bool AcrossLine;       // a dipole pair stands across the line (transmitter at y = -A/2)
    bool MovesWithStation; // transmitter and receiver travel with the sounding
    bool SensorHeight;     // the data file has a sensor-height line (the array above the ground)
    bool SideY;            // line 2 of the data file gives the loop's second side before the offset
    bool LoopOffset;       // line 2 ends with the receiver line's offset from the loop's centre
};

inline constexpr int SurveyTypeCount = 8;

// clang-format off
inline constexpr std::array<SurveyTypeRow, SurveyTypeCount> SurveyTypes = {{
    //  type                              name                    time   source                          across moving  height sideY  offset
    {SurveyType::VmdAlongLine,         "VMD along FD",         false, SurveySource::VerticalDipole,   false, true,  true,  false, false},
    {SurveyType::VmdAcrossLine,        "VMD perp FD",          false, SurveySource::VerticalDipole,   true,  true,  true,  false, false},
    {SurveyType::HmdAlongLine,         "HMD-YY along FD",      false, SurveySource::HorizontalDipole, false, true,  true,  false, false},
    {SurveyType::HmdAcrossLine,        "HMD-YY perp FD",       false, SurveySource::HorizontalDipole, true,  true,  true,  false, false},
    {SurveyType::CoincidentLoops,      "Coincident loops TD",  true,  SurveySource::Loop,             false, true,  false, false, false},
    {SurveyType::CentralLoop,          "Central loop TD",      true,  SurveySource::Loop,             false, true,  true,  false, false},
    {SurveyType::FixedRectangularLoop, "Fixed loop rect TD",   true,  SurveySource::Loop,             false, false, false, true,  true},
    {SurveyType::FixedCircularLoop,    "Fixed loop circle TD", true,  SurveySource::Loop,             false, false, false, false, true},
}};
// clang-format on

constexpr bool SurveyTableInOrder()
{
    for (std::size_t k = 0; k < SurveyTypes.size(); ++k)
        if (static_cast<std::size_t>(SurveyTypes[k].Type) != k)
            return false;
    return true;
}
static_assert(SurveyTableInOrder(), "row k of the survey table describes the type numbered k");

// The type a file or a combo box numbers n; nothing for a number no type has.
constexpr std::optional<SurveyType> SurveyTypeFromNumber(std::int64_t n)
{
    if (n < 0 || n >= SurveyTypeCount)
        return std::nullopt;
    return SurveyTypes[static_cast<std::size_t>(n)].Type;
}

// The number files and combo boxes store for a type.
constexpr int SurveyTypeNumber(SurveyType t)
{
    return static_cast<int>(t);
}

// The row of a type. Throws std::out_of_range for a value outside the table, which only a cast
// that bypasses SurveyTypeFromNumber can make.
constexpr const SurveyTypeRow &Describe(SurveyType t)
{
    const auto k = static_cast<std::size_t>(SurveyTypeNumber(t));
    if (k >= SurveyTypes.size())
        throw std::out_of_range("survey type outside the table");
    return SurveyTypes[k];
}

constexpr bool IsTimeDomain(SurveyType t)
{
    return Describe(t).TimeDomain;
}
// A fixed loop: the transmitter loop stays put while the receiver walks the line.
constexpr bool IsFixedLoop(SurveyType t)
{
    return !Describe(t).MovesWithStation;
}
// A loop that travels with the sounding, centred on it (coincident and central loop).
constexpr bool IsMovingLoop(SurveyType t)
{
    return Describe(t).Source == SurveySource::Loop && Describe(t).MovesWithStation;
}
constexpr bool IsDipolePair(SurveyType t)
{
    return Describe(t).Source != SurveySource::Loop;
}

// Height above the ground at which the engines place transmitter and receiver: the line's sensor
// height for the types whose file gives one; the coincident and the fixed loops lie on the ground.
constexpr double ArrayHeight(SurveyType t, double sensorHeight)
{
    return Describe(t).SensorHeight ? sensorHeight : 0.0;
}

} // namespace qelt
