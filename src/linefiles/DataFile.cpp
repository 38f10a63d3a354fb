#include "linefiles/DataFile.h"
#include "core/FiniteData.h"
#include "linefiles/LineLimits.h"
#include "linefiles/TextFile.h"

#include "numerics/Numerics.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length in bytes of the sign a token begins with: "+", "-", or a minus, dash or plus that
// text from other programs holds in its place (U+2010 to U+2014, U+2212, U+FE62, U+FE63, U+FF0B,
// U+FF0D, in UTF-8); 0 when it begins with none.
std::size_t SignAt(std::string_view t)
{
    if (t.empty())
        return 0;
    if (t[0] == '+' || t[0] == '-')
        return 1;
    static constexpr std::string_view Others[] = {
        "\xE2\x80\x90", "\xE2\x80\x91", "\xE2\x80\x92", "\xE2\x80\x93", "\xE2\x80\x94",
        "\xE2\x88\x92", "\xEF\xB9\xA2", "\xEF\xB9\xA3", "\xEF\xBC\x8B", "\xEF\xBC\x8D"};
    for (const std::string_view sign : Others)
        if (t.starts_with(sign))
            return sign.size();
    return 0;
}

// What a token of a number line is. A number reads as one finite number. A broken number stands
// for one but does not read: the missing mark "*", a number beyond any double, a word for a value
// that is no finite number ("NaN", "Inf"), and a token made only of signs, points, commas, digits
// and exponent letters that does not begin with a digit after one plain sign ("." "-" "," "--3",
// "−5" with a minus of another script, an exponent alone: "e5", "E+3", "e"), and a number that goes on as no number does: with a unit
// or a letter glued on ("10Hz", "1e-5s", "2D", "0x10"), a second point or comma ("1.5.3"), or an
// exponent without digits ("1e", "1e+"). A word that begins with a digit and goes on otherwise (a
// date "2024-05-01", a time "12:30") may be a word. Anything else is a word.
enum class TokenKind { Number, BrokenNumber, DigitWord, Word };

// Whether t is written as a number is (a sign, digits with a point or a comma, an exponent),
// whether or not its value fits a double.
bool WrittenAsNumber(std::string_view t)
{
    std::size_t p = 0, digits = 0;
    const auto digitsAt = [&] {
        const std::size_t from = p;
        while (p < t.size() && IsDigit(t[p]))
            ++p;
        return p - from;
    };
    if (p < t.size() && (t[p] == '+' || t[p] == '-'))
        ++p;
    digits += digitsAt();
    if (p < t.size() && (t[p] == '.' || t[p] == ','))
        ++p;
    digits += digitsAt();
    if (digits == 0)
        return false;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-'))
            ++p;
        if (digitsAt() == 0)
            return false;
    }
    return p == t.size();
}

// Whether t, which begins with a digit (or a point or comma and a digit), goes on after its
// leading number (digits, a fraction, a complete exponent) with a letter, a point, a comma, a
// percent sign or a character beyond ASCII (a unit such as "µs" or "°").
bool NumberGoesOnAsNoNumber(std::string_view t)
{
    std::size_t p = 0;
    const auto digits = [&] {
        while (p < t.size() && IsDigit(t[p]))
            ++p;
    };
    digits();
    if (p < t.size() && (t[p] == '.' || t[p] == ','))
        ++p, digits();
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < t.size() && (t[q] == '+' || t[q] == '-'))
            ++q;
        if (q < t.size() && IsDigit(t[q]))
            p = q, digits();
    }
    if (p >= t.size())
        return false;
    const unsigned char c = static_cast<unsigned char>(t[p]);
    return std::isalpha(c) || c == '.' || c == ',' || c == '%' || c >= 0x80;
}

// Whether the mantissa of t, a token the number syntax reads, holds a digit: the syntax also reads
// a point alone ("." "-." "+." ".e5"), and a comma in its place, as 0, which no file means.
bool MantissaHasDigit(std::string_view t)
{
    for (const char c : t) {
        if (c == 'e' || c == 'E')
            return false;
        if (IsDigit(c))
            return true;
    }
    return false;
}

