#pragma once
// What a long operation reports to, and polls, while it runs on the main thread: a 0–100
// gauge, a status text, a moment for the window to process pending events, and the stop
// request that a second click on the running command sets. Plain C++ so that the engines,
// which use no Qt, can take it; the main window implements it with its status bar, tests
// with counters.
#include <string>

namespace qelt
{

class Progress
{
  public:
    virtual ~Progress() = default;
    // Gauge position in percent; values outside 0..100 are clamped by the implementation.
    virtual void SetGauge(int percent) = 0;
    virtual void SetStatusText(const std::string &text) = 0;
    // Lets the window repaint and handle input (where a stop request arrives).
    virtual void Breathe() = 0;
    virtual bool StopRequested() const = 0;
};

// Reports nowhere and never stops; for callers that have no window.
class NoProgress final : public Progress
{
  public:
    void SetGauge(int) override {}
    void SetStatusText(const std::string &) override {}
    void Breathe() override {}
    bool StopRequested() const override { return false; }
};

} // namespace qelt
