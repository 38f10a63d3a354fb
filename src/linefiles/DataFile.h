#pragma once
// The text data file of a survey line: survey type, array geometry, channel list, pulse line
// and one block of values per sounding.
#include "core/LineData.h"

#include <string>

namespace qelt
{

// What a successful read asks of the settings outside the line state.
struct DataReadEffects {
    bool AutoInitialSmoothing = true; // the Born run derives its initial smoothing again
    bool FixedLoop = false;           // survey type 6 or 7: StartModelSource 1, ExtraCells 2
};

// Reads fileName into a staging copy of line; on success the staged state replaces line and
// the result is true. A refused file (unreadable, a bad header, no sounding, no usable
// channel) leaves line exactly as it was and puts the reason into why.
bool ReadDataFile(const std::string &fileName, LineState &line, std::string *why = nullptr,
                  DataReadEffects *effects = nullptr);

// The same for a file's text already in memory (lines separated by LF or CR LF).
bool ReadDataText(const std::string &text, LineState &line, std::string *why = nullptr,
                  DataReadEffects *effects = nullptr);

} // namespace qelt
