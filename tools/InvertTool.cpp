#include "InvertTool.h"
#include "ToolArguments.h"

#include "core/FiniteData.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ProjectFile.h"
#include "linefiles/SectionRefresh.h"
#include "linefiles/TextFile.h"

#include <QFileInfo>

#include <cstdio>
#include <ostream>
#include <set>
#include <stdexcept>

using namespace qelt;

namespace
{

[[noreturn]] void bad(const std::string &why)
{
    throw std::invalid_argument(why);
}

int positiveInteger(const std::string &name, const std::string &v, int max)
{
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        bad(name + " must be a positive integer");
    const int n = std::stoi(v);
    if (n < 1 || n > max)
        bad(name + " must be from 1 to " + std::to_string(max));
    return n;
}

std::string misfitText(double m)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", m == NoValue ? 0.0 : m);
    return buf;
}

// What ends a line whose misfit is not on the logarithm: the scale it is on and, on the lin-log
// scale, the same fit of log data (a Born run's layered columns too, when given). Empty on the
// logarithm, the scale of "misfit M" unless named.
std::string scaleText(const MisfitScale &scale, double logMisfit, double layeredLogMisfit = NoValue)
{
    if (scale == MisfitScale::Log)
        return {};
    std::string text = "; misfits of " + MisfitScaleName(scale);
    if (logMisfit != NoValue)
        text += "; of log data " + misfitText(logMisfit);
    if (layeredLogMisfit != NoValue)
        text += "; layered columns of log data " + misfitText(layeredLogMisfit);
    return text;
}

// Reports nowhere; the tool is never stopped from outside.
class QuietProgress final : public Progress
{
  public:
    void SetGauge(int) override {}
    void SetStatusText(const std::string &) override {}
    void Breathe() override {}
    bool StopRequested() const override { return false; }
};

bool writeText(const std::string &fileName, const std::string &text, std::string &why)
{
    return TextFile::Write(QString::fromStdString(fileName), text, &why);
}

const std::set<std::string> ValuedOptions = {"--engine", "--iterations", "--start",  "--threads",
                                             "--out",    "--project",    "--columns"};

// The input file the arguments name (the first word that is neither an option nor an option's
// value), also when they are refused, so that every message can name its line.
std::string InputNamed(const std::vector<std::string> &args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0)
            return args[i];
        if (ValuedOptions.count(args[i]))
            ++i;
    }
    return {};
}

// What was missing from a data file as read, and whether it may have been cut on its way.
std::vector<std::string> DataFileNotes(const LineState &line, const DataReadEffects &effects)
{
    std::vector<std::string> notes;
    if (std::string passed = DataReadNotice(line, effects); !passed.empty())
        notes.push_back(std::move(passed));
    for (std::string &missing : MissingValueNotes(line, effects))
        notes.push_back(std::move(missing));
    if (effects.LastLineUnended)
        notes.push_back("The last line has no line end: the file may have been cut short, inside its last "
                        "number too.");
    return notes;
}

} // namespace

InvertOptions ParseInvertArguments(const std::vector<std::string> &args)
{
    InvertOptions o;
    std::set<std::string> seen;
    bool engine = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.rfind("--", 0) != 0) {
            if (!o.Input.empty())
                bad("more than one input file: \"" + a + "\"");
            if (a.empty())
                bad("the input file name is empty");
            o.Input = a;
            continue;
        }
        const std::string &v = TakeOptionValue(args, i, ValuedOptions, seen);
        if (a == "--engine") {
            if (v == "born")
                o.Pseudo2D = false;
            else if (v == "pseudo2d")
                o.Pseudo2D = true;
            else
                bad("--engine must be born or pseudo2d");
            engine = true;
        } else if (a == "--iterations") {
            o.Iterations = positiveInteger(a, v, 1000);
        } else if (a == "--start") {
            if (v == "app")
                o.Start = StartModelSource::ApparentResistivity;
            else if (v == "1d")
                o.Start = StartModelSource::Inversion1D;
            else if (v == "current")
                o.Start = StartModelSource::CurrentModel;
            else
                bad("--start must be app, 1d or current");
        } else if (a == "--threads") {
            o.Threads = positiveInteger(a, v, born::BornWorkerPool::MaxThreads);
        } else {
            if (v.empty())
                bad(a + " needs a file name");
            (a == "--out" ? o.OutModel : a == "--project" ? o.OutProject : o.OutColumns) = v;
        }
    }
    if (o.Input.empty())
        bad("no input file");
    if (!engine)
        bad("--engine is required");
    return o;
}

