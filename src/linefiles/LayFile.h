#pragma once
// Layered-model files (".lay"): boundaries with their x and depth points and the values of up to
// six parameters along each, read into the model section's layered model.
#include "core/ModelSection.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace qelt
{

struct LayModel {
    alayers Layers;
    std::array<std::string, 6> Names; // "rho", "eta", "mag", "grav", "vel" or "vp", "vs"; empty when absent
    double BottomDepth = 0.0;
    double DisplayOffset = 0.0;
};

// Reads the lines of a layered-model file; lengths are multiplied by the unit factor (1000 for a
// kilometre file in this metre program). False with a reason for a file that is not one or that
// breaks its counts (a z line shorter than its x line, a parameter line with another count of
// values than its boundary has points, fewer boundaries than announced).
bool ParseLayFile(const std::vector<std::string> &lines, LayModel &model, bool kilometreProgram,
                  std::string *why = nullptr);
bool ReadLayKeys(const QString &fileName, LayModel &model, std::string *why = nullptr);

} // namespace qelt
