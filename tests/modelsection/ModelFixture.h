#pragma once
// Shared helpers for the model tests: an evenly spaced model and an event log.
#include "core/ModelSection.h"

#include <string>
#include <vector>

namespace qelt::test
{

inline arofdoubleM Spaced(int count, double step, double start = 0.0)
{
    arofdoubleM v;
    for (int i = 0; i < count; ++i)
        v.push_back(start + step * i);
    return v;
}

// Records every event and notice of a model, in order.
struct EventLog {
    std::vector<std::string> events;
    void attach(ModelSection &m)
    {
        m.OnAfterChangingParameter = [this] { events.push_back("parameter"); };
        m.OnChangingGrid = [this] { events.push_back("grid"); };
        m.OnNotice = [this](ModelNotice n) {
            switch (n) {
            case ModelNotice::RenderNeeded:
                events.push_back("render");
                break;
            case ModelNotice::RedrawNeeded:
                events.push_back("redraw");
                break;
            case ModelNotice::ExtentChanged:
                events.push_back("extent");
                break;
            case ModelNotice::ReferenceElevationChanged:
                events.push_back("elevation");
                break;
            }
        };
    }
    int count(const std::string &e) const
    {
        int n = 0;
        for (const auto &x : events)
            n += x == e;
        return n;
    }
};

// A model of cols x rows cells, columns 10 wide, rows 5 thick, no topography.
inline void MakeModel(ModelSection &m, int cols, int rows, double halfSpace = 100.0)
{
    m.CreateModel(Spaced(cols + 1, 10.0), Spaced(rows + 1, 5.0), halfSpace, {});
}

} // namespace qelt::test
