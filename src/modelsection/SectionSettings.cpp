// Default view settings of a model section and its one-line settings text ("-999 ...").
#include "modelsection/SectionRenderer.h"

#include "numerics/Numerics.h"

#include <cmath>
#include <limits>

namespace qelt
{

void SectionRenderer::SetDefaults()
{
    EditMode = 1;
    XMin = 0;
    XMax = 10;
    ZMin = 0;
    ZMax = 10;
    MeshColor = 8421504;
    BorderColor = 0;
    HistogramColors = false;
    BordersVisible = false;
    MeshVisible = true;
    MarginLeft = 35;
    MarginTop = 1;
    MarginRight = 70;
    MarginBottom = 20;
    LabelFont = QFont("Small Fonts");
    LabelFont.setPointSize(7);
    HalfSpace = 1.0;
    ScaleMode = 1;
    CursorValue = 1.0;
    WandTolerance = 10;
    BorderContrast = 10;
    // The "Standard" colours; positions stay as they are.
    GradPalette standard;
    standard.SetPredefinedPalette(5);
    Palette.Colors = standard.Colors;
    RebuildColorTable();
}

std::string SectionRenderer::SettingsToText()
{
    Palette.NormalizePositions();
    const auto num = [](double v) { return FloatToTextAuto(0, 1, v); };
    std::string s = "-999  " + std::to_string(Palette.Colors.size());
    for (std::int32_t c : Palette.Colors)
        s += " " + std::to_string(c);
    for (double p : Palette.Positions)
        s += " " + num(p);
    for (std::int32_t v : {MarginLeft, MarginRight, MarginTop, MarginBottom, MeshColor, BorderColor,
                           SelectionColor, FixedColor, BorderContrast, WandTolerance, Alteration})
        s += " " + std::to_string(v);
    for (bool f : {SelectionInverted, BordersVisible, MeshVisible, ColorBarVisible})
        s += f ? " 1" : " 0";
    s += " " + std::to_string(int(ScaleMode));
    s += " " + num(LinLogConstant);
    s += " " + num(Palette.Steps);
    s += " " + num(Palette.Stepped ? 1 : 0);
    return s;
}

bool SectionRenderer::TextToSettings(std::string_view text)
{
    // By place: a field that does not read, or lies outside what the setup dialog allows, keeps
    // its value and the others keep their places. Only a text too short for its layout is refused.
    const FieldNumbers n(text);
    if (n.size() < 21)
        return false;
    GradPalette palette = Palette;
    // The palette block: "-999", the tick count, the colours, the positions. Any other first
    // number is the older layout of four colours stored as ticks 1, 4, 2, 3, when the text is
    // no longer than that layout. A damaged mark or count is the layout this program writes,
    // with the count that fills the text.
    const std::optional<double> mark = n.real(0);
    const bool older = mark && *mark != -999 && n.size() <= 4 + 19;
    std::size_t count = 4, j = 4;
    // The older layout is told by its four colours: they must read.
    if (older && !(n.integer(1) && n.integer(2) && n.integer(3)))
        return false;
    if (!older) {
        if (const auto stored = n.integer(1, 0, std::numeric_limits<std::int32_t>::max()))
            count = std::size_t(*stored);
        else if ((n.size() - 21) % 2 == 0)
            count = (n.size() - 21) / 2;
        else
            return false;
        j = 2 + 2 * count;
        if (count == 1 || n.size() < j + 17)
            return false;
    }
    if (palette.Colors.size() != count) {
        palette.Colors.resize(count, 0);
        palette.Positions.clear();
        palette.NormalizePositions();
    }
    static constexpr std::size_t olderTicks[4] = {0, 2, 3, 1};
    for (std::size_t k = 0; k < count; ++k) {
        if (const auto c = n.integer(older ? olderTicks[k] : 2 + k))
            palette.Colors[k] = *c;
        if (const auto pos = n.real(2 + count + k); !older && pos && *pos >= 0 && *pos <= 100)
            palette.Positions[k] = *pos;
    }
    if (const auto steps = n.integer(j + 17, MinPaletteSteps, MaxPaletteSteps))
        palette.Steps = *steps;
    if (const auto stepped = n.integer(j + 18))
        palette.Stepped = *stepped != 0;
    try {
        palette.ColorTable = palette.BuildColorTable(ColorCount);
    } catch (const RangeError &) {
        return false;
    }

    Palette = std::move(palette);
    const auto take = [&n, j](std::size_t i, std::int32_t &target) {
        if (const auto v = n.integer(j + i))
            target = *v;
    };
    const auto flag = [&n, j](std::size_t i, bool &target) {
        if (const auto v = n.integer(j + i))
            target = *v != 0;
    };
    // Margins are pixels from 0 to 100, as the setup dialog allows; others would size the cell
    // picture from them (a margin of -1e7 asks for millions of pixels a side).
    for (auto [i, margin] :
         {std::pair{0, &MarginLeft}, {1, &MarginRight}, {2, &MarginTop}, {3, &MarginBottom}})
        if (const auto v = n.integer(j + std::size_t(i), 0, 100))
            *margin = *v;
    take(4, MeshColor);
    take(5, BorderColor);
    take(6, SelectionColor);
    take(7, FixedColor);
    take(8, BorderContrast);
    take(9, WandTolerance);
    take(10, Alteration);
    flag(11, SelectionInverted);
    flag(12, BordersVisible);
    flag(13, MeshVisible);
    flag(14, ColorBarVisible);
    if (const auto scale = n.integer(j + 15, 0, 2))
        ScaleMode = std::uint8_t(*scale);
    if (const auto linLog = n.real(j + 16); linLog && *linLog >= 0)
        LinLogConstant = *linLog;
    if (ScaleMode == 2 && LinLogConstant == 0)
        UpdateLinLogConstant();
    HistogramColors = false;
    return true;
}

} // namespace qelt