const char *const InvertUsage =
    "Usage: qelt-invert INPUT --engine born|pseudo2d [--iterations N] [--start app|1d|current]\n"
    "                   [--threads T] [--out MODEL.mod2d] [--project OUT.t2d] [--columns FILE]\n"
    "\n"
    "Inverts one line: INPUT is a text data file (inverted on the automatic mesh) or a project\n"
    "(its mesh, model and settings).\n"
    "  --engine          born (2D Born) or pseudo2d (pseudo-2D)\n"
    "  --iterations N    number of iterations\n"
    "  --start ...       Born only: its start model, the apparent resistivity, 1D inversions or\n"
    "                    the current model (a pseudo-2D run starts from the input's model)\n"
    "  --threads T       worker threads (the result is the same for every T)\n"
    "  --out FILE        the model found, as a .mod2d file\n"
    "  --project FILE    the project with the model found\n"
    "  --columns FILE    the model found as columns of text\n"
    "  --help            this text\n"
    "Prints \"iter K misfit M seconds S\" per iteration, then \"done misfit M\" (with \": stopped at\n"
    "its iteration limit while ...\" when the fit was still improving: run more iterations) or\n"
    "\"stopped misfit M: REASON\". A Born run's M is its Born-forward misfit, and the line ends\n"
    "\"; layered columns L\": the fit of the kept section's layered columns under the soundings.\n"
    "M and L are RMS misfits of log data unless the line ends naming another scale: \"; misfits\n"
    "of lin-log data (barrier C)\" (time-domain data under a LinLog barrier, followed by the\n"
    "same fits of log data) or \"; misfits of signed-log data\".\n"
    "Exit status: 0 success, 2 bad arguments or unreadable input, 1 engine or output failure.\n"
    "Messages and notes (\"qelt-invert: INPUT: note: ...\": values missing from INPUT, settings\n"
    "replaced by their defaults, observed values the run left out as it cannot fit them, values\n"
    "fitted with an error widened by the engine's bound, named by gate time with the soundings\n"
    "at each and why, the fitted values the engine cannot give to 1 % on the section found, a\n"
    "mesh that ends above what the latest gates see) go to standard error, each naming INPUT\n"
    "and ending with a full stop.\n";

