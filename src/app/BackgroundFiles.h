#pragma once
// Background pictures of the model section without windows: the section file (".sec") reader,
// the SEG-Y reader that turns traces into a grey picture, the stretching of a picture under the
// topography and the relief (emboss) filter.
#include "numerics/NumTypes.h"
#include "platform/SectionFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <string>

namespace qelt
{

// SEG-Y traces read from a file's bytes, before reduction.
struct SegyTraces {
    std::int32_t FormatCode = 0;
    bool BigEndian = false;
    std::int32_t SamplesPerTrace = 0;        // of the first trace; every trace is held this long
    std::vector<std::vector<double>> Traces; // [trace][sample]
};

inline constexpr int SegyMaxHeldTraces = 32000;

// Reads the traces of a SEG-Y file (format codes 1, 2, 3 and 5, either byte order). False (why
// set) for a file too short for its headers, an unsupported format code, a trace cut off by the
// end of the file, or fewer than two traces or two samples.
bool ParseSegyTraces(const QByteArray &bytes, SegyTraces &out, std::string *why = nullptr);
// IBM System/360 single precision to a double (exact).
double IbmToDouble(std::uint32_t word);
// Box-averages [trace][sample] onto at most 200 traces and 400 samples.
std::vector<std::vector<double>> ReduceSegyGrid(const std::vector<std::vector<double>> &grid);
// The grey picture of a grid of at least 2 x 2 values (traces left to right, samples top down).
QImage SegyGridToImage(const std::vector<std::vector<double>> &grid);
// The whole reading: file → traces → reduced grid → grey picture. A null image (why set) when
// the file cannot be read or is refused.
QImage ReadSegyBackground(const QString &fileName, std::string *why = nullptr);

// The picture hung from the surface line: each column shifted down by the surface depth at its
// x. bottom is already lowered by the relief range. A copy of the picture when the rectangle
// has no depth extent, or when the relief would stretch the picture beyond MaxTopographyStretch
// times its height or MaxTopographyPictureHeight rows.
inline constexpr int MaxTopographyStretch = 16;
inline constexpr int MaxTopographyPictureHeight = 16384;
QImage InsertTopographyIntoPicture(const QImage &picture, double left, double right, double top,
                                   double bottom, const arofdoubleM &xNodes,
                                   const arofdoubleM &surfaceDepths);

// Emboss from the upper left to the lower right with 3 x 3 smoothing; white stays white.
// 24-bit pictures stay 24-bit, 32-bit ones become RGB32; other formats and pictures smaller than
// 5 x 5 are left as they are.
void ApplyReliefFilter(QImage &picture);

// The relief range of a section: |max - min| of its surface depths (0 when empty).
double ReliefRange(const arofdoubleM &surfaceDepths);

} // namespace qelt
