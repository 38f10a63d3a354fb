#pragma once
// The colour scale of the coloured section views: a few colour ticks at percent
// positions, turned into a long colour table (continuous or in equal bands).
// Colours are Windows colour integers (red in the low byte).
#include "numerics/NumTypes.h"

#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace qelt
{

// Index of the predefined palette that SetDefaultPalette applies ("Standard").
inline int DefaultPaletteIndex = 5;

inline constexpr int PredefinedPaletteCount = 8;
// Names of the predefined palettes, in list order.
extern const std::array<const char *, PredefinedPaletteCount> PredefinedPaletteNames;

// Resolves a system colour integer (high byte 0xFF) to plain RGB; RGB passes unchanged.
std::int32_t ResolveSystemColor(std::int32_t c);

// The step counts of a stepped palette: at least the two a stepped table needs, at most the
// palette editor's own maximum. A text's count outside them does not read.
inline constexpr std::int32_t MinPaletteSteps = 2;
inline constexpr std::int32_t MaxPaletteSteps = 50;

class GradPalette
{
  public:
    arofintM Colors;       // tick colours, lowest scale value first
    arofdoubleM Positions; // tick positions in percent, one per colour, not decreasing
    arofintM ColorTable;   // the table in use; filled by the owning view
    bool Stepped = false;
    std::int32_t Steps = 16;
    bool SteppedAllowed = true;

    void SetPredefinedPalette(int index);
    void SetDefaultPalette() { SetPredefinedPalette(DefaultPaletteIndex); }
    // Copies ticks; Stepped/Steps only when both palettes agree on SteppedAllowed.
    void CopyTo(GradPalette &target) const;

    // The one-line palette text beginning "999 ".
    std::string PaletteToText() const;
    // Reads the palette text or one of its older layouts. Returns false and leaves the
    // palette unchanged when the text is unusable; an empty text changes nothing (true).
    bool TextToPalette(std::string_view text);

    void NormalizePositions();
    // count + 1 colours. Throws RangeError for a stepped palette with fewer than 2 steps.
    arofintM BuildColorTable(std::int32_t count);
    static arofintM BuildColorRamp(std::int32_t count, const arofintM &colors, const arofdoubleM &positions);

    // Colour-scale file (.csf): content and file forms. Readers validate the whole
    // content first and return false, palette unchanged, when it is unusable; the file forms
    // then put the reason into why (a clause: "it cannot be read (...)").
    std::string CsfText() const;
    bool ReadCsfText(std::string_view content);
    bool SaveToCsf(const QString &path, QString *why = nullptr) const;
    bool LoadFromCsf(const QString &path, QString *why = nullptr);
    // Colour-list file (.clr), read only.
    bool ReadClrText(std::string_view content);
    bool LoadFromClr(const QString &path, QString *why = nullptr);
};

} // namespace qelt
