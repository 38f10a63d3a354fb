#include "app/StatusBarProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace qelt
{

StatusBarProgress::StatusBarProgress(QStatusBar *bar) : QObject(bar)
{
    gauge_ = new QProgressBar(bar);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(false);
    gauge_->setMaximumWidth(160);
    text_ = new QLabel(bar);
    bar->addWidget(gauge_);
    // Most of the bar: a run's outcome is read whole.
    bar->addWidget(text_, 3);
}

void StatusBarProgress::SetGauge(int percent)
{
    gauge_->setValue(std::clamp(percent, 0, 100));
}

void StatusBarProgress::SetStatusText(const std::string &text)
{
    text_->setText(QString::fromStdString(text));
}

void StatusBarProgress::Breathe()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qelt