TokenKind KindOf(std::string_view t)
{
    if (t.empty())
        return TokenKind::Word;
    if (TextToFloatArray(t, 0).size() == 1 && MantissaHasDigit(t))
        return TokenKind::Number;
    if (t == "*" || WrittenAsNumber(t)) // a number beyond any double
        return TokenKind::BrokenNumber;
    std::string_view rest = t;
    std::size_t signs = 0;
    bool plainSigns = true;
    for (std::size_t n; (n = SignAt(rest)) > 0; rest.remove_prefix(n)) {
        ++signs;
        plainSigns = plainSigns && n == 1;
    }
    const std::string w = Lower(std::string(rest));
    if (w == "nan" || w == "inf" || w == "infinity" || w.starts_with("nan("))
        return TokenKind::BrokenNumber;
    const bool digitFirst =
        !rest.empty() &&
        (IsDigit(rest[0]) || ((rest[0] == '.' || rest[0] == ',') && rest.size() > 1 && IsDigit(rest[1])));
    if (digitFirst)
        return signs <= 1 && plainSigns && !NumberGoesOnAsNoNumber(rest) ? TokenKind::DigitWord
                                                                         : TokenKind::BrokenNumber;
    // An exponent without its mantissa ("e5", "E-3", "e") is a broken number too: skipped as a
    // word, it would let the next number move into its field.
    for (std::size_t n; !t.empty(); t.remove_prefix(n)) {
        n = SignAt(t);
        if (n == 0 && (IsDigit(t[0]) || t[0] == '.' || t[0] == ',' || t[0] == 'e' || t[0] == 'E'))
            n = 1;
        if (n == 0)
            return TokenKind::Word;
    }
    return TokenKind::BrokenNumber;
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
        // A token that is no number is a missing value, counted as "*" is, as the header would
        // refuse it; the values after it keep their channels.
        double v =
            KindOf(words[k]) == TokenKind::Number ? TextToFloatChecked(words[k], false, 0.0, 0.0) : NoValue;
        if (!WithinMagnitude(v, MaxDatum))
            v = NoValue;
        target[k] = label.weights ? std::fabs(v) : v;
    }
    return std::count_if(words.begin(), words.end(), [](const std::string &w) { return !w.empty(); }) >
           std::ptrdiff_t(channels);
}

// The fields a header line takes by their place among its numbers (the words are skipped).
struct LineFields {
    std::vector<const char *> names; // in their order on the line
    std::size_t required = 1;        // how many of them the line must give
    // Every number of the line is a field: a list (the channels), or a field taken from the end
    // (a circular loop's offset, the last number of its line).
    bool everyNumber = false;
    const char *name(std::size_t place) const { return names[std::min(place, names.size() - 1)]; }
};

// A token of a number line that cannot be skipped as words are, and the field in whose place it
// stands.
struct UnreadField {
    std::string token;
    const char *field = nullptr;
};

