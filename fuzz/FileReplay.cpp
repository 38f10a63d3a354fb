/*
 * Replays one fuzz input through a reader of the line's files and the checks after it, using
 * QtCore alone. Each step takes the input's bytes and a scratch folder and returns a ReplayResult:
 * whether the reader accepted the input, a fault when a promised property failed, and sometimes
 * the refusal reason. Readers that open files by path get the bytes through WriteScratch, which
 * rewrites a fixed name in the folder on each call. Steps are looked up by name in a table built
 * once, and RunReplayStep turns a std::exception into a fault.
 */
#include "FileReplay.h"

#include "linefiles/AutoMesh.h"
#include "linefiles/Boreholes.h"
#include "linefiles/BoundaryRecords.h"
#include "linefiles/DataFile.h"

#include <QFile>

#include <exception>

namespace qelt::fuzz
{

namespace
{

// The data reader alone and the automatic mesh over its stations, without a view: fast enough
// for a million inputs.
ReplayResult dataParse(const QByteArray &bytes, const QString &)
{
    LineState line;
    std::string why;
    // A refusal, not a fault; the reader's message becomes the reason.
    if (!ReadDataText(bytes.toStdString(), line, &why))
        return {false, {}, why};
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(line, mesh);
    arofdoubleM x, surface;
    // A mesh that cannot be built is no fault: the input stays accepted with nothing checked.
    if (BuildAutoMesh(line, mesh.ExtraCells, x, surface, mesh.StepFactor(), &why)) {
        if (x.size() < 2 || x.size() > size_t(MaxMeshColumns) + 3)
            return {true, "the automatic mesh has " + std::to_string(x.size()) + " nodes"};
        for (size_t i = 1; i < x.size(); ++i)
            if (!(x[i] > x[i - 1]))
                return {true, "the automatic mesh's nodes do not ascend"};
    }
    return {true, {}};
}

ReplayResult boundary(const QByteArray &bytes, const QString &folder)
{
    std::vector<BoundaryRecord> records;
    return {ReadBoundaryFile(WriteScratch(folder, QStringLiteral("in.bnd"), bytes), records), {}};
}

ReplayResult boreholes(geology::arcar &list)
{
    ReplayResult r{true, {}};
    // A list the fault check objects to is a plain refusal; curves are prepared only for lists
    // that pass.
    if (!geology::BoreholeListFault(list).empty())
        return {};
    geology::PrepareLogCurves(list);
    return r;
}

ReplayResult borehole(const QByteArray &bytes, const QString &folder)
{
    geology::arcar list;
    try {
        // Only BoreholeFileError means refusal; any other exception reaches RunReplayStep and
        // becomes a fault.
        geology::ReadCarotageFile(WriteScratch(folder, QStringLiteral("in.crt"), bytes), list);
    } catch (const geology::BoreholeFileError &) {
        return {};
    }
    return boreholes(list);
}

ReplayResult boreholeText(const QByteArray &bytes, const QString &folder)
{
    // A file the reader cannot open (a list entry naming a folder) is refused with a message,
    // as the program shows it.
    geology::arcar list;
    bool listRead = true;
    try {
        // The same bytes go through both text readers, each from its own scratch file.
        geology::ReadOldCarotageFile(WriteScratch(folder, QStringLiteral("in.txt"), bytes), list);
    } catch (const geology::BoreholeFileError &) {
        listRead = false;
    }
    geology::arcar fromMod1d;
    bool mod1dRead = true;
    try {
        geology::ReadMod1dBoreholes(WriteScratch(folder, QStringLiteral("in.mod1d"), bytes), fromMod1d,
                                    [](const QStringList &names) { return names.value(0); });
    } catch (const geology::BoreholeFileError &) {
        mod1dRead = false;
    }
    ReplayResult r = listRead ? boreholes(list) : ReplayResult{};
    const ReplayResult m = mod1dRead ? boreholes(fromMod1d) : ReplayResult{};
    // Accepted when either reader accepted; the list reader's fault wins when both have one.
    r.accepted = r.accepted || m.accepted;
    if (r.fault.empty())
        r.fault = m.fault;
    return r;
}

} // namespace

QString WriteScratch(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    // Truncate keeps a longer earlier input's tail out of a shorter one; when the open fails, the
    // path is returned unwritten.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QByteArray ReadScratch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const std::map<std::string, ReplayStep> &FileReplaySteps()
{
    static const std::map<std::string, ReplayStep> table = {
        {"boundary", boundary},
        {"dataparse", dataParse},
        {"borehole", borehole},
        {"boreholetext", boreholeText},
    };
    return table;
}

ReplayResult RunReplayStep(const ReplayStep &step, const QByteArray &bytes, const QString &scratchFolder)
{
    try {
        return step(bytes, scratchFolder);
    } catch (const std::exception &e) {
        return {false, std::string("an exception left the reader or a step after it: ") + e.what()};
    }
}

ReplayResult ReplayFileReader(const std::string &reader, const QByteArray &bytes,
                              const QString &scratchFolder)
{
    const auto it = FileReplaySteps().find(reader);
    if (it == FileReplaySteps().end())
        return {false, "no reader named " + reader};
    return RunReplayStep(it->second, bytes, scratchFolder);
}

} // namespace qelt::fuzz
