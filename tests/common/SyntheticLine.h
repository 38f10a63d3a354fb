#pragma once
// Survey lines made in code for tests that need no data file: soundings of one survey type at
// given positions, every channel of each filled component present, enabled and weighted 1.
#include "core/LineData.h"

#include <cstddef>
#include <functional>

namespace qelt::test
{

// count positions from first, step apart (m).
inline arofdoubleM StationRow(double first, double step, int count)
{
    arofdoubleM p;
    for (int i = 0; i < count; ++i)
        p.push_back(first + step * i);
    return p;
}

// What a line is made of; fill with designated initialisers and call FillInto or Make.
struct SyntheticLine {
    int Type = 0;            // survey type (the data file's first number); sets TimeDomain
    double ArraySize = 0.0;  // loop diameter, side X or dipole spacing, m
    arofdoubleM Channels{};  // gate times in s (types 4..7) or angular frequencies in rad/s (0..3)
    arofdoubleM Positions{}; // one sounding per position, m along the line
    int Components = 2;      // components filled; 1 leaves the phase component empty
    double Value = 0.0;      // every observed value, unless Values is given
    std::function<double(int sounding, int component, int channel)> Values{};

    // Sets the line's domain, array size and the channel list of that domain, and replaces its
    // soundings; the other domain's list, the mesh, model and loop geometry stay as they are.
    void FillInto(LineState &line) const
    {
        line.TimeDomain = IsTimeDomain(*SurveyTypeFromNumber(Type));
        line.ArraySize = ArraySize;
        (line.TimeDomain ? line.TimeGates : line.AngularFrequencies) = Channels;
        line.RelinkActiveChannels();
        const std::size_t n = Channels.size();
        line.Soundings.assign(Positions.size(), rxtx{});
        for (std::size_t i = 0; i < Positions.size(); ++i) {
            rxtx &s = line.Soundings[i];
            s.SurveyType = *SurveyTypeFromNumber(Type);
            s.Position = Positions[i];
            for (int c = 0; c < Components; ++c) {
                s.Observed[c].assign(n, Value);
                if (Values)
                    for (std::size_t k = 0; k < n; ++k)
                        s.Observed[c][k] = Values(int(i), c, int(k));
                s.Enabled[c].assign(n, true);
                s.Weights[c].assign(n, 1.0);
            }
        }
    }

    LineState Make() const
    {
        LineState line;
        FillInto(line);
        return line;
    }
};

} // namespace qelt::test
