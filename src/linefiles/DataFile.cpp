#include "linefiles/DataFile.h"
#include "linefiles/LineLimits.h"
#include "linefiles/TextFile.h"

#include "numerics/Numerics.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string_view>

namespace qelt
{

namespace
{

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool Contains(const std::string &text, const char *word)
{
    return text.find(word) != std::string::npos;
}

bool AllFinite(const arofdoubleM &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Which array a data line fills: component and whether it holds weights.
struct DataLabel {
    int component = -1;
    bool weights = false;
};

DataLabel LabelOf(const std::string &lowerLine)
{
    DataLabel label;
    if (Contains(lowerLine, "mod"))
        label.component = 0;
    else if (Contains(lowerLine, "pha"))
        label.component = 1;
    else if (Contains(lowerLine, "dbdt"))
        label.component = 0;
    label.weights = Contains(lowerLine, "_w");
    return label;
}

// Fills the sounding from a data line; true when the line holds more values than channels (those
// beyond the last channel are not read).
bool FillFromLine(rxtx &s, const std::string &line, const DataLabel &label, size_t channels)
{
    const arofstrM words = TextToStrArray(line, 1);
    arofdoubleM &target = label.weights ? s.Weights[label.component] : s.Observed[label.component];
    for (size_t k = 0; k < std::min(words.size(), channels); ++k) {
        // The empty token that trailing blanks leave behind is no word.
        if (words[k].empty())
            continue;
        double v = TextToFloatChecked(words[k], false, 0.0, 0.0);
        if (!WithinMagnitude(v, MaxDatum))
            v = NoValue;
        target[k] = label.weights ? std::fabs(v) : v;
    }
    return std::count_if(words.begin(), words.end(), [](const std::string &w) { return !w.empty(); }) >
           std::ptrdiff_t(channels);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A token that stands for a number: one that begins as a number does (digits, after a sign or a
// decimal point), the missing mark "*", or a word for a value that is no finite number.
bool StandsForNumber(std::string_view t)
{
    if (t == "*")
        return true;
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.remove_prefix(1);
    if (t.empty())
        return false;
    if (IsDigit(t[0]) || ((t[0] == '.' || t[0] == ',') && t.size() > 1 && IsDigit(t[1])))
        return true;
    const std::string w = Lower(std::string(t));
    return w == "nan" || w == "inf" || w == "infinity" || w.starts_with("nan(");
}

// The first token of a number line that stands for a number but does not read as a finite one
// ("NaN", "Inf", "1e-5s", "1e999"); empty when there is none. The fields of such a line are taken
// by their place, and words are skipped: a damaged number skipped would move the next into its
// place, where a word ("10 100 Hz") moves nothing.
std::string DamagedNumber(const std::string &line)
{
    for (const std::string &token : TextToStrArray(line, 0))
        if (StandsForNumber(token) && TextToFloatArray(token, 0).size() != 1)
            return token;
    return {};
}

rxtx NewSounding(SurveyType type, size_t channels)
{
    rxtx s;
    s.SurveyType = type;
    for (int c = 0; c < 2; ++c) {
        s.Observed[c].assign(channels, NoValue);
        s.Weights[c].assign(channels, 1.0);
        s.Enabled[c].assign(channels, true);
    }
    return s;
}

// Removes channel k from every sounding and from the channel list in use.
void RemoveChannel(LineState &line, size_t k)
{
    const auto at = static_cast<long>(k);
    for (rxtx &s : line.Soundings)
        for (int c = 0; c < 2; ++c) {
            s.Observed[c].erase(s.Observed[c].begin() + at);
            s.Weights[c].erase(s.Weights[c].begin() + at);
        }
    arofdoubleM &channels = line.TimeDomain ? line.TimeGates : line.AngularFrequencies;
    channels.erase(channels.begin() + at);
}

bool ChannelCarriesDatum(const LineState &line, size_t k)
{
    for (const rxtx &s : line.Soundings) {
        if (s.Observed[0][k] != NoValue)
            return true;
        if (!line.TimeDomain && s.Observed[1][k] != NoValue)
            return true;
    }
    return false;
}

std::string Number(double v)
{
    return FloatToTextAuto(0, 1, v);
}

// True when some datum in use carries a weight above 0.
bool AnyWeight(const LineState &line)
{
    for (const rxtx &s : line.Soundings)
        for (int c = 0; c < 2; ++c)
            for (size_t k = 0; k < s.Observed[c].size(); ++k)
                if (s.Observed[c][k] != NoValue && s.Weights[c][k] > 0.0)
                    return true;
    return false;
}

bool Parse(const std::vector<std::string> &lines, LineState &line, std::string &why, bool &fixedLoop,
           std::size_t &skippedLines, std::size_t &droppedBlocks, std::size_t &longLines)
{
    auto refuse = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    size_t next = 0;
    auto header = [&](const char *what, arofdoubleM &numbers) {
        if (next >= lines.size()) {
            why = std::string("The file ends before its ") + what + ".";
            return false;
        }
        if (const std::string damaged = DamagedNumber(lines[next]); !damaged.empty()) {
            why = "Line " + std::to_string(next + 1) + ": \"" + damaged + "\" is no finite number; the " +
                  what + " cannot be read.";
            return false;
        }
        numbers = TextToFloatArray(lines[next++], 0);
        if (numbers.empty() || !AllFinite(numbers)) {
            why = "Line " + std::to_string(next) + " should hold the " + what + ".";
            return false;
        }
        return true;
    };

    line.SensorHeight = 0.0;
    line.BFieldData = false;

    arofdoubleM numbers;
    if (!header("survey type", numbers))
        return false;
    if (numbers[0] < -0.5 || numbers[0] >= SurveyTypeCount - 0.5)
        return refuse("Line 1: the survey type must be a number from 0 to 7.");
    const SurveyType type = *SurveyTypeFromNumber(RoundToInt(numbers[0]));
    const SurveyTypeRow &row = Describe(type);
    fixedLoop = IsFixedLoop(type);

    if (!header("array size", numbers))
        return false;
    line.ArraySize = numbers[0];
    if (line.ArraySize <= 0.0)
        return refuse("Line 2: the array size must be greater than 0.");
    if (line.ArraySize < MinArraySize)
        return refuse("Line 2: the array size " + Number(line.ArraySize) + " m is below " +
                      Number(MinArraySize) + " m.");
    // Sizes, elevations, positions and times beyond their physical ranges are refused here:
    // the mesh and the pictures cannot take them.
    for (double v : numbers)
        if (!WithinMagnitude(v, MaxArraySize))
            return refuse("Line 2: the size " + Number(v) + " m is out of range (at most " +
                          Number(MaxArraySize) + " m).");
    if (row.SideY) {
        if (numbers.size() < 3)
            return refuse("Line 2: a fixed rectangular loop needs side X, side Y and the line offset.");
        line.FixedLoopSideY = numbers[1];
        line.FixedLoopOffset = numbers[2];
        if (line.FixedLoopSideY < MinArraySize)
            return refuse("Line 2: the loop's side Y " + Number(line.FixedLoopSideY) + " m is below " +
                          Number(MinArraySize) + " m.");
    } else if (row.LoopOffset) { // a circle: its side Y is the diameter
        line.FixedLoopSideY = line.ArraySize;
        line.FixedLoopOffset = numbers.back();
    } else {
        line.FixedLoopSideY = 0.0;
    }

    if (row.SensorHeight) {
        if (!header("sensor height", numbers))
            return false;
        line.SensorHeight = numbers[0];
        if (!UsableSensorHeight(line.SensorHeight))
            return refuse("Line " + std::to_string(next) + ": the sensor height " +
                          Number(line.SensorHeight) + " m must be from 0 to " + Number(MaxElevation) + " m.");
    }

    line.TimeDomain = row.TimeDomain;
    if (!header(line.TimeDomain ? "time gates" : "frequencies", numbers))
        return false;
    const std::string channelLine = "Line " + std::to_string(next) + ": ";
    for (size_t k = 0; k < numbers.size(); ++k) {
        const double v = numbers[k];
        if (line.TimeDomain && !(v > 0.0 && v <= MaxTime))
            return refuse(channelLine + "the gate time " + Number(v) +
                          " s must be greater than 0 and at most " + Number(MaxTime) + " s.");
        if (line.TimeDomain && k > 0 && !(v > numbers[k - 1]))
            return refuse(channelLine + "the gate time " + Number(v) + " s does not follow " +
                          Number(numbers[k - 1]) + " s: gates must increase.");
        if (!line.TimeDomain && !(v > 0.0 && v <= MaxFrequencyHz))
            return refuse(channelLine + "the frequency " + Number(v) +
                          " Hz must be greater than 0 and at most " + Number(MaxFrequencyHz) + " Hz.");
    }
    if (line.TimeDomain) {
        line.TimeGates = numbers;
        if (!header("pulse length", numbers))
            return false;
        line.PulseTime = numbers[0];
        line.RampTime = numbers.size() > 1 ? numbers[1] : 0.0;
        line.BFieldData = Contains(Lower(lines[next - 1]), "bfield");
        if (!(line.PulseTime >= 0.0 && line.PulseTime <= MaxTime) ||
            !(line.RampTime >= 0.0 && line.RampTime <= MaxTime))
            return refuse("Line " + std::to_string(next) + ": the pulse length " + Number(line.PulseTime) +
                          " s and the ramp " + Number(line.RampTime) + " s must lie between 0 and " +
                          Number(MaxTime) + " s.");
        if (!UsableRampTime(line.RampTime, line.PulseTime))
            return refuse("Line " + std::to_string(next) + ": the ramp " + TimeText(line.RampTime) +
                          " s must be " + RampRangeText(line.PulseTime) + ".");
    } else {
        line.AngularFrequencies.clear();
        for (double f : numbers)
            line.AngularFrequencies.push_back(2.0 * std::numbers::pi * f);
        if (const double twice = RepeatedFrequency(line.AngularFrequencies); twice != 0.0)
            return refuse(channelLine + "the frequency " + Number(twice / (2.0 * std::numbers::pi)) +
                          " Hz is listed twice: each frequency may be listed once.");
    }
    line.RelinkActiveChannels();
    const size_t channels = line.ActiveChannels.size();

    // Sounding blocks; a block without data lines is dropped.
    line.Soundings.clear();
    bool blockHasData = false;
    skippedLines = droppedBlocks = longLines = 0;
    for (; next < lines.size(); ++next) {
        const std::string lower = Lower(lines[next]);
        if (Contains(lower, "pos")) {
            if (!line.Soundings.empty() && !blockHasData) {
                line.Soundings.pop_back();
                ++droppedBlocks;
            }
            // The position and elevation are taken by their place too.
            if (const std::string damaged = DamagedNumber(lines[next]); !damaged.empty())
                return refuse("Line " + std::to_string(next + 1) + ": \"" + damaged +
                              "\" is no finite number; the position cannot be read.");
            const arofdoubleM pos = TextToFloatArray(lines[next], 0);
            if (pos.empty() || !AllFinite(pos))
                return refuse("Line " + std::to_string(next + 1) + ": a \"pos\" line without a position.");
            if (!WithinMagnitude(pos[0], MaxLinePosition))
                return refuse("Line " + std::to_string(next + 1) + ": the position " + Number(pos[0]) +
                              " m is out of range (at most " + Number(MaxLinePosition) + " m).");
            if (pos.size() > 1 && !WithinMagnitude(pos[1], MaxElevation))
                return refuse("Line " + std::to_string(next + 1) + ": the elevation " + Number(pos[1]) +
                              " m is out of range (at most " + Number(MaxElevation) + " m).");
            rxtx s = NewSounding(type, channels);
            s.Position = pos[0];
            s.PosExtra = pos.size() > 1 ? pos[1] : 0.0;
            line.Soundings.push_back(std::move(s));
            blockHasData = false;
            continue;
        }
        if (line.Soundings.empty())
            continue;
        const DataLabel label = LabelOf(lower);
        if (label.component < 0) {
            if (lower.find_first_not_of(" \t") != std::string::npos)
                ++skippedLines;
            continue;
        }
        if (FillFromLine(line.Soundings.back(), lines[next], label, channels))
            ++longLines;
        blockHasData = true;
    }
    if (!line.Soundings.empty() && !blockHasData) {
        line.Soundings.pop_back();
        ++droppedBlocks;
    }
    if (line.Soundings.empty())
        return refuse("The file holds no sounding (no \"pos\" block with data lines).");

    for (rxtx &s : line.Soundings) {
        if (line.TimeDomain)
            for (double &v : s.Observed[0])
                if (v != NoValue)
                    v /= 1e6;
        for (double &v : s.Observed[1])
            if (v != NoValue)
                v *= std::numbers::pi / 180.0;
    }

    std::stable_sort(line.Soundings.begin(), line.Soundings.end(),
                     [](const rxtx &a, const rxtx &b) { return a.Position < b.Position; });

    bool anyChannel = false;
    for (size_t k = channels; k-- > 0;) {
        if (ChannelCarriesDatum(line, k))
            anyChannel = true;
        else
            RemoveChannel(line, k);
    }
    if (!anyChannel)
        return refuse("No channel of the file carries a usable value.");
    line.RelinkActiveChannels();
    for (rxtx &s : line.Soundings)
        for (int c = 0; c < 2; ++c)
            s.Enabled[c].assign(line.ActiveChannels.size(), true);
    // Nothing to fit: no weight above 0, or a line of one position.
    if (!AnyWeight(line))
        return refuse("Every weight of the file is 0: no datum would take part in an inversion.");
    const double first = line.Soundings.front().Position, last = line.Soundings.back().Position;
    if (line.Soundings.size() > 1 && last - first <= 0.01)
        return refuse("All " + std::to_string(line.Soundings.size()) + " soundings stand at the position " +
                      Number(first) + " m: a line needs soundings at more than one position.");
    return true;
}

// The lines of a data file's bytes as UTF-8 (Latin-1 when they are not UTF-8), split as every
// text file is, without the whole text as a QString beside them.
std::vector<std::string> DataLines(QByteArrayView bytes)
{
    if (bytes.isValidUtf8()) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3); // a byte-order mark is no part of the first line
        return TextFile::SplitByteLines(bytes);
    }
    return TextFile::SplitByteLines(QString::fromLatin1(bytes).toUtf8());
}

bool EndsUnended(QByteArrayView bytes)
{
    return !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
}

bool ReadDataLines(const std::vector<std::string> &lines, bool lastLineUnended, LineState &line,
                   std::string *why, DataReadEffects *effects)
{
    LineState staged = line;
    std::string reason;
    bool fixedLoop = false;
    bool ok = false;
    std::size_t skippedLines = 0, droppedBlocks = 0, longLines = 0;
    try {
        ok = Parse(lines, staged, reason, fixedLoop, skippedLines, droppedBlocks, longLines);
    } catch (const RangeError &e) {
        reason = std::string("The file holds a number out of range: ") + e.what();
    }
    if (!ok) {
        if (why)
            *why = reason;
        return false;
    }
    line = std::move(staged);
    if (effects) {
        effects->AutoInitialSmoothing = true;
        effects->FixedLoop = fixedLoop;
        effects->SkippedLines = skippedLines;
        effects->DroppedBlocks = droppedBlocks;
        effects->LongDataLines = longLines;
        effects->Values = effects->MissingValues = 0;
        for (const rxtx &s : line.Soundings)
            for (int c = 0; c < (line.TimeDomain ? 1 : 2); ++c) {
                effects->Values += s.Observed[c].size();
                effects->MissingValues +=
                    std::size_t(std::count(s.Observed[c].begin(), s.Observed[c].end(), NoValue));
            }
        effects->LastLineUnended = lastLineUnended;
    }
    return true;
}

} // namespace

bool ReadDataText(const std::string &text, LineState &line, std::string *why, DataReadEffects *effects)
{
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    return ReadDataLines(DataLines(bytes), EndsUnended(bytes), line, why, effects);
}

bool ReadDataFile(const std::string &fileName, LineState &line, std::string *why, DataReadEffects *effects)
{
    auto refuse = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return refuse("The file cannot be read: " + file.errorString().toStdString());
    const std::string tooLarge = "The file is larger than " + std::to_string(MaxDataFileBytes >> 20) + " MB.";
    // The size first; a device or pipe, whose size says nothing, is cut off at the bound.
    if (file.size() > MaxDataFileBytes)
        return refuse(tooLarge);
    // In steps: a small file costs its size, not the bound.
    QByteArray bytes;
    bytes.reserve(file.size() + 1);
    char step[65536];
    for (qint64 n = 0; bytes.size() <= MaxDataFileBytes; bytes.append(step, n)) {
        n = file.read(step, std::min<qint64>(qint64(sizeof step), MaxDataFileBytes + 1 - bytes.size()));
        if (n < 0)
            return refuse("The file cannot be read: " + file.errorString().toStdString());
        if (n == 0)
            break;
    }
    if (bytes.size() > MaxDataFileBytes)
        return refuse(tooLarge);
    file.close();
    std::vector<std::string> lines = DataLines(bytes);
    const bool unended = EndsUnended(bytes);
    bytes.clear();
    bytes.squeeze();
    return ReadDataLines(lines, unended, line, why, effects);
}

std::string DataReadNotice(const LineState &line, const DataReadEffects &effects)
{
    // Only a file of which something was passed over is told about: soundings at one position
    // alone are repeated measurements.
    if (effects.SkippedLines == 0 && effects.DroppedBlocks == 0 && effects.LongDataLines == 0)
        return {};
    // Positions closer than 0.01 m are one (the soundings are sorted by position).
    std::size_t positions = 0, most = 0, run = 0;
    for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
        if (i == 0 || line.Soundings[i].Position - line.Soundings[i - 1].Position > 0.01) {
            ++positions;
            run = 0;
        }
        most = std::max(most, ++run);
    }
    const std::size_t channels = line.ActiveChannels.size();
    std::string text = "It holds " + std::to_string(line.Soundings.size()) +
                       (line.Soundings.size() == 1 ? " sounding at " : " soundings at ") +
                       std::to_string(positions) + (positions == 1 ? " position" : " positions");
    if (most > 1)
        text += " (up to " + std::to_string(most) + " at one position)";
    text += ", with " + std::to_string(channels) + (channels == 1 ? " channel." : " channels.");
    if (effects.SkippedLines > 0)
        text += " " + std::to_string(effects.SkippedLines) +
                (effects.SkippedLines == 1 ? " line that is" : " lines that are") +
                " neither a \"pos\" line nor a data line " + (effects.SkippedLines == 1 ? "was" : "were") +
                " skipped.";
    if (effects.DroppedBlocks > 0)
        text += " " + std::to_string(effects.DroppedBlocks) +
                (effects.DroppedBlocks == 1 ? " \"pos\" block without data was"
                                            : " \"pos\" blocks without data were") +
                " dropped.";
    if (effects.LongDataLines > 0)
        text += " " + std::to_string(effects.LongDataLines) +
                (effects.LongDataLines == 1 ? " data line holds" : " data lines hold") +
                " more values than the file lists channels: the values past the last channel were not read.";
    return text;
}

} // namespace qelt
