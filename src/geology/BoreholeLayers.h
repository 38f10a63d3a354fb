#pragma once
// The layer arithmetic of the borehole editor, without widgets: thicknesses and bottoms of a
// lithology column in the layer form (one entry per layer), cell entry through the depth
// axis' display scale, paste, insert and delete, the conversions between the point form of
// the main list and the layer form, pattern exchange, the pattern palette file and the names
// of the exported column bitmaps.
#include "linefiles/Boreholes.h"

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace geology
{

// Largest thickness or bottom that can be typed (in shown units).
inline constexpr double LayerEntryLimit = 10000.0;

void ComputeBottoms(carotagedata &b);
void ComputeThicknesses(carotagedata &b);
// A typed thickness of layer k (shown units, stored = shown / |scale|). Refuses text that is
// no number, a value above 10000 and a negative one.
bool EnterThickness(carotagedata &b, int layer, const QString &text, double scale);
// A typed bottom of layer k: a number up to 10000, then SetLayerBottom.
bool EnterBottom(carotagedata &b, int layer, const QString &text, double scale);
// Refuses a negative depth and one not strictly between the neighbouring bottoms.
bool SetLayerBottom(carotagedata &b, int layer, double depth);
// Pasted H cells, one per layer from the first: a number 0..10000 is taken, anything else
// (a negative number too) reads as 0. Returns the texts the cells show afterwards.
QStringList PasteThicknesses(carotagedata &b, const QStringList &cells, double scale);
// Inserts a copy of layer k under it with thickness 0; refused for value columns (kinds 1, 3).
bool InsertLayer(carotagedata &b, int layer);
// Deletes layer k; refused for value columns and for a borehole of one layer.
bool DeleteLayer(carotagedata &b, int layer);

// A new lithology column of one empty layer at the position.
carotagedata NewBorehole(double position, double defaultWidth);
// The main list's point form (two points per layer) to the editor's layer form and back.
void ToLayerForm(carotagedata &b);
void ToPointForm(carotagedata &b);
// Sorts by ascending position (the order of equal positions is kept).
void SortByPosition(arcar &list);

// "Exchange P&&C" (0), "Exchange P" (1), "Exchange C" (2) over every layer of every lithology.
void ExchangePatterns(arcar &list, int mode, int oldPattern, std::int32_t oldColor, int newPattern,
                      std::int32_t newColor);

using PatternPalette = std::array<std::pair<int, std::int32_t>, 11>;
PatternPalette DefaultPatternPalette();
// The palette file of a chosen name: its extension becomes ".txt".
QString PatternPaletteFileName(const QString &chosen);
// Writes eleven lines "pattern colour" to that file. Returns the name used, empty (why set) when
// it could not be written.
QString SavePatternPalette(const QString &fileName, const PatternPalette &palette, QString *why = nullptr);
// Reads eleven such lines; cells read before a short or bad line keep their new values.
// False with a reason for a file with fewer lines or a line with fewer than two integers.
bool LoadPatternPalette(const QString &fileName, PatternPalette &palette, QString *why = nullptr);

// The bitmap files of the column pictures in a folder: the file-name part of each name (the
// title, then the index, when it is empty), made safe, repeats suffixed, all inside the folder.
QStringList ColumnBitmapFiles(const arcar &list, const QString &folder);

} // namespace geology