int RunInvert(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << InvertUsage;
        out.flush();
        return out ? 0 : 1;
    }
    InvertOptions o;
    try {
        o = ParseInvertArguments(args);
    } catch (const std::invalid_argument &e) {
        // Every message names the input, so that the messages of many runs can be told apart.
        const std::string input = InputNamed(args);
        err << "qelt-invert: " << (input.empty() ? "" : input + ": ") << e.what() << '\n';
        return 2;
    }
    // What the readers say of the input that does not stop the run, naming it as every message does.
    auto note = [&err, &o](const std::string &text) {
        err << "qelt-invert: " << o.Input << ": note: " << NoteSentence(text) << '\n';
    };

    // A project keeps its mesh, model and settings; a data file gets the program's defaults and
    // the automatic mesh with the mesh constructor's proposed values.
    ProjectData project;
    ModelSection section;
    const QString input = QString::fromStdString(o.Input);
    if (!QFileInfo(input).isFile() || !QFileInfo(input).isReadable()) {
        err << "qelt-invert: cannot read " << o.Input << '\n';
        return 2;
    }
    std::string why;
    std::vector<std::string> notes;
    const int loaded = LoadProjectFile(input, project, &why, &notes);
    if (loaded == 0) {
        // Values the reader replaced by their defaults.
        for (const std::string &n : notes)
            note(n);
        project.Line.RelinkActiveChannels();
        RefreshModelSection(project.Line, project.Mesh.StartResistivity, section, false, nullptr);
    } else if (loaded == -2) {
        // A damaged project: the project reader's reason, not the data reader's.
        err << "qelt-invert: the project " << o.Input << " cannot be used: " << why << '\n';
        return 2;
    } else {
        project = ProjectData();
        DataReadEffects effects;
        why.clear();
        if (!ReadDataFile(o.Input, project.Line, &why, &effects)) {
            err << "qelt-invert: " << o.Input << " is neither a project nor a data file: " << why << '\n';
            return 2;
        }
        for (const std::string &n : DataFileNotes(project.Line, effects))
            note(n);
        project.Inversion.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        if (effects.FixedLoop) {
            project.Inversion.StartModelSource = StartModelSource::Inversion1D;
            project.Mesh.ExtraCells = 2;
        }
        project.Line.DataFileName = o.Input;
        SetMeshDefaultsFromStations(project.Line, project.Mesh);
        why.clear();
        if (!ApplyAutomaticMesh(project.Line, project.Mesh, section, &why)) {
            // The tool takes the step the mesh constructor proposes for a data file.
            err << "qelt-invert: no mesh for " << o.Input << ": " << why
                << " A data file gets the proposed step here: invert a project made with a coarser one.\n";
            return 1;
        }
    }
    LineState &line = project.Line;
    InversionSettings &settings = project.Inversion;
    if (o.Iterations > 0)
        settings.IterationsNumber = o.Iterations;
    if (o.Start)
        settings.StartModelSource = *o.Start;
    settings.PseudoInversionEngine = o.Pseudo2D;

    QuietProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = project.Mesh.ExtraCells;
    hooks.Threads = o.Threads;
    hooks.Boundaries = project.Kept.UserBoundaries;
    // The Born run reads the boundaries by the window's rule.
    hooks.BornBoundaryConstraints = BornBoundaryConstraintsOf(
        section, BornRunBoundaries(project.BoundaryMode, project.Kept.UserBoundaries));
    hooks.IterationDone = [&out](const IterationFit &fit) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "iter %d misfit %s seconds %.3f", fit.Iteration,
                      misfitText(fit.Misfit).c_str(), fit.Seconds);
        out << buf << scaleText(fit.Scale, fit.LogMisfit) << '\n' << std::flush;
    };
    born::BornWorkerPool pool;
    InversionRunResult result;
    if (o.Pseudo2D) {
        Pseudo2DInversion engine;
        result = RunPseudo2DOnSection(line, section, settings, engine, hooks);
    } else {
        pool.StartBornWorkers(o.Threads);
        hooks.Pool = &pool;
        result = RunBornOnSection(line, section, settings, hooks);
        project.Kept.CellWidth = result.CellWidth;
    }
    if (result.Refused || result.Failed) {
        err << "qelt-invert: " << o.Input << ": " << result.Message << '\n';
        return 1;
    }
    // A Born run's misfit is its Born forward's; the fit of the kept section by its layered
    // columns ends the line, as the window's status bar gives both.
    const std::string layered =
        (result.LayeredMisfit == NoValue ? std::string()
                                         : "; layered columns " + misfitText(result.LayeredMisfit)) +
        scaleText(result.Scale, result.LogMisfit, result.LayeredLogMisfit);
    // The values the run could not fit (a zero on a logarithmic scale, an amplitude not above 0).
    if (result.LeftOut > 0)
        note(LeftOutText(result.LeftOut));
    // A mesh that ends above what the latest gates see.
    if (!result.MeshNote.empty())
        note(result.MeshNote);
    // Gates the engines cannot compute.
    if (!result.UncomputedNote.empty())
        note(result.UncomputedNote);
    // Values fitted with an error widened by the engine's bound.
    if (!result.WidenedNote.empty())
        note(result.WidenedNote);
    // Values that bound left out.
    if (!result.EngineLeftOutNote.empty())
        note(result.EngineLeftOutNote);
    if (!result.SectionNote.empty())
        note(result.SectionNote);
    if (result.StopReason.empty() && result.LimitNote.empty())
        out << "done misfit " << misfitText(result.Misfit) << layered << '\n';
    else if (result.StopReason.empty())
        out << "done misfit " << misfitText(result.Misfit) << ": " << result.LimitNote << layered << '\n';
    else
        out << "stopped misfit " << misfitText(result.Misfit) << ": " << result.StopReason << layered << '\n';

    int status = 0;
    if (!o.OutModel.empty()) {
        why.clear();
        if (!WriteMod2dFile(QString::fromStdString(o.OutModel), section, 0.0, &why)) {
            err << "qelt-invert: " << o.Input << ": " << o.OutModel << " was not written: " << why << '\n';
            status = 1;
        }
    }
    if (!o.OutColumns.empty()) {
        std::string text;
        for (const rxtx &s : line.Soundings) {
            char pos[32];
            std::snprintf(pos, sizeof pos, "%.10g", s.Position);
            text += std::string(pos) + " " + LayeredColumnText(section, s.Position) + "\n";
        }
        why.clear();
        if (!writeText(o.OutColumns, text, why)) {
            err << "qelt-invert: " << o.Input << ": " << o.OutColumns << " was not written: " << why << '\n';
            status = 1;
        }
    }
    if (!o.OutProject.empty()) {
        // The project holds the model as the section shows it.
        line.ModelValues = section.Values[0];
        why.clear();
        if (!SaveProjectFile(QString::fromStdString(o.OutProject), project, &why)) {
            err << "qelt-invert: " << o.Input << ": " << o.OutProject << " was not written: " << why << '\n';
            status = 1;
        }
    }
    return status;
}
