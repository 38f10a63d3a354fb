// The pseudo-2D run: sensitivities into a sparse Jacobian, one damped step per iteration,
// re-weighting of the data, and the station models written into the model section.
#include "inversion/BestIteration.h"
#include "inversion/Pseudo2DInversion.h"

#include "core/FiniteData.h"
#include "core/MisfitText.h"
#include "core/ModelSection.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dLine.h"
#include "numerics/EM1dPool.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qelt
{

void Pseudo2DInversion::MakeSensitivityMask(std::int32_t mode, const ararofdoubleM &obs1,
                                            const ararofdoubleM &obs0, ararofdoubleM &mask) const
{
    mask.resize(obs1.size());
    for (std::size_t c = 0; c < obs1.size(); ++c) {
        mask[c].resize(obs1[c].size());
        for (std::size_t j = 0; j < obs1[c].size(); ++j) {
            if (TimeDomain)
                mask[c][j] = mode > 0 ? 1.0 : obs1[c][j];
            else
                mask[c][j] = mode <= 0 && obs1[c][j] == NoValue && obs0[c][j] == NoValue ? NoValue : 1.0;
        }
    }
}

void Pseudo2DInversion::Pseudo2DSensitivityPass()
{
    em1d::ProfileData &profile = Engine.ActiveProfile;
    const std::size_t nt = profile.Channels.size();
    const double scale = TimeDomain ? 1e6 : 1.0;
    Pseudo2DJacobian.resize(Pseudo2DParamCount);
    for (auto &column : Pseudo2DJacobian)
        column.clear(); // keeps its capacity from the previous pass
    if (stopRequested())
        return;
    stationDataRanges();
    const int count = static_cast<int>(Pseudo2DStationList.size());
    const std::size_t slots = static_cast<std::size_t>(em1d::StationSlotCount(Engine, count));
    masks_.resize(slots);
    sens_.resize(slots);
    // Whole stations on the pool; station s fills only its own columns s * layers + j.
    em1d::ForEachStation(
        Engine, count,
        [&](em1d::Engine &e, int s, int slot) {
            em1d::StationData &st = profile.Stations[Pseudo2DStationList[s]];
            const std::size_t first = stationFirst_[s], last = stationFirst_[s + 1];
            ararofdoubleM &mask = masks_[static_cast<std::size_t>(slot)];
            arararofdoubleM &sens = sens_[static_cast<std::size_t>(slot)];
            MakeSensitivityMask(st.Setup.DataMode, st.Observed[1], st.Observed[0], mask);
            em1d::ComputeSensitivity(e, st.Setup, mask, profile.Channels, profile.PulseTimes,
                                     st.LayerValues[0], st.Thicknesses, sens);
            for (std::int32_t j = 0; j < Pseudo2DLayerCount; ++j) {
                const std::int32_t q = s * Pseudo2DLayerCount + j;
                const double paramSlope = ParameterRecordSlope(Pseudo2DParams[q]);
                auto &column = Pseudo2DJacobian[q];
                // Sized from the station's own data count (no fixed cap).
                column.reserve(last - first);
                const arofdoubleM &row = sens[0][j];
                for (std::size_t d = first; d < last; ++d) {
                    const DataPointRecord &rec = Pseudo2DData[d];
                    const std::size_t r = TimeDomain
                                              ? nt * rec.Channel + rec.TimeIndex
                                              : nt * 2 * rec.Channel + nt * rec.Component + rec.TimeIndex;
                    const double derivative =
                        rec.EngineFactor > 0.0
                            ? paramSlope * row[r] * ScaleDatumSlope(rec) * (rec.CurrentWeight * rec.EngineFactor) *
                                  scale
                            : 0.0;
                    column.push_back({static_cast<std::int32_t>(d), derivative});
                }
            }
        },
        [this, reported = 0](int done) mutable {
            for (; reported < done; ++reported)
                reportPass("Sensitivity", static_cast<std::size_t>(reported));
            return !stopRequested();
        });
}

void Pseudo2DInversion::ReweightDataRobust()
{
    for (std::int32_t c = Pseudo2DFirstComponent; c <= Pseudo2DLastComponent; ++c) {
        long double s1 = 0, s2 = 0;
        for (const DataPointRecord &d : Pseudo2DData)
            if (d.Component == c && d.EngineFactor > 0.0) {
                const double w = d.CurrentWeight * d.EngineFactor;
                const double r = std::fabs(d.Computed - d.Observed) * w;
                s1 += std::sqrt(w) * r;
                s2 += std::sqrt(std::sqrt(w)) * std::sqrt(r);
            }
        const double k = static_cast<double>(s1 / s2);
        for (DataPointRecord &d : Pseudo2DData)
            if (d.Component == c) {
                const double w = d.CurrentWeight * d.EngineFactor;
                const double r = std::fabs(d.Computed - d.Observed) * w;
                if (r == 0.0)
                    continue;
                const double f = std::sqrt(w) / r * k;
                if (f < w)
                    d.CurrentWeight *= f;
            }
    }
}

void Pseudo2DInversion::ReweightData()
{
    const std::size_t n = Pseudo2DData.size();
    workData_.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        DataPointRecord &d = Pseudo2DData[j];
        workData_[j] = std::fabs(d.Computed - d.Observed) * (d.Weight * d.EngineFactor);
        d.CurrentWeight = 1.0;
    }
    for (std::int32_t c = Pseudo2DFirstComponent; c <= Pseudo2DLastComponent; ++c) {
        long double sum = 0;
        std::size_t count = 0;
        // A datum that counts for nothing (EngineFactor 0) takes no part in the others' weights.
        for (std::size_t j = 0; j < n; ++j)
            if (Pseudo2DData[j].Component == c && Pseudo2DData[j].EngineFactor > 0.0) {
                sum += 1.0 / std::sqrt(workData_[j] + 0.01);
                ++count;
            }
        if (count == 0)
            continue;
        long double s1 = 0, s2 = 0;
        for (std::size_t j = 0; j < n; ++j)
            if (Pseudo2DData[j].Component == c && Pseudo2DData[j].EngineFactor > 0.0) {
                const double u = 1.0 / std::sqrt(workData_[j] + 0.01);
                const double w = static_cast<double>(u / sum * count);
                Pseudo2DData[j].CurrentWeight = w;
                s1 += std::sqrt(w) * workData_[j];
                s2 += std::sqrt(std::sqrt(w)) * std::sqrt(workData_[j]);
            }
        const double k = static_cast<double>(s1 / s2);
        for (std::size_t j = 0; j < n; ++j)
            if (Pseudo2DData[j].Component == c && workData_[j] != 0.0) {
                const double w = Pseudo2DData[j].CurrentWeight;
                const double f = std::sqrt(w) / workData_[j] * k;
                if (f < w)
                    Pseudo2DData[j].CurrentWeight = f;
            }
    }
    for (DataPointRecord &d : Pseudo2DData)
        d.CurrentWeight *= d.Weight;
}

