#pragma once
// Headless inversion of one line: a text data file (with the automatic mesh of the mesh
// constructor's proposed values) or a project (its mesh, model and settings).
//
//   qelt-invert INPUT --engine born|pseudo2d [--iterations N] [--start app|1d|current]
//               [--threads T] [--out MODEL.mod2d] [--project OUT.t2d] [--columns FILE]
//
// Prints "iter K misfit M seconds S" per iteration, then "done misfit M" (followed by ": stopped
// at its iteration limit while ..." when the fit was still improving at the end) or
// "stopped misfit M: REASON"; a Born run's line ends "; layered columns L" (the fit of the kept
// section by its layered columns, beside the Born-forward misfit M). Exit status 0 on success,
// 2 for bad arguments or unreadable input (one line on err), 1 when the engine refuses or fails
// the run, or an output cannot be written. Every line on err names the input; notes there
// (values missing from a data file, or a file that may be cut; settings a project's reader
// replaced; a mesh that ends above what the latest gates see) do not stop the run.
#include "core/InversionSettings.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct InvertOptions {
    std::string Input;
    bool Pseudo2D = false;
    int Iterations = -1;                         // -1: the default or the project's
    std::optional<qelt::StartModelSource> Start; // nothing: the default or the project's
    int Threads = 0;                             // 0: as the program
    std::string OutModel, OutProject, OutColumns;
};

// Parses the arguments; throws std::invalid_argument with a one-line message.
InvertOptions ParseInvertArguments(const std::vector<std::string> &args);

// The usage text that --help prints (to out, exit status 0).
extern const char *const InvertUsage;

int RunInvert(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
