// Default view settings of a model section and its one-line settings text ("-999 ...").
#include "modelsection/SectionRenderer.h"

#include "numerics/Numerics.h"

#include <cmath>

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
    const arofdoubleM n = TextToFloatArray(text, 0);
    if (TextToStrArray(text, 0).size() < 21 || n.empty())
        return false;
    // Read everything into a candidate first; a bad line changes nothing.
    GradPalette palette = Palette;
    std::int32_t iv[16];
    double linLog = 0;
    try {
        std::size_t j;
        if (n[0] == -999) {
            if (n.size() < 2)
                return false;
            const std::int32_t count = RoundToInt(n[1]);
            if (count < 0 || count == 1 || n.size() < 2 + 2 * std::size_t(count))
                return false;
            palette.Colors.clear();
            palette.Positions.clear();
            for (std::int32_t k = 0; k < count; ++k) {
                palette.Colors.push_back(RoundToInt(n[2 + std::size_t(k)]));
                const double pos = n[2 + std::size_t(count + k)];
                if (!(pos >= 0 && pos <= 100))
                    return false;
                palette.Positions.push_back(pos);
            }
            j = 2 + 2 * std::size_t(count);
        } else {
            // Older layout: four colours stored as ticks 1, 4, 2, 3.
            if (n.size() < 4)
                return false;
            palette.Colors = {RoundToInt(n[0]), RoundToInt(n[2]), RoundToInt(n[3]), RoundToInt(n[1])};
            j = 4;
        }
        if (n.size() < j + 17)
            return false;
        for (int k = 0; k < 16; ++k)
            iv[k] = RoundToInt(n[j + std::size_t(k)]);
        linLog = n[j + 16];
        if (iv[15] < 0 || iv[15] > 2 || !std::isfinite(linLog) || linLog < 0)
            return false;
        // Margins are pixels from 0 to 100, as the setup dialog allows; others would size the
        // cell picture from them (a margin of -1e7 asks for millions of pixels a side).
        for (int k = 0; k < 4; ++k)
            if (iv[k] < 0 || iv[k] > 100)
                return false;
        if (n.size() > j + 17)
            palette.Steps = RoundToInt(n[j + 17]);
        if (palette.Steps > MaxPaletteSteps)
            return false;
        if (n.size() > j + 18)
            palette.Stepped = RoundToInt(n[j + 18]) != 0;
        palette.ColorTable = palette.BuildColorTable(ColorCount);
    } catch (const RangeError &) {
        return false;
    }
    Palette = std::move(palette);
    MarginLeft = iv[0];
    MarginRight = iv[1];
    MarginTop = iv[2];
    MarginBottom = iv[3];
    MeshColor = iv[4];
    BorderColor = iv[5];
    SelectionColor = iv[6];
    FixedColor = iv[7];
    BorderContrast = iv[8];
    WandTolerance = iv[9];
    Alteration = iv[10];
    SelectionInverted = iv[11] != 0;
    BordersVisible = iv[12] != 0;
    MeshVisible = iv[13] != 0;
    ColorBarVisible = iv[14] != 0;
    ScaleMode = std::uint8_t(iv[15]);
    LinLogConstant = linLog;
    if (ScaleMode == 2 && LinLogConstant == 0)
        UpdateLinLogConstant();
    HistogramColors = false;
    return true;
}

} // namespace qelt
