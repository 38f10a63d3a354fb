#pragma once
// The level table that the "Edit levels" window edits, without widgets: level values, band
// and isoline colours, drawn flags, level files ("LVL2" .lvl and .clr colour files), the
// automatic spacing of levels, the histogram behind the palette editor and the 99 colour
// names that colour cells of level files may use.
#include "modelsection/GradPalette.h"
#include "numerics/NumTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelt
{

// A named colour of level files.
struct scr {
    const char *Name;
    std::uint8_t R, G, B;
};

inline constexpr int NamedColorCount = 99;
// The colour names, in their fixed order.
const std::array<scr, NamedColorCount> &InitNamedColors();

// A colour cell of a level file: one of the colour names (any letter case), otherwise the
// first three integers of the text as red, green and blue (missing ones 0, each clamped to
// 0 .. 255).
std::int32_t ParseLevelColor(std::string_view text);
// The fields of a level-file line: split at blanks and tabs, a double-quoted text stays one
// field (without its quotes).
std::vector<std::string> SplitQuotedLine(std::string_view line);
// A colour as written in level files: "R255 G0 B0" with the quotes.
std::string LevelColorText(std::int32_t color);

class LevelTable
{
  public:
    arofdoubleM EditLevels;  // N level values in the section's units
    arofintM EditBandColors; // N + 1; band 0 below level 0
    arofintM EditLineColors; // N
    arofboolM EditVisible;   // N; the level's isoline is drawn
    std::int32_t EditLevelCount = 0;
    GradPalette EditLinePalette, EditBandPalette;
    bool LevelsChanged = false;
    double EditValueFactor = 1.0;
    // The histogram's input: the section's vertex values and its logarithmic flag.
    arofdoubleM HistogramValues;
    bool HistogramLogScale = false;

    // Reads a level file (.lvl) or a colour file (.clr) by the name's extension; any other
    // name reads nothing. False when nothing was read (the tables stay as they were). The
    // palette ticks are rebuilt from the colours in every case.
    bool LoadLevelFile(const QString &fileName);
    bool ReadLvlText(std::string_view content);
    bool ReadClrText(std::string_view content);
    // The tables in the LVL2 layout (CR LF line ends).
    std::string LvlText() const;
    // Writes LvlText under LevelFileName(fileName); false (why: the reason) when it cannot be
    // written.
    bool SaveLevelFile(const QString &fileName, QString *why = nullptr) const;
    // The name with the extension ".lvl".
    static QString LevelFileName(const QString &fileName);

    // Spaces the N levels from min to max (display units), linearly or logarithmically, and
    // rounds them to plain values. False, nothing changed, for an unusable range.
    bool AutoLevels(double displayMin, double displayMax, bool logarithmic);
    // Histogram counts of HistogramValues over the level axis: 5 bins per gap between levels,
    // one gap added below and above. Empty with fewer than two levels.
    arofintM LevelsToPaletteAxis() const;
    // The colours become the palettes' ticks, evenly spaced.
    void LevelColorsToPalette();
    // The palettes' colour tables become the isoline (N) or band (N + 1) colours.
    void LinePaletteToColors();
    void BandPaletteToColors();
};

} // namespace qelt
