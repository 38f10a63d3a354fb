#pragma once
// MOD2D model files: a 2D section as text (mesh, draping, named parameters with their cell
// values and colour ranges, plan coordinates, outline), their writer, their key parser, the
// reader into the model section, and the column resampling shared with the 1D model readers.
#include "core/ModelSection.h"
#include "numerics/NumTypes.h"

#include <QString>

#include <string>
#include <vector>

namespace qelt
{

// Everything the key parser takes from a file; lengths as they stand in the file.
struct Mod2dKeys {
    arofdoubleM XGrid, ZGrid, TopoGrid;
    double TopoC = 0.0;
    double TopoShift = 0.0;
    std::string Units = "m";
    std::int32_t ParamNumb = 1;
    arofstrM Names;         // per parameter
    arofboolM IsLog;        // per parameter
    arofcomplexM MinMax;    // per parameter (min, max)
    arararofdoubleM Values; // [parameter][column][value]
    arofcomplexM GeoCoord;
    arofcomplexM Cutting;
};

// The parser refuses files that ask for more parameters than this.
inline constexpr int MaxMod2dParameters = 1000;

// The text of a MOD2D file of the section's layer 0; depthAxisOffset is the display offset of
// the section's depth axis.
std::string Mod2dText(const ModelSection &section, double depthAxisOffset);

// fileName with its extension replaced by ext (".mod2d", ".mod1d", ...).
QString WithExtension(const QString &fileName, const QString &ext);

// Writes Mod2dText to fileName with the extension ".mod2d", through a temporary file.
bool WriteMod2dFile(const QString &fileName, const ModelSection &section, double depthAxisOffset,
                    std::string *why = nullptr);

// Lines of a text file, lower-cased; UTF-8 with a Latin-1 fallback. False when unreadable.
bool ReadLowerCaseLines(const QString &fileName, std::vector<std::string> &lines, std::string *why);

// Parses the keys of a file's lower-cased lines. False (why set) when "paramnumb" asks for
// no or too many parameters.
bool ParseMod2dKeys(const std::vector<std::string> &lines, Mod2dKeys &keys, std::string *why = nullptr);
bool ReadMod2dKeys(const QString &fileName, Mod2dKeys &keys, std::string *why = nullptr);

// Puts the plan polyline of a line into its model file: the first line containing "geocoord"
// becomes "geocoord" and the x y values (2 decimals, mode 1); a file without one gets it as its first
// line. The rest of the file is kept byte for byte.
bool WriteGeocoordLine(const QString &fileName, const arofcomplexM &polyline, std::string *why = nullptr);

// True when the running program works in kilometres (its executable's name holds "qeltkm").
bool ProgramWorksInKilometres();

// Factor that brings a file's lengths in unit into the program's unit.
double LengthUnitFactor(const std::string &unit, bool kilometreProgram);

enum class Mod2dReadResult {
    Loaded,
    NoResistivity, // no parameter named with "rho": nothing changed, no message
    Refused        // unreadable or broken file: nothing changed, why set
};

// Puts the file's resistivity into layer 0 of the section (same mesh: as read; otherwise
// resampled column by column and interpolated log-linearly along the profile). The mesh is
// never changed. The caller re-renders.
Mod2dReadResult ReadMod2dFile(const QString &fileName, ModelSection &section, bool kilometreProgram,
                              std::string *why = nullptr);
Mod2dReadResult ApplyMod2dKeys(Mod2dKeys keys, ModelSection &section, bool kilometreProgram,
                               std::string *why = nullptr);

// Resamples a column (values[k] from depth source[k] down to source[k + 1], the last value
// without limit) onto the intervals of destination: thickness-weighted means; source layers
// below the destination's bottom merge into its bottom interval. Destination intervals that
// no source layer reaches take the nearest resampled value. Empty when an input is empty or
// the counts do not fit.
arofdoubleM InterpolateModelToMesh(const arofdoubleM &values, const arofdoubleM &source,
                                   const arofdoubleM &destination);

// The index of the first element within 1e-5 of value, -1 when none (or value is NoValue).
int IndexOfValue(const arofdoubleM &values, double value);

} // namespace qelt
