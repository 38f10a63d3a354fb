#pragma once
// The polygon model as the polygon chart owns it: the model box, the relief line, the nodes,
// bodies and polylines, and its text form (the property line of a part and the polygon model
// description of .plg files and the tail of .sec files).
#include "geology/Polygons.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

namespace geology
{

// A property line or description that cannot be read.
class PolyFileError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// One line of 40 tokens, each followed by a blank; blanks of the user text become byte 166.
std::string PropsToText(const PolyProps &props);
// Reads a property line over a copy of `defaults`. Throws PolyFileError for fewer than 15
// tokens or a shape, colour or label-mode token that is no integer.
PolyProps TextToProps(const std::string &text, const PolyProps &defaults);

class PolygonModel
{
  public:
    PolygonModel();

    double Left = 0.0, Right = 1000.0, Top = 0.0, Bottom = 100.0;
    bool HasRelief = false;
    arofcomplexM GivenRelief; // the relief as last given to InitModelBox
    arofcomplexM ReliefLine;  // (x, depth below its highest point)
    Tnodes Nodes;
    AllSpolygon Polygons;
    lines Lines;
    double Reserved1 = 0.0, Reserved2 = 0.0;
    PolyProps DefaultProps;

    // Relief points (x, elevation-like y) -> depths below the highest point.
    static arofcomplexM SetRelief(const arofcomplexM &points);
    // New model: box, relief line and the starting body; polylines are emptied.
    void InitModelBox(const arofcomplexM &relief, bool hasRelief, double left, double right, double top,
                      double bottom);
    // The top of the model at x: the relief line, or the box top without relief.
    double TopAt(double x) const;

    // Writes the description; the first `keepLines` lines of an existing target are kept
    // (-1: all of them), a missing one as an empty line. False (why set) when the file cannot be
    // written; the old file then stays as it was.
    bool SavePolyModel(const QString &fileName, int keepLines, QString *why = nullptr) const;
    // The description's bytes, as the file holds them.
    QByteArray PolyModelBytes() const;
    // Reads a description into the current box and relief. `askShift` gets the imported
    // left and right and returns the horizontal shift (0 when not given). False, with the model
    // unchanged, when there is no header (error left empty) or the description is malformed
    // (error: the line and what is wrong with it).
    bool LoadPolyModel(const QString &fileName, const std::function<double(double, double)> &askShift = {},
                       QString *error = nullptr);
    // Fits nodes and bodies of another model (read, or the previous one) into the current box
    // and relief.
    void MergePolygons(const Tnodes &readNodes, const AllSpolygon &readBodies);

    // The running program's file name as written in and read from the header.
    static QString ProgramFileName();
};

} // namespace geology
