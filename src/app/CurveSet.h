#pragma once
// A curve set: one line series per channel on a chart, coloured from a four-colour palette,
// one constant colour or random colours, all sharing one series style. The observed and the
// calculated data of the main window are two such sets on the data chart.
#include "chart/Series.h"
#include "numerics/NumTypes.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qelt
{

class Chart;

// The program-wide random colour table (10001 entries in 0 .. 2147483646), drawn at start and
// again by every multigraph::SetDefaults.
inline constexpr int RandomColorCount = 10001;
const arofintM &MultigraphRandomColors();
void RefillMultigraphRandomColors();

// Names of the extra value lists of every curve.
inline const QString CurveListError = QStringLiteral("StdError");
inline const QString CurveListSounding = QStringLiteral("TMPINT");
inline const QString CurveListChannel = QStringLiteral("TMPINT1");

// The chart's series-options handler: the setup of the set that owns the clicked curve.
void MultigraphSeriesOptions(qelt::Series &series);

class multigraph
{
  public:
    enum Mode { Interpolate = 0, Constant = 1, Random = 2 };

    multigraph();
    // Forgets the curves without freeing them: they belong to the chart.
    ~multigraph();
    multigraph(const multigraph &) = delete;
    multigraph &operator=(const multigraph &) = delete;

    std::int32_t Count = 0;
    std::array<std::int32_t, 4> PaletteColors{255, 65280, 32768, 16711680};
    std::int32_t ConstantColor = ColorBlack;
    bool UniformLineColor = false;
    bool UniformPointerFill = true;
    bool UniformPointerBorder = false;
    bool Continuous = false;
    std::int32_t StepCount = 4;
    std::int32_t LineColor = ColorBlack;
    std::int32_t PointerBorderColor = ColorBlack;
    std::int32_t PointerFillColor = ColorWhite;
    std::int32_t ColorMode = Interpolate;
    Chart *chart = nullptr;
    // The series style text applied to every curve, and the one "Default" restores.
    QString StyleText;
    QString DefaultStyleText;
    std::string DefaultSettingsText;
    std::vector<LineSeries *> Series;
    arofintM Colors;
    // Visibility kept while one curve is held on its own (one entry per curve).
    std::vector<bool> SavedActive;

    // Opens the setup of this set; called by the chart's "series options" gesture (Shift +
    // right click on a curve).
    std::function<void(multigraph &)> OnSeriesOptions;
    // Told after "Graphics setup" changed the set's colours, switches or style.
    std::function<void(multigraph &)> OnStyleEdited;

    // Default colours and switches, a new random table, the template style.
    void SetDefaults();
    // Makes Count curves on the chart (frees the ones beyond Count), recolours and restyles them.
    // A style text that cannot be read leaves the curves' style as it was.
    void Rebuild();
    void ComputeColors();
    // Removes every point of every curve; the curves stay.
    void ClearAll();
    std::string SettingsToText() const;
    // Takes a settings line; a line with 11 numbers or fewer leaves the set as it is.
    void TextToSettings(std::string_view text);

    // Index of a curve of this set, or -1.
    int IndexOf(const qelt::Series *s) const;

  private:
    LineSeries *NewCurve();
};

} // namespace qelt
