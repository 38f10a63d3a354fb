// Host data and sensitivities of one Born iteration for every survey type, with the gauge,
// the status texts and the stop polls.
#include "inversion/BornEngine.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace born
{

void AdvanceGauge(BornEngine &e)
{
    ++e.ProgressDone;
    if (e.JobProgress) {
        e.JobProgress->SetGauge(
            static_cast<int>(std::lround(e.ProgressDone * 100.0 / std::max(e.ProgressTotal, 1))));
        e.JobProgress->Breathe();
    }
}

void SetStatus(BornEngine &e, const std::string &text)
{
    if (e.JobProgress) {
        e.JobProgress->SetStatusText(text);
        e.JobProgress->Breathe();
    }
}

bool StopRequested(const BornEngine &e)
{
    return e.JobProgress && e.JobProgress->StopRequested();
}

namespace
{

int dataIndexAt(const qelt::rxtx &s, int component, int c)
{
    const arofintM &idx = s.DataIndex[component];
    return c >= 0 && c < static_cast<int>(idx.size()) ? idx[c] : -1;
}

std::string percent(double v)
{
    return FloatToTextAuto(0, 1, v);
}

// The sensitivities of every column over the rows whose tables are held, band by band of
// neighbouring columns, which share their receivers' kernel evaluations: the wider the bands
// the fewer evaluations, the more bands the better the workers' loads even out, so two bands a
// worker (the edge columns cost several times the others). On the pool, each worker takes the
// next band until none is left; every column's sums are the same whichever band and worker
// take it.
void sensitivityColumns(BornEngine &e, int columns)
{
    const int workers = e.Pool ? e.Pool->BornThreadCount() : 1;
    const int width = workers < 2 ? 64 : std::clamp((columns + 2 * workers - 1) / (2 * workers), 8, 64);
    const int bands = (columns + width - 1) / width;
    if (workers < 2) {
        for (int j = 0; j < columns; j += width)
            CellSensitivityColumns(e, j, std::min(j + width, columns));
        return;
    }
    struct Runner : BornJobRunner {
        BornEngine &engine;
        int columns, width, bands;
        std::atomic<int> next{0};
        Runner(BornEngine &en, int n, int w, int b) : engine(en), columns(n), width(w), bands(b) {}
        void RunJob(int, int) override
        {
            for (int j = next.fetch_add(1); j < bands; j = next.fetch_add(1))
                CellSensitivityColumns(engine, j * width, std::min((j + 1) * width, columns));
        }
    } runner(e, columns, width, bands);
    e.Pool->RunBornJobs(JobKernelSample, std::min(bands, workers), runner, e.JobProgress);
}

void fixedLoopPhase(BornEngine &e)
{
    const auto &line = e.Line;
    const int hosts = static_cast<int>(e.HostModels.size());
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    const int columns = e.ColumnCount();
    std::vector<arofcomplexM> perFrequency;
    for (int p = 0; p < hosts; ++p) {
        BuildHostLayers(e, e.HostModels[p], e.ArrayHeight());
        LoopHostResponsesAtAllFrequencies(e, perFrequency);
        for (int f = 0; f < nf; ++f) {
            const arofcomplexM &responses = perFrequency[f];
            for (size_t s = 0; s < line.Soundings.size(); ++s) {
                const qelt::rxtx &snd = line.Soundings[s];
                double w = 1.0;
                if (hosts > 1) {
                    if (p != snd.HostIndex[0] && p != snd.HostIndex[1])
                        continue;
                    w = p == snd.HostIndex[0] ? snd.HostWeights[1][0] : snd.HostWeights[1][1];
                }
                e.SoundingGates.at(s).Add(e, f, responses[s].im, w);
            }
        }
    }
    FinishHostGates(e);
    AdvanceGauge(e);
    for (int i = 0; i < hosts; ++i) {
        const std::string suffix = hosts > 1 ? std::to_string(i + 1) : std::string();
        SetStatus(e, "Preparing kernels... " + suffix);
        e.CurrentHost = i;
        BuildHostLayers(e, e.HostModels[i], e.ArrayHeight());
        BuildLoopAmplitudes(e);
        AdvanceGauge(e);
        SetStatus(e, "Sensitivity calculation " + suffix);
        // Row block by row block: the spline tables of one block at a time, every column of the
        // block on the pool.
        const int rows = e.RowCount(), base = e.ProgressDone;
        for (int first = 0; first < rows;) {
            const int end = LoopTableBlockEnd(e, first);
            BuildLoopSplines(e, first, end);
            sensitivityColumns(e, columns);
            first = end;
            e.ProgressDone = base + static_cast<int>(static_cast<long long>(columns) * end / rows);
            if (e.JobProgress) {
                e.JobProgress->SetGauge(
                    static_cast<int>(std::lround(e.ProgressDone * 100.0 / std::max(e.ProgressTotal, 1))));
                SetStatus(e, "Sensitivity " + percent(end * 100.0 / rows) + "% complete");
            }
        }
        e.ProgressDone = base + columns;
    }
    // Only a row block's tables are needed at a time; none are kept after the phase.
    for (auto *t : {&e.LoopSplineA, &e.LoopSplineB})
        std::vector<em1d::UnsetAlignedDoubles>().swap(*t);
    std::vector<ararofdoubleM>().swap(e.LoopAmplitudeRe);
    std::vector<ararofdoubleM>().swap(e.LoopAmplitudeIm);
    e.LoopTableFirstRow = e.LoopTableEndRow = 0;
}

// Per host, row and gate: the derivative of the gate's value with respect to the row's
// conductivity over the layered host, by central differences. A coincident loop's cell kernels
// reach only as far as the mesh and the bottom row's depth, and its gates in the transform's
// floor take the disc's value, which has no kernels: over a resistive host the late gates' rows
// held 1 to 50 % of their derivative (a 20 m loop over 8000 ohm-m, from 10 us on), and a run
// from the half-space start put the conductor under the resistor. Each row of a gate keeps its
// kernels' lateral shape and is brought to this derivative through its inner columns, so that a
// sounding's column answers for its layered ground (the edge columns, scaled too, took the far
// ground's share and fitted the late gates there, 24 % off under the soundings).
//
// A changed host's gate values are those HostGateValues gives for the host with one row's
// conductivity 1 % up or down. The hosts x frequencies run on the pool, every row's changes of one
// host at one frequency in one item (ChangedLayerResponses: below the row the recursion is the
// host's), then the changed hosts' disc values; each item writes its own slots and the gates are
// summed in frequency order, so the values are those of one thread, bit for bit.
std::vector<ararofdoubleM> rowDerivatives(BornEngine &e, int hosts)
{
    const auto &line = e.Line;
    const int NZ = e.RowCount();
    std::vector<ararofdoubleM> d;
    if (hosts < 1 || static_cast<int>(e.HostModels.size()) < hosts)
        return d;
    for (int h = 0; h < hosts; ++h)
        if (static_cast<int>(e.HostModels[h].size()) < NZ)
            return d;
    // Each host's layer stack; the engine's is the hosts' again afterwards.
    const arofdoubleM tops = e.LayerTops, resistivities = e.LayerResistivities,
                      thicknesses = e.LayerThicknesses;
    const arofintM samples = e.DepthSampleLayers;
    std::vector<arofdoubleM> rho(hosts), thick(hosts);
    for (int h = 0; h < hosts; ++h) {
        BuildColumnLayers(e, e.HostModels[h]);
        rho[h] = e.LayerResistivities;
        thick[h] = e.LayerThicknesses;
    }
    e.LayerTops = tops;
    e.LayerResistivities = resistivities;
    e.LayerThicknesses = thicknesses;
    e.DepthSampleLayers = samples;
    // Change 2 r raises row r's conductivity by its step, change 2 r + 1 lowers it; the rows are
    // the stack's last NZ layers.
    const int changes = 2 * NZ;
    std::vector<arofintM> layers(hosts, arofintM(changes));
    std::vector<arofdoubleM> values(hosts, arofdoubleM(changes)), steps(hosts, arofdoubleM(NZ));
    std::vector<arofdoubleM> changedRows(static_cast<std::size_t>(hosts) * changes);
    for (int h = 0; h < hosts; ++h) {
        const int top = static_cast<int>(rho[h].size()) - NZ;
        for (int r = 0; r < NZ; ++r) {
            const double sigma = 1.0 / e.HostModels[h][r], step = 0.01 * sigma;
            steps[h][r] = step;
            for (int side = 0; side < 2; ++side) {
                const int c = 2 * r + side;
                layers[h][c] = top + r;
                values[h][c] = 1.0 / (side == 0 ? sigma + step : sigma - step);
                arofdoubleM &rows = changedRows[static_cast<std::size_t>(h) * changes + c];
                rows = e.HostModels[h];
                rows[r] = values[h][c];
            }
        }
    }
    const std::vector<int> counted = e.CountedFrequencies();
    const int nc = static_cast<int>(counted.size());
    arofcomplexM responses(static_cast<std::size_t>(hosts) * nc * changes);
    RunClaimed(
        e.Pool, hosts * nc,
        [&](int item) {
            const int h = item / nc, i = item % nc;
            ChangedLayerResponses(e, rho[h], thick[h], line.AngularFrequencies[counted[i]], layers[h],
                                  values[h], responses.data() + static_cast<std::size_t>(item) * changes);
        },
        e.JobProgress);
    // The gate values of every changed host, as HostGateValues sums them, then its disc's.
    std::vector<arofdoubleM> gates(changedRows.size());
    std::vector<const arofdoubleM *> discRows(changedRows.size());
    std::vector<arofdoubleM *> discValues(changedRows.size());
    BornGateSums<double> sums;
    for (int h = 0; h < hosts; ++h)
        for (int c = 0; c < changes; ++c) {
            sums.Start(e, 0);
            for (int i = 0; i < nc; ++i)
                sums.Add(e, counted[i], responses[(static_cast<std::size_t>(h) * nc + i) * changes + c].im);
            sums.Finish(e);
            const std::size_t k = static_cast<std::size_t>(h) * changes + c;
            gates[k].assign(sums.Values().begin(), sums.Values().end());
            discRows[k] = &changedRows[k];
            discValues[k] = &gates[k];
        }
    CoincidentDiscValuesOfMany(e, discRows, discValues);
    d.assign(hosts, ararofdoubleM(NZ));
    for (int h = 0; h < hosts; ++h)
        for (int r = 0; r < NZ; ++r) {
            const arofdoubleM &up = gates[static_cast<std::size_t>(h) * changes + 2 * r];
            const arofdoubleM &down = gates[static_cast<std::size_t>(h) * changes + 2 * r + 1];
            const double step = steps[h][r];
            arofdoubleM &out = d[h][r];
            out.assign(up.size(), 0.0);
            for (std::size_t g = 0; g < up.size() && g < down.size(); ++g)
                out[g] = (up[g] - down[g]) / (2 * step);
        }
    return d;
}

// Time-domain sensitivities of the moving loops from the kernels by column distance. The
// soundings run on the pool: each writes only its own data's entries of the Jacobian.
void assembleTimeKernels(BornEngine &e)
{
    const auto &line = e.Line;
    const int NX = e.ColumnCount(), NZ = e.RowCount();
    const int cap = NX / 4;
    const bool oneHost = e.TimeKernels.size() <= 1;
    const std::vector<ararofdoubleM> rowSlopes =
        e.SurveyType() == SurveyType::CoincidentLoops ? rowDerivatives(e, static_cast<int>(e.TimeKernels.size()))
                                                      : std::vector<ararofdoubleM>();
    const int gates = static_cast<int>(line.TimeGates.size());
    std::vector<char> rowsKnown(static_cast<std::size_t>(gates), 0);
    for (int g = 0; g < gates; ++g) {
        auto held = [&](const ararofdoubleM &h) {
            return std::all_of(h.begin(), h.end(),
                               [&](const arofdoubleM &row) { return g < int(row.size()); });
        };
        rowsKnown[static_cast<std::size_t>(g)] =
            !rowSlopes.empty() && std::all_of(rowSlopes.begin(), rowSlopes.end(), held);
    }
    auto sounding = [&](int si) {
        thread_local ararofdoubleM cells;
        if (static_cast<int>(cells.size()) != NX || (NX > 0 && static_cast<int>(cells[0].size()) != NZ))
            cells.assign(NX, arofdoubleM(NZ, 0.0));
        const qelt::rxtx &s = line.Soundings[static_cast<std::size_t>(si)];
        for (int g = 0; g < gates; ++g) {
            const int k = dataIndexAt(s, 0, g);
            if (k < 0)
                continue;
            // A gate with a floor piece adds its slopes times the floor rows' kernels.
            const std::array<double, 2> slopes =
                e.SoundingFloorSlopes.empty() ? std::array<double, 2>{} : e.SoundingFloorSlopes[si][g];
            const bool floor = slopes[0] != 0.0 || slopes[1] != 0.0;
            auto kernelOf = [&](int h, int t, int r) {
                double v = e.TimeKernels.at(h)[g][t][r];
                if (floor)
                    v += slopes[0] * e.TimeFloorKernels[h][0][t][r] +
                         slopes[1] * e.TimeFloorKernels[h][1][t][r];
                return v;
            };
            auto T = [&](int t, int r) {
                if (oneHost)
                    return kernelOf(0, t, r);
                return kernelOf(s.HostIndex[0], t, r) * s.HostWeights[1][0] +
                       kernelOf(s.HostIndex[1], t, r) * s.HostWeights[1][1];
            };
            for (int j = 0; j < NX; ++j) {
                const int d = std::abs(s.Column - j);
                const bool edge = j == 0 || j == NX - 1;
                for (int r = 0; r < NZ; ++r) {
                    double m = 0.0;
                    if (!edge) {
                        m = T(d, r);
                    } else {
                        const int last = d + std::min(NX - 1 - d, cap);
                        for (int t = d; t <= last; ++t)
                            m += T(t, r);
                    }
                    cells[j][r] = m;
                }
            }
            if (rowsKnown[static_cast<std::size_t>(g)])
                for (int r = 0; r < NZ; ++r) {
                    auto slopeOf = [&](int h) { return rowSlopes.at(h)[r][g]; };
                    const double target = oneHost ? slopeOf(0)
                                                  : slopeOf(s.HostIndex[0]) * s.HostWeights[1][0] +
                                                        slopeOf(s.HostIndex[1]) * s.HostWeights[1][1];
                    double inner = 0.0, edges = 0.0;
                    for (int j = 0; j < NX; ++j)
                        (j == 0 || j == NX - 1 ? edges : inner) += cells[j][r];
                    const double rest = target - edges, sum = inner + edges;
                    if (inner != 0.0 && (inner > 0.0) == (rest > 0.0)) {
                        for (int j = 1; j + 1 < NX; ++j)
                            cells[j][r] *= rest / inner;
                    } else if (sum != 0.0 && (sum > 0.0) == (target > 0.0)) {
                        for (int j = 0; j < NX; ++j)
                            cells[j][r] *= target / sum;
                    } else {
                        // No shape to scale: the row's derivative under the sounding.
                        for (int j = 0; j < NX; ++j)
                            cells[j][r] = j == s.Column ? target : 0.0;
                    }
                }
            for (int j = 0; j < NX; ++j)
                for (int r = 0; r < NZ; ++r) {
                    FloatVector &J = e.JacobianColumns[static_cast<size_t>(j) * NZ + r];
                    J.Set(k, static_cast<float>(J.Get(k) + cells[j][r]));
                }
        }
    };
    RunClaimed(e.Pool, static_cast<int>(line.Soundings.size()), sounding, e.JobProgress);
}

} // namespace

void CopyHostWeights(BornEngine &e)
{
    for (auto &s : e.Line.Soundings)
        s.HostWeights[1] = s.HostWeights[0];
}

bool BornSensitivityPhase(BornEngine &e)
{
    ClearSensitivities(e);
    auto &line = e.Line;
    if (IsFixedLoop(e.SurveyType())) {
        fixedLoopPhase(e);
    } else {
        BuildAllHostLayers(e, e.ArrayHeight());
        const int NX = e.ColumnCount(), NZ = e.RowCount();
        const int hosts = std::max<int>(1, static_cast<int>(e.HostLayerResistivities.size()));
        if (line.TimeDomain)
            e.TimeKernels.assign(hosts, std::vector<ararofdoubleM>(line.TimeGates.size(),
                                                                   ararofdoubleM(NX, arofdoubleM(NZ, 0.0))));
        e.TimeFloorKernels.clear();
        if (line.TimeDomain && e.HasTimeFloor()) {
            const ararofdoubleM zero(NX, arofdoubleM(NZ, 0.0));
            e.TimeFloorKernels.assign(hosts, {zero, zero});
        }
        SelectKernelFrequencies(e);
        const int nf = static_cast<int>(line.AngularFrequencies.size());
        int last = 0;
        for (int f = 0; f < nf; ++f) {
            ++e.ProgressDone;
            const bool show = f > last + 5;
            if (show) {
                if (e.JobProgress)
                    e.JobProgress->SetGauge(
                        static_cast<int>(std::lround(e.ProgressDone * 100.0 / std::max(e.ProgressTotal, 1))));
                last = f;
            }
            if (StopRequested(e))
                return false;
            if (e.FrequencyCounts(f))
                DipoleSensitivitiesAtFrequency(e, f);
            if (show)
                SetStatus(e, "Sensitivity calculation " + percent(nf > 1 ? f * 100.0 / (nf - 1) : 100.0) +
                                 "% complete");
        }
        if (line.TimeDomain) {
            FinishHostGates(e);
            assembleTimeKernels(e);
        }
    }
    AdvanceGauge(e);
    if (StopRequested(e))
        return false;
    if (e.HostModels.size() > 1) {
        RecomputeSoundingResponses(e);
        for (int s = 0; s < static_cast<int>(line.Soundings.size()); ++s) {
            const qelt::rxtx &snd = line.Soundings[s];
            for (int comp = 0; comp < (line.TimeDomain ? 1 : 2); ++comp)
                for (int c = 0; c < static_cast<int>(snd.Calculated[comp].size()); ++c) {
                    const int k = dataIndexAt(snd, comp, c);
                    if (k >= 0)
                        e.CalcDataVector.Set(k, static_cast<float>(snd.Calculated[comp][c]));
                }
        }
    }
    return true;
}

} // namespace born