void Pseudo2DInversion::WriteStationModelsToSection(ModelSection &section)
{
    const em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    const std::size_t ns = stations.size();
    if (section.Values.empty() || section.XNodes.size() < 2 || section.ZNodes.size() < 2 || ns == 0)
        return;
    const std::size_t columns = std::min(section.XNodes.size() - 1, section.Values[0].size());
    const std::size_t rows = section.ZNodes.size() - 1;
    auto valueOf = [&](std::size_t station, std::size_t k) {
        const arofdoubleM &v = stations[station].LayerValues[0];
        return v[std::min(k, v.size() - 1)];
    };
    for (std::size_t c = 0; c < columns; ++c) {
        const double xc = (section.XNodes[c] + section.XNodes[c + 1]) / 2.0;
        std::ptrdiff_t e = -1, f = -1;
        for (std::size_t s = 0; s < ns; ++s) {
            if (stations[s].LayerValues[0].empty())
                continue;
            if (stations[s].Position <= xc)
                e = static_cast<std::ptrdiff_t>(s);
            if (f < 0 && stations[s].Position >= xc)
                f = static_cast<std::ptrdiff_t>(s);
        }
        if (e < 0 && f < 0)
            continue;
        arofdoubleM &column = section.Values[0][c];
        const std::size_t nr = std::min(rows, column.size());
        if (e >= 0 && f >= 0) {
            const double h = std::max(0.001, std::fabs(stations[f].Position - stations[e].Position));
            const double t = (xc - stations[e].Position) / h;
            for (std::size_t k = 0; k < nr; ++k)
                column[k] = t == 0.0
                                ? valueOf(e, k) // a column centred on a station takes its values as they are
                                : PortableExp((1.0 - t) * PortableLog(valueOf(e, k)) +
                                              t * PortableLog(valueOf(f, k)));
        } else {
            const std::size_t only = static_cast<std::size_t>(e >= 0 ? e : f);
            for (std::size_t k = 0; k < nr; ++k)
                column[k] = valueOf(only, k);
        }
    }
}

