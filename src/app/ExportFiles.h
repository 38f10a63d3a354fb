#pragma once
// Files written from the model for other programs: the tab-separated grid of node values, the
// section file (picture name and corners), the grey conversion of pictures and the SEG-Y traces.
#include "numerics/NumTypes.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qelt
{

class ModelSection;

// ---- grid of node values (".dat") ----

// The node value: 10^(mean of log10 of the four cells around node (i, j)), the cell indices
// clamped into the mesh so that edge and corner nodes repeat their nearest cells.
double GridNodeValue(const ModelSection &section, std::int32_t i, std::int32_t j);
// The whole grid text; trace: the line's plan trace spanning the section's mesh from end to end
// (its columns are written from two points).
std::string GridText(const ModelSection &section, double depthAxisOffset, const arofcomplexM &trace);
// Writes GridText under fileName (as given) through a temporary file.
bool WriteGridFile(const QString &fileName, const ModelSection &section, double depthAxisOffset,
                   const arofcomplexM &trace, std::string *why = nullptr);

// ---- section file (".sec") ----

// Line 1 the picture path, line 2 the four corners x1 z1 x2 z2 in the 23-character form.
std::string SectionFileText(const QString &pictureName, double x1, double z1, double x2, double z2);
// Writes name.sec (SectionFileText, then the picture's mark on line 3) and the picture as
// name.bmp, as a pair (WriteSectionPair): a kill at any moment leaves the old pair or the new one,
// and a failure the old one whole. Every section file and its picture are written here; the
// picture file name is returned through bmpName.
bool WriteSectionPicturePair(const QString &fileName, const QImage &picture, double x1, double z1, double x2,
                             double z2, QString *bmpName = nullptr, std::string *why = nullptr);
// The pair of the model section: its extents and its cell picture.
bool WriteSectionFile(const QString &fileName, const ModelSection &section, const QImage &cellImage,
                      QString *bmpName = nullptr, std::string *why = nullptr);

// Every pixel becomes its grey round(0.3 R + 0.6 G + 0.1 B).
void ConvertToGrayscale(QImage &image);

// ---- SEG-Y traces of the model ----

// The sample and trace counts that fit the two-byte header fields.
inline constexpr int SegyMaxSamples = 32767;
inline constexpr int SegyMaxTraces = 32767;

struct SegyExport {
    double Step = 0.1;          // depth step between samples, metres
    bool Logarithms = false;    // samples as log10 of the model values
    double DepthAxisOffset = 0; // display offset of the section's depth axis
};

// Trace positions: the first X node, every column centre, the last X node.
arofdoubleM SegyTracePositions(const arofdoubleM &xNodes);
// The number of whole steps down to the draped mesh bottom at x.
std::int32_t SegySampleCount(const ModelSection &section, const SegyExport &opt, double x);
// The layer-0 value of the cell that holds sample s of the trace at x; 0 outside the mesh.
double SegyModelValueAt(const ModelSection &section, const SegyExport &opt, std::int32_t s, double x);
// The whole file: 3600 header bytes, then one 240-byte header and ns little-endian floats per
// trace. False (why set) when the step is unusable or the counts do not fit the header fields.
bool SegyBytes(const ModelSection &section, const SegyExport &opt, std::vector<char> &bytes,
               std::string *why = nullptr);
bool WriteSegy(const QString &fileName, const ModelSection &section, const SegyExport &opt,
               std::string *why = nullptr);

} // namespace qelt

namespace qelt
{

// The size of a scaled chart picture: the plot area gets span / (metres per cm) centimetres at
// dpi, the margins around it keep their screen size (view minus plot, in pixels).
QSize ScaledPictureSize(double horizontalSpan, double verticalSpan, double horizontalScale,
                        double verticalScale, double dpi, QSize view, QSize plot);

} // namespace qelt
