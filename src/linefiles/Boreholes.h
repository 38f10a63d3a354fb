#pragma once
// Boreholes on the model section: log curves, lithology columns and value columns, their
// working curves, the borehole file (.crt: 64-bit doubles, or the older text list with its
// data files) and boreholes built from a MOD1D model file.
#include "numerics/NumTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace geology
{

struct carotagedata {
    std::string Name;
    std::int32_t Kind = 0; // 0 log curve, 1 value column, 2 lithology, 3 value column in the model palette
    bool LogValues = false;
    double Position = 0.0;
    double ColumnLeft = 0.0;
    double ColumnRight = 0.0;
    double WidthPercent = 1.0;
    arofcomplexM Points;     // (depth below the surface, value)
    arofcomplexM WorkPoints; // values as drawn; rebuilt, never stored
    arofintM LayerColors;
    arofintM LayerPatterns;
    double ValueMin = 0.0;
    double ValueMax = 0.0;
    double Angle = 0.0; // deviation from the vertical in degrees
    std::string Title;
    std::int32_t Norming = 0; // 0 common limits, 1 common limits/med, 2 med
    std::int32_t DataIndex = 0;
    std::int32_t CurveColor = 0;
    double Median = 0.0;
    std::int32_t HintLayer = -1; // not stored
    arofstrM LayerTexts;
    arofdoubleM LayerThicknesses;
    arofdoubleM LayerBottoms;
    double Spare = 0.0;
};
using arcar = std::vector<carotagedata>;

class BoreholeFileError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Plan coordinates of a profile position, and projection of plan points onto the profile
// (true when the user accepted; distances along the line out). Both optional.
struct BoreholeGeo {
    std::function<bool(double position, double &x, double &y)> positionToMap;
    std::function<bool(const arofcomplexM &points, arofdoubleM &distances)> projectOntoProfile;
    bool kmProgram = false; // the program works in kilometres
    bool layerForm = false; // the borehole editor reads: keep the layer form
};

// Writes the list (layer arrays as held); boreholes without a title get their position as
// title, in the list too. Throws BoreholeFileError when the file cannot be written (the old
// file then stays).
void WriteCarotageFile(const QString &fileName, arcar &list, const BoreholeGeo &geo = {});
// Replaces the list by the file's boreholes (an older text list when the file does not begin
// with version 153), then prepares the working curves. Throws BoreholeFileError for a file
// that cannot be read or is shorter than its counts; the list then stays as it was.
void ReadCarotageFile(const QString &fileName, arcar &list, const BoreholeGeo &geo = {});
void ReadOldCarotageFile(const QString &fileName, arcar &list);
// Depths below the surface beyond this (in either unit) are no borehole's; the load refuses them.
inline constexpr double MaxBoreholeDepth = 1e5;
// Empty when every borehole has finite positions, depths within MaxBoreholeDepth and a column
// width from 0 to 100 %; else why the list cannot be drawn (naming the borehole).
std::string BoreholeListFault(const arcar &list);
// Working points, median, norming and limits of every borehole.
void PrepareLogCurves(arcar &list);
arcar CopyBoreholeList(const arcar &source);
// Index of the first element within 1e-5 of value; -1 for NoValue or when absent.
int IndexOfValue(const arofdoubleM &values, double value);
// Layered boreholes from a MOD1D model file. `choose` picks one of several parameter names
// ("Vs", "Vp", "rho", "eta", "grav", "mag"); false when the list was left unchanged.
bool ReadMod1dBoreholes(const QString &fileName, arcar &list,
                        const std::function<QString(const QStringList &)> &choose = {},
                        const BoreholeGeo &geo = {});

// ---- Log import ---------------------------------------------------------------------------
// Text log: rows of (depth, value) from lines with at least two numbers, within the bounds of
// the LAS import below; a file beyond them, one that cannot be read, or fewer than four rows
// leave the borehole unchanged (false, why set). Depths are multiplied by depthFactor.
bool ImportTextLog(const QString &fileName, carotagedata &borehole, double depthFactor = 1.0,
                   QString *why = nullptr);

// The table of the log import window: row 0 column types, row 1 units, rows from 2 the file
// lines, one token per cell (a row holds only the tokens of its line); column 0 holds the row
// numbers.
struct LogImportTable {
    std::vector<QStringList> rows;
    int startRow = -1;
    int endRow = -1;
    QString refusal; // why the file was not read into the table; empty when it was
    // What a LAS header says, read with the table: its NULL value (NoValue when none), and
    // whether it says "WRAP. YES" (then nothing after that line is read and the table is empty).
    double nullValue = NoValue;
    bool wrapped = false;
    int columns() const { return rows.empty() ? 0 : int(rows[0].size()); }
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
};
// Bounds of a log the import reads: a file beyond them is refused (refusal says why).
inline constexpr qint64 MaxLogFileBytes = qint64(64) << 20;
inline constexpr std::size_t MaxLogColumns = 256;
inline constexpr std::size_t MaxLogRows = 1000000;
inline constexpr std::size_t MaxLogCells = 4000000;
// Why a log file is not read, from its size alone (empty when it may be): asked before any part
// of it is read.
QString LogFileRefusal(const QString &fileName);
// The table of a log, the file read once (a pipe too).
LogImportTable LoadFileIntoGrid(const QString &fileName);
struct LogCurve {
    arofcomplexM points;
    bool log = false;
    int number = 0;
};
// The curves of the chosen columns (par1..par3 against Z) between the start and end rows.
std::vector<LogCurve> BuildCurves(const LogImportTable &table, double nullValue);
// Applies imported curves: the first to `list[current]` (kind 0), the others as new boreholes
// at its position. Returns the indexes of the boreholes that took a curve.
std::vector<int> ApplyLogCurves(const std::vector<LogCurve> &curves, const QString &fileName, arcar &list,
                                int current);

} // namespace geology
