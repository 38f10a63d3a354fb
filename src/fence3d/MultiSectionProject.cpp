#include "fence3d/MultiSectionProject.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qelt
{

std::string MultiSectionProjectText(const FenceLineList &lines, int activeParameter,
                                    const FenceViewAngles &angles)
{
    const std::string eol = "\r\n";
    // Layout: two empty lines, the active parameter, "zoom rotation elevation", the count, then a
    // file name line and a trace line for each added line. The reader uses the same line
    // positions.
    std::string text = eol + eol;
    text += std::to_string(activeParameter) + eol;
    text += std::to_string(angles.Zoom) + " " + std::to_string(angles.Rotation) + " " +
            std::to_string(angles.Elevation) + eol;
    const int added = lines.size() > 2 ? int(lines.size()) - 2 : 0;
    // The count is written as the number of added lines minus one, so none gives -1; with 4 lines,
    // 2 are added and "1" is written, and the reader adds the one back.
    text += std::to_string(added - 1) + eol;
    for (std::size_t k = 2; k < lines.size(); ++k) {
        text += lines[k].FileName.toStdString() + eol;
        // The trace is flattened to x y pairs on one line.
        text += FloatArrayToText(ComplexToDoubles(lines[k].PlanLine), "", 0, 1) + eol;
    }
    return text;
}

bool WriteMultiSectionProject(const QString &fileName, const FenceLineList &lines, int activeParameter,
                              const FenceViewAngles &angles, std::string *why)
{
    const std::string text = MultiSectionProjectText(lines, activeParameter, angles);
    return TextFile::Write(fileName, text, why);
}

namespace
{

bool refuse(std::string *why, const char *reason)
{
    if (why)
        *why = reason;
    return false;
}

bool nearlySame(complex a, complex b)
{
    // Two plan points count as the same when they are less than 0.1 apart.
    return ComplexAbs(ComplexSub(a, b)) < 0.1;
}

} // namespace

bool ReadMultiSectionProject(const QString &fileName, FenceLineList &lines, FenceViewAngles &angles,
                             const FenceModelLoader &loader, QStringList &messages, std::string *why)
{
    QStringList text;
    QString error;
    if (!TextFile::ReadLines(fileName, text, &error)) {
        if (why)
            *why = error.toStdString();
        return false;
    }
    // Five lines are needed to reach the count on line index 4. The active parameter on index 2 is
    // not read here.
    if (text.size() < 5)
        return refuse(why, "the project file is too short");

    const arofdoubleM view = TextToFloatArray(text[3].toStdString(), 0);
    if (view.size() < 3)
        return refuse(why, "the view line does not hold zoom, rotation and elevation");
    // The angles go into a local copy, so the caller's angles stay unchanged when the file is
    // refused.
    FenceViewAngles newAngles;
    try {
        newAngles.Zoom = RoundToInt(view[0]);
        newAngles.Rotation = RoundToInt(view[1]);
        newAngles.Elevation = RoundToInt(view[2]);
    } catch (const RangeError &) {
        return refuse(why, "the view angles are out of range");
    }
    const double count = TextToFloatChecked(text[4].trimmed().toStdString(), false, 0, 0);
    // The count must be a whole number of at least -1, the value the writer gives for no lines.
    if (count == NoValue || count != std::floor(count) || count < -1.0)
        return refuse(why, "the line count is not a number of lines");
    const double attempts = count + 1.0;
    // Each line needs two text lines after the five header lines: a count of "1" means 2 lines, so
    // at least 9 text lines. Any lines beyond that are ignored.
    if (attempts * 2.0 > double(text.size() - 5))
        return refuse(why, "the project file holds fewer lines than its count");

    // A plan trace is pairs of map coordinates, as the writer gives them: a word that is no
    // number, an odd count or a coordinate beyond any map refuses the file.
    for (int k = 0; k < int(attempts); ++k) {
        const std::string trace = text[6 + 2 * k].toStdString();
        // The message names the trace by its 1-based line number, one more than its index.
        const std::string where = "line " + std::to_string(7 + 2 * k) + ": the plan trace ";
        const arofdoubleM values = TextToFloatArray(trace, 0);
        arofstrM words = TextToStrArray(trace, 0);
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        // Empty words are dropped first; then the words must match the numbers one for one, and
        // their count must be even. For example "10 20 30" gives three values and is refused.
        if (words.size() != values.size() || values.size() % 2 != 0) {
            if (why)
                *why = where + "is not pairs of numbers";
            return false;
        }
        for (double v : values)
            if (!(std::fabs(v) <= MaxPlanCoordinate)) {
                if (why)
                    *why = where + "holds " + FloatToTextAuto(0, 1, v) + ", which is not a map coordinate";
                return false;
            }
    }

    const QString folder = QFileInfo(fileName).absolutePath();
    FenceLineList result(lines.begin(), lines.begin() + std::min<std::size_t>(lines.size(), 2));
    QStringList newMessages;
    // An added line lying along the current line is hidden.
    const bool haveCurrent = result.size() > 1 && !result[1].PlanLine.empty();
    const complex firstOfCurrent = haveCurrent ? result[1].PlanLine.front() : complex{};
    const complex lastOfCurrent = haveCurrent ? result[1].PlanLine.back() : complex{};
    for (int k = 0; k < int(attempts); ++k) {
        QString path = text[5 + 2 * k];
        const QString polyline = text[6 + 2 * k];
        // A path that is not found is retried as the same file name in the project file's folder,
        // so a project moved together with its models still loads.
        if (!QFileInfo(path).isFile())
            path = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        FenceLine line;
        std::string refusal;
        // A model that cannot be found, or that the loader refuses or cannot read because no
        // loader is set, only adds a message and is skipped; the file is still read.
        if (!QFileInfo(path).isFile()) {
            newMessages << QStringLiteral("File not found ") + QFileInfo(path).fileName();
        } else if (loader && loader(path, line, &refusal)) {
            line.FileName = path;
            line.PlanLine = DoublesToComplexArray(TextToFloatArray(polyline.toStdString(), 0));
            line.Visible = true;
            // The check compares first end with first end and last end with last end, so only a
            // line drawn in the same direction as the current line is hidden.
            if (haveCurrent && !line.PlanLine.empty() && nearlySame(line.PlanLine.front(), firstOfCurrent) &&
                nearlySame(line.PlanLine.back(), lastOfCurrent))
                line.Visible = false;
            result.push_back(std::move(line));
        } else {
            newMessages << QStringLiteral("%1 cannot be used: %2")
                               .arg(QFileInfo(path).fileName(),
                                    refusal.empty() ? QStringLiteral("it is not a resistivity model")
                                                    : QString::fromStdString(refusal));
        }
    }
    // Reached only after every check has passed. It returns true even when no model loaded, with
    // the reasons in messages.
    lines = std::move(result);
    angles = newAngles;
    messages << newMessages;
    return true;
}

bool ReadMultiSectionProject(const QString &fileName, FenceScene &scene, FenceViewAngles &angles,
                             const FenceModelLoader &loader, QStringList &messages, std::string *why)
{
    if (!ReadMultiSectionProject(fileName, scene.Lines, angles, loader, messages, why))
        return false;
    for (int i = 2; i < int(scene.Lines.size()); ++i) {
        PrepareLineData(scene, i);
        BuildLineGeometry(scene, i);
    }
    // The active parameter is reset to 0 before every line is rebuilt and the extents are
    // recomputed.
    scene.ActiveParameter = 0;
    RebuildAllLines(scene);
    ComputeExtents(scene);
    return true;
}

void AddEmptyLine(FenceLineList &lines)
{
    lines.emplace_back();
}

bool RemoveLine(FenceLineList &lines, int row)
{
    // Rows 0 and 1 are never removed, and a row outside the list gives false.
    if (lines.size() < 3 || row < 2 || row >= int(lines.size()))
        return false;
    lines.erase(lines.begin() + row);
    return true;
}

} // namespace qelt
