#pragma once
// Lines made by qelt-synth for the Born tests: the data read as the program reads them, the
// automatic mesh with layer boundaries every 5 m to 60 m, then growing, and a Born engine
// prepared up to its responses (no iteration run).
#include "SynthTool.h"
#include "core/ModelSection.h"
#include "inversion/BornEngine.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The first iteration of a run from the "App.res" start up to its model step, on an engine whose
// soundings, strike nodes, filters and free-space responses are prepared: one half-space host of
// the start value, its cells as the model and the smoothing's reference, the working data (in
// Re/im mode with the run's LinLog constant) and the sensitivities about the host. False when
// the sensitivity phase was stopped.
inline bool LineariseAboutTheHalfspaceStart(born::BornEngine &e)
{
    qelt::LineState &line = e.Line;
    qelt::InversionSettings &s = e.Settings;
    born::SetupBoundedTransform(e.BornTransform, true, s.InversionParamMin, s.InversionParamMax);
    e.ParameterCount = e.ColumnCount() * e.RowCount();
    born::AutoBornLinLogConstant(e);
    e.HostPositions.assign(1, line.Soundings.front().Position);
    e.HostModels.assign(
        1, arofdoubleM(std::size_t(e.RowCount()), born::HalfspaceStartValue(e, e.ArrayHeight())));
    born::ComputeHostWeights(e);
    born::CopyHostWeights(e);
    born::ModelFromHostModels(e);
    born::ModelToParameterVector(e, line.ModelValues, e.StartParameters);
    e.ReferenceParameters = e.StartParameters;
    born::BuildBornDataVector(e);
    if (!line.TimeDomain && s.ReImMode == qelt::ReImMode::RealImaginary)
        s.ReImLinLogConstant = born::ReImDataLinLogConstant(e);
    born::ClearSensitivities(e);
    return born::BornSensitivityPhase(e);
}

struct BornTestLine {
    qelt::LineState line;
    qelt::InversionSettings settings;
    qelt::MeshConstructorSettings mesh;
    qelt::ModelSection section;
    std::unique_ptr<born::BornEngine> engine;

    static std::vector<std::string> Words(const std::string &text)
    {
        std::istringstream in(text);
        std::vector<std::string> v;
        for (std::string w; in >> w;)
            v.push_back(w);
        return v;
    }

    // extraCells >= 0 replaces the proposed count of columns beyond the data.
    explicit BornTestLine(const std::string &synthArguments, int extraCells = -1)
    {
        std::ostringstream text;
        WriteSynthData(ParseSynthArguments(Words(synthArguments)), text);
        std::string why;
        qelt::DataReadEffects effects;
        EXPECT_TRUE(qelt::ReadDataText(text.str(), line, &why, &effects)) << why;
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        if (effects.FixedLoop) {
            settings.StartModelSource = qelt::StartModelSource::Inversion1D;
            mesh.ExtraCells = 2;
        }
        qelt::SetMeshDefaultsFromStations(line, mesh);
        if (extraCells >= 0)
            mesh.ExtraCells = extraCells;
        EXPECT_TRUE(qelt::ApplyAutomaticMesh(line, mesh, section, &why)) << why;
        // Rows of 5 m to 60 m, then 10, 15, 20, ... m to below 250 m.
        arofdoubleM z;
        for (double d = 0; d <= 60; d += 5)
            z.push_back(d);
        for (double h = 10; z.back() < 250; h += 5)
            z.push_back(z.back() + h);
        line.NodesZ = z;
        section.CreateModel(line.NodesX, line.NodesZ, mesh.StartResistivity, line.ReliefValues);
    }

    // A layered model "RHO1:THICK1,...,RHON" into every column of the line's model array and the
    // section (each cell takes the layer at its centre).
    void SetTrueModel(const std::string &model)
    {
        std::vector<double> rho, bottom;
        std::istringstream in(model);
        double depth = 0;
        for (std::string layer; std::getline(in, layer, ',');) {
            const auto colon = layer.find(':');
            rho.push_back(std::stod(layer.substr(0, colon)));
            depth += colon == std::string::npos ? 1e30 : std::stod(layer.substr(colon + 1));
            bottom.push_back(depth);
        }
        const std::size_t rows = line.NodesZ.size() - 1;
        arofdoubleM column(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const double mid = (line.NodesZ[r] + line.NodesZ[r + 1]) / 2;
            std::size_t k = 0;
            while (k + 1 < rho.size() && mid > bottom[k])
                ++k;
            column[r] = rho[k];
        }
        line.ModelValues.assign(line.NodesX.size() - 1, column);
        section.Values[0] = line.ModelValues;
    }

    // The engine prepared as a run prepares it, up to the responses.
    void PrepareEngine()
    {
        engine = std::make_unique<born::BornEngine>(line, settings);
        engine->CellWidth = qelt::MeshCellWidth(line.NodesX);
        engine->ExtraCells = mesh.ExtraCells;
        line.RelinkActiveChannels();
        born::PrepareBornSoundings(*engine, engine->CellWidth);
        born::BuildStrikeNodes(*engine, line.ArraySize / 4);
        if (qelt::IsFixedLoop(engine->SurveyType())) {
            born::BuildLoopReceiverFilters(*engine);
            born::BuildLoopKernelDistances(*engine);
            born::SetLoopQuadratureOrders(*engine);
        } else {
            born::BuildKernelDistances(*engine);
            born::SetCellQuadratureOrders(*engine);
        }
        born::ComputeFreeSpaceResponses(*engine);
    }
};