void Pseudo2DInversion::ReleasePseudo2DArrays()
{
    Pseudo2DStationList.clear();
    Pseudo2DData.clear();
    Pseudo2DParams.clear();
    Pseudo2DJacobian.clear();
    Pseudo2DLinks.clear();
    Pseudo2DColumnScale.clear();
    Pseudo2DDataCount = Pseudo2DParamCount = Pseudo2DKindParamCount = 0;
}

double Pseudo2DInversion::RunMisfit() const
{
    long double num = 0, den = 0;
    for (const DataPointRecord &d : Pseudo2DData) {
        const double w = d.Weight * d.EngineFactor;
        const long double r = (static_cast<long double>(d.Observed) - d.Computed) * w;
        num += r * r;
        den += static_cast<long double>(w) * w;
    }
    // No datum: no misfit (0 read as a perfect fit of nothing).
    return den != 0 ? static_cast<double>(std::sqrt(num / den)) : std::numeric_limits<double>::quiet_NaN();
}

bool Pseudo2DInversion::RunPseudo2DInversion(const Pseudo2DLine &line, ModelSection &section,
                                             const InversionSettings &settings, Progress &progress,
                                             const std::function<void()> &redraw)
{
    LastError.clear();
    StopReason.clear();
    LimitNote.clear();
    KeptIteration = 0;
    FinalMisfit = NoValue;
    FinalLogMisfit = NoValue;
    LeftOutValues = 0;
    WidenedValues = 0;
    WidenedGates.clear();
    EngineLeftOutValues = 0;
    Settings = &settings;
    Report = &progress;
    const std::size_t rows = section.ZNodes.size() > 0 ? section.ZNodes.size() - 1 : 0;
    if (line.Soundings.empty() || line.ActiveChannels.empty() || rows == 0 || !section.HasModel()) {
        LastError = "No data or no model section to invert";
        return false;
    }
    if (!(settings.InversionParamMax > std::max(0.001, settings.InversionParamMin))) {
        LastError = "The resistivity limits are not usable";
        return false;
    }
    // An infinite or NaN datum or weight would leave NaN or infinity in every sum of the run.
    for (std::size_t k = 0; k < line.Soundings.size(); ++k)
        if (std::string why = NonFiniteDataReason(k, line.Soundings[k].Observed, line.Soundings[k].Weights);
            !why.empty()) {
            LastError = why;
            return false;
        }
    if (std::string why = NothingToInvertReason(line); !why.empty()) {
        LastError = why;
        return false;
    }

    auto writeBack = [&] {
        WriteStationModelsToSection(section);
        if (redraw)
            redraw();
        progress.Breathe();
    };

    bool ok = true, prepared = false;
    Engine.Settings.PoolThreadCount = ThreadCount > 0 ? ThreadCount : std::min(8, em1d::GetProcessorCount());
    {
        em1d::WorkerPoolRun pool(Engine);
        try {
            BuildProfileData(line, section, settings);
            SetupPseudo2DInversion(settings);
            prepared = true;
            if (Pseudo2DStationList.size() >= 2) {
                WriteParametersToStations();
                Pseudo2DForwardPass();
                double lambda = settings.SmoothingValue;
                double bestX = PortableLog(lambda > 0 ? lambda : 1e-5);
                Pseudo2DIteration = 0;
                arofdoubleM norms;
                // The model that the section holds when the run ends: the best iteration's, the
                // start model being iteration 0.
                std::vector<double> kept(Pseudo2DParams.size());
                auto keep = [&] {
                    for (std::size_t i = 0; i < Pseudo2DParams.size(); ++i)
                        kept[i] = Pseudo2DParams[i].Value;
                };
                auto restoreKept = [&] {
                    for (std::size_t i = 0; i < Pseudo2DParams.size(); ++i)
                        Pseudo2DParams[i].Value = kept[i];
                    WriteParametersToStations();
                    Pseudo2DForwardPass();
                };
                keep();
                BestIterationRule rule;
                rule.SetMisfitName(MisfitName(RunMisfitScale()));
                rule.Start(RunMisfit());
                FinalMisfit = rule.BestMisfit();
                auto stopByUser = [&] {
                    restoreKept();
                    if (rule.LastIteration() == 0)
                        StopReason = "stopped before the first iteration; the section holds the start model";
                    else if (!rule.LastIsNotBest())
                        StopReason = "stopped after iteration " + std::to_string(rule.LastIteration()) +
                                     "; the section holds that iteration's model";
                    else
                        StopReason = "stopped after iteration " + std::to_string(rule.LastIteration()) +
                                     "; " + rule.KeptText();
                };
                // The re-weighting after every iteration can make a plateau of its own: it
                // discounts most the worst-fitted data, which may be the only ones that still tell
                // models apart, and the damping has shrunk meanwhile. So before the stop rule ends
                // a run, the kept model takes one iteration as a new run from it would (start
                // over): the data's own weights, the first damping value and a column scale of its
                // own. The run goes on from there when that iteration beats the best misfit by the
                // rule's tolerance; when it and the next start-over both do not, as in a new run
                // whose first iterations stall, it ends as the rule says (the best model, its text).
                // A start-over is an iteration like any other: recorded, reported, and kept when
                // it fits best. A run that never reaches such a plateau is not changed. Once the
                // run has started over, a re-weighted step that fits worse than its start at every
                // length shows the re-weighting pointing away again: the next iteration starts
                // over too (the rule then decides as always).
                bool startOver = false, startOverMayEnd = false, startedOver = false;
                int failedStartOvers = 0; // in a row; the run ends on the second, as a new run would
                StartOvers.clear();
                while (Pseudo2DIteration < std::max(1, settings.IterationsNumber)) {
                    const auto started = std::chrono::steady_clock::now();
                    ++Pseudo2DIteration;
                    const double baseMisfit = RunMisfit();
                    Pseudo2DSensitivityPass();
                    if (progress.StopRequested()) {
                        stopByUser();
                        break;
                    }
                    UpdateReferenceValues();
                    for (ParameterRecord &r : Pseudo2DParams)
                        r.StepBase = r.Value;
                    JacobianColumnNorms(norms);
                    if (ColumnScaling) {
                        if (Pseudo2DIteration == 1 || startOver) {
                            Pseudo2DColumnScale.resize(norms.size());
                            for (std::size_t i = 0; i < norms.size(); ++i)
                                Pseudo2DColumnScale[i] = norms[i] == 0.0 ? 1.0 : PortablePow(norms[i], -0.25);
                        }
                        for (std::size_t i = 0; i < Pseudo2DJacobian.size(); ++i)
                            for (SparseJacobianEntry &e : Pseudo2DJacobian[i])
                                e.Derivative *= Pseudo2DColumnScale[i];
                    }
                    DataGradient(GradientData);
                    SmoothingGradient(GradientModel, settings.SmoothnessNorm);
                    if (Pseudo2DDampingSearchOn) {
                        double hi = -1e30, lo = 1e30;
                        for (std::int32_t i = 0; i < Pseudo2DKindParamCount; ++i) {
                            hi = std::max(hi, norms[i]);
                            if (norms[i] > 0.0)
                                lo = std::min(lo, norms[i]);
                        }
                        lo = std::max(1e-6 * hi, lo);
                        hi = 2.0 * hi;
                        // No parameter, or an all-zero Jacobian: a fixed range.
                        if (hi <= -1e30 || !(hi > 0.0) || lo > hi) {
                            lo = 1e-5;
                            hi = 0.1;
                        }
                        DampingSearch(bestX, Pseudo2DIteration == 1 ? 10 : 5, PortableLog(lo),
                                      PortableLog(hi));
                    } else {
                        DampedStep(PortableLog(lambda));
                        lambda /= 1.2;
                    }
                    if (progress.StopRequested()) {
                        stopByUser();
                        break;
                    }
                    const double misfit = ShortenWorseStep(baseMisfit);
                    if (progress.StopRequested()) {
                        stopByUser();
                        break;
                    }
                    bool startOversEnd = false;
                    if (startOver) {
                        startOver = false;
                        startedOver = true;
                        StartOvers.push_back(Pseudo2DIteration);
                        const bool gained = misfit < rule.BestMisfit() * (1 - BestIterationRule::Tolerance);
                        failedStartOvers = gained ? 0 : failedStartOvers + 1;
                        startOversEnd = startOverMayEnd && !gained && failedStartOvers >= 2;
                    }
                    // The best iteration is kept; the next one goes on from this one's model.
                    if (rule.Record(Pseudo2DIteration, misfit)) {
                        keep();
                        FinalMisfit = misfit;
                        KeptIteration = Pseudo2DIteration;
                    }
                    if (settings.RobustWeighting)
                        ReweightDataRobust();
                    else
                        ReweightData();
                    writeBack();
                    progress.SetStatusText("Iteration " + std::to_string(Pseudo2DIteration) + " done, " +
                                           MisfitInWords(misfit, RunMisfitScale(), RunLogMisfit()));
                    progress.SetGauge(
                        static_cast<int>(std::nearbyint(static_cast<double>(Pseudo2DIteration) /
                                                        std::max(1, settings.IterationsNumber) * 100.0)));
                    if (IterationDone)
                        IterationDone(
                            Pseudo2DIteration, misfit,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                                .count());
                    progress.Breathe();
                    const bool more = Pseudo2DIteration < std::max(1, settings.IterationsNumber);
                    if (progress.StopRequested() && more) {
                        stopByUser();
                        break;
                    }
                    // A run that used every iteration asked ends as any run does, below.
                    if (startOversEnd && more) {
                        if (rule.LastIsNotBest())
                            restoreKept();
                        StopReason = rule.StopText(true);
                        break;
                    }
                    const bool stalled = more && rule.ShouldStop();
                    if (stalled || (more && startedOver && misfit > baseMisfit)) {
                        if (std::isfinite(rule.LastMisfit())) {
                            if (rule.LastIsNotBest())
                                restoreKept();
                            for (DataPointRecord &d : Pseudo2DData)
                                d.CurrentWeight = d.Weight;
                            lambda = settings.SmoothingValue;
                            startOver = true;
                            startOverMayEnd = stalled;
                            continue;
                        }
                        restoreKept();
                        StopReason = rule.StopText(true);
                        break;
                    }
                }
                if (StopReason.empty() && rule.LastIsNotBest()) {
                    restoreKept();
                    StopReason = rule.StopText(false);
                } else if (StopReason.empty() && rule.StillFalling()) {
                    LimitNote = rule.LimitText();
                }
            }
        } catch (const std::exception &e) {
            LastError = e.what();
            ok = false;
        }
        // A run whose misfit is not a number fitted nothing, whatever its iterations said.
        if (ok && prepared && !std::isfinite(FinalMisfit)) {
            LastError = NoMisfitText;
            ok = false;
        }
        // A set-up the engine refused leaves the section as it was.
        if (prepared)
            writeBack();
        // The outcome says how many observed values the run could not fit, and on the lin-log
        // scale the kept model's misfit of log data.
        if (ok && prepared && FinalMisfit != NoValue)
            FinalLogMisfit = RunLogMisfit();
        const std::string logMisfit = FinalLogMisfit == NoValue
                                          ? std::string()
                                          : "; " + MisfitInWords(FinalLogMisfit, MisfitScale::Log);
        const std::string leftOut = LeftOutValues > 0 ? "; " + LeftOutText(LeftOutValues) : std::string();
        if (!ok)
            progress.SetStatusText("Inversion failed");
        else if (!StopReason.empty())
            progress.SetStatusText(StoppedRunText(StopReason) + logMisfit + leftOut);
        else if (!LimitNote.empty())
            progress.SetStatusText(StoppedRunText(LimitNote) + logMisfit + leftOut);
        else
            progress.SetStatusText("Inversion complete, " +
                                   MisfitInWords(FinalMisfit, RunMisfitScale(), FinalLogMisfit) + leftOut);
        progress.SetGauge(0);
    }
    Pseudo2DIteration = 0;
    Report = nullptr;
    Settings = nullptr;
    return ok;
}

} // namespace qelt
