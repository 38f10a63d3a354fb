#pragma once
// The text data file of a survey line: survey type, array geometry, channel list, pulse line
// and one block of values per sounding.
#include "core/ChannelText.h"
#include "core/LineData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelt
{

// What a successful read asks of the settings outside the line state, and what it passed over.
struct DataReadEffects {
    bool AutoInitialSmoothing = true; // the Born run derives its initial smoothing again
    bool FixedLoop = false;           // survey type 6 or 7: StartModelSource 1, ExtraCells 2
    // Lines after the first "pos" line that are neither a "pos" line nor a data line (blank
    // lines aside), and "pos" blocks dropped for want of a data line.
    std::size_t SkippedLines = 0;
    std::size_t DroppedBlocks = 0;
    // Data lines with more values than the channel list (the values past its end are not read),
    // and the file's line number of the first of them.
    std::size_t LongDataLines = 0;
    std::size_t FirstLongDataLine = 0;
    // Observed values of the line as read (amplitudes, and phases in the frequency domain), and
    // how many of them are missing: a "*", a word, a data line shorter than the channel list or
    // no such line in a block. A file cut on its way reads so.
    std::size_t Values = 0;
    std::size_t MissingValues = 0;
    // The last line has no line end: the file may have been cut, inside its last number too.
    bool LastLineUnended = false;
    // Channels of the file's list that hold no value in any sounding, which the line leaves out:
    // gate times (s) or angular frequencies (rad/s), in the file's order.
    std::vector<double> EmptyChannels;
};

// The largest data file read; a larger one is refused before any of it is read.
inline constexpr std::int64_t MaxDataFileBytes = std::int64_t(256) << 20;

// Reads fileName into a staging copy of line; on success the staged state replaces line and
// the result is true. A refused file (unreadable, larger than MaxDataFileBytes, a bad header,
// no sounding, no usable channel) leaves line exactly as it was and puts the reason into why.
bool ReadDataFile(const std::string &fileName, LineState &line, std::string *why = nullptr,
                  DataReadEffects *effects = nullptr);

// What a read line holds (soundings, positions, the most soundings at one position, channels)
// and what was passed over, for the user, when lines, blocks or values past the channel list were
// passed over; empty otherwise.
std::string DataReadNotice(const LineState &line, const DataReadEffects &effects);

// What a read line holds no value for, one note each, for the user and qelt-invert alike (none
// when nothing is missing): observed values missing from the file, which a run leaves out, and
// channels without a value in any sounding, which the line leaves out, with the reason when the
// engines cannot compute those gates.
std::vector<std::string> MissingValueNotes(const LineState &line, const DataReadEffects &effects);

// The same for a file's text already in memory (lines separated by LF or CR LF).
bool ReadDataText(const std::string &text, LineState &line, std::string *why = nullptr,
                  DataReadEffects *effects = nullptr);

} // namespace qelt