// Skipping a token that stands for a number moves the next number into its place: where that
// place is a field's, the line cannot be read. A broken number in a field's place is refused even
// when no number follows it (the field would silently take its default); a word that begins with a
// digit only where a number would move or a field the line must give would be missing. After the
// last field a line takes by place, both are skipped as words are.
std::optional<UnreadField> UnreadableField(const std::string &line, const LineFields &fields)
{
    struct Standing {
        std::string token;
        TokenKind kind;
    };
    std::vector<Standing> standing; // the tokens that stand for a number, in order
    for (const std::string &token : TextToStrArray(line, 0))
        if (const TokenKind kind = KindOf(token); kind != TokenKind::Word)
            standing.push_back({token, kind});
    for (std::size_t place = 0; place < standing.size(); ++place) {
        const Standing &s = standing[place];
        if (s.kind == TokenKind::Number)
            continue;
        const UnreadField unread{s.token, fields.name(place)};
        if (fields.everyNumber)
            return unread;
        if (place >= fields.names.size())
            continue;
        const bool numberFollows = std::any_of(standing.begin() + std::ptrdiff_t(place) + 1, standing.end(),
                                               [](const Standing &t) { return t.kind == TokenKind::Number; });
        if (s.kind == TokenKind::BrokenNumber || place < fields.required || numberFollows)
            return unread;
    }
    return std::nullopt;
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
           std::size_t &skippedLines, std::size_t &droppedBlocks, std::size_t &longLines,
           std::size_t &firstLongLine, arofdoubleM &emptyChannels)
{
    auto refuse = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    size_t next = 0;
    const auto unread = [](std::size_t lineNumber, const UnreadField &u) {
        return "Line " + std::to_string(lineNumber) + ": \"" + u.token + "\" is no finite number; the " +
               u.field + " cannot be read.";
    };
    auto header = [&](const LineFields &fields, arofdoubleM &numbers) {
        const char *what = fields.names.front();
        if (next >= lines.size()) {
            why = std::string("The file ends before its ") + what + ".";
            return false;
        }
        if (const auto u = UnreadableField(lines[next], fields)) {
            why = unread(next + 1, *u);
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
    if (!header({{"survey type"}}, numbers))
        return false;
    if (numbers[0] < -0.5 || numbers[0] >= SurveyTypeCount - 0.5)
        return refuse("Line 1: the survey type must be a number from 0 to 7.");
    const SurveyType type = *SurveyTypeFromNumber(RoundToInt(numbers[0]));
    const SurveyTypeRow &row = Describe(type);
    fixedLoop = IsFixedLoop(type);

    // A rectangular loop's line 2 takes its three fields by place; a circle's offset is the last
    // number of the line, which any number skipped before it would move.
    const LineFields sizeFields = row.SideY        ? LineFields{{"array size", "side Y", "line offset"}, 3}
                                  : row.LoopOffset ? LineFields{{"array size", "line offset"}, 1, true}
                                                   : LineFields{{"array size"}};
    if (!header(sizeFields, numbers))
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
        if (!header({{"sensor height"}}, numbers))
            return false;
        line.SensorHeight = numbers[0];
        if (!UsableSensorHeight(line.SensorHeight))
            return refuse("Line " + std::to_string(next) + ": the sensor height " +
                          Number(line.SensorHeight) + " m must be from 0 to " + Number(MaxElevation) + " m.");
    }

    line.TimeDomain = row.TimeDomain;
    if (!header({{line.TimeDomain ? "time gates" : "frequencies"}, 1, true}, numbers))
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
        if (!header({{"pulse length", "ramp"}}, numbers))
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
    skippedLines = droppedBlocks = longLines = firstLongLine = 0;
    for (; next < lines.size(); ++next) {
        const std::string lower = Lower(lines[next]);
        if (Contains(lower, "pos")) {
            if (!line.Soundings.empty() && !blockHasData) {
                line.Soundings.pop_back();
                ++droppedBlocks;
            }
            // The position and elevation are taken by their place too.
            if (const auto u = UnreadableField(lines[next], {{"position", "elevation"}}))
                return refuse(unread(next + 1, *u));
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
        if (FillFromLine(line.Soundings.back(), lines[next], label, channels) && longLines++ == 0)
            firstLongLine = next + 1;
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
        if (ChannelCarriesDatum(line, k)) {
            anyChannel = true;
        } else {
            const arofdoubleM &list = line.TimeDomain ? line.TimeGates : line.AngularFrequencies;
            emptyChannels.insert(emptyChannels.begin(), list[k]);
            RemoveChannel(line, k);
        }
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
    std::size_t skippedLines = 0, droppedBlocks = 0, longLines = 0, firstLongLine = 0;
    arofdoubleM emptyChannels;
    try {
        ok = Parse(lines, staged, reason, fixedLoop, skippedLines, droppedBlocks, longLines, firstLongLine,
                   emptyChannels);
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
        effects->FirstLongDataLine = firstLongLine;
        effects->Values = effects->MissingValues = 0;
        for (const rxtx &s : line.Soundings)
            for (int c = 0; c < (line.TimeDomain ? 1 : 2); ++c) {
                effects->Values += s.Observed[c].size();
                effects->MissingValues +=
                    std::size_t(std::count(s.Observed[c].begin(), s.Observed[c].end(), NoValue));
            }
        effects->LastLineUnended = lastLineUnended;
        effects->EmptyChannels = std::move(emptyChannels);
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
        text += (effects.LongDataLines == 1
                     ? " Line " + std::to_string(effects.FirstLongDataLine) + " holds"
                     : " " + std::to_string(effects.LongDataLines) + " data lines (the first line " +
                           std::to_string(effects.FirstLongDataLine) + ") hold") +
                " more values than the file lists channels: the values past the last channel were not read.";
    return text;
}

std::vector<std::string> MissingValueNotes(const LineState &line, const DataReadEffects &effects)
{
    std::vector<std::string> notes;
    if (effects.MissingValues > 0)
        notes.push_back(std::to_string(effects.MissingValues) + " of " + std::to_string(effects.Values) +
                        " observed values are missing (a \"*\", or a data line shorter than the channel "
                        "list or none): the run leaves them out.");
    const std::size_t n = effects.EmptyChannels.size();
    if (n == 0)
        return notes;
    // "a", "a and b", "a, b and c".
    const auto list = [&](const std::vector<double> &channels) {
        std::string text;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            if (k > 0)
                text += k + 1 == channels.size() ? " and " : ", ";
            text += ChannelValueText(line.TimeDomain, channels[k]);
        }
        return text;
    };
    const bool one = n == 1;
    std::string text = line.TimeDomain ? (one ? "The gate at " : "The gates at ")
                                       : (one ? "The frequency " : "The frequencies ");
    text += list(effects.EmptyChannels) + (one ? " holds" : " hold") +
            " no value in any sounding (a \"*\" or no value in every data line): the line leaves " +
            (one ? "it" : "them") + " out of the chart, the pseudo-section and the runs.";
    std::vector<double> uncomputed;
    for (double t : effects.EmptyChannels)
        if (!GateTimeComputed(line, t))
            uncomputed.push_back(t);
    if (uncomputed.size() == n)
        text += std::string(" The engines cannot compute ") + (one ? "it" : "them") + ": " +
                UncomputedGateReason() + ".";
    else if (!uncomputed.empty())
        text += std::string(" The engines cannot compute ") +
                (uncomputed.size() == 1 ? "the gate at " : "the gates at ") + list(uncomputed) + ": " +
                UncomputedGateReason() + ".";
    notes.push_back(std::move(text));
    return notes;
}

} // namespace qelt
