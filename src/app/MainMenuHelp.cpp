/*
 * Hooks a menu tracker onto the main window's menu bar. Clicks on items tagged with the switch tag
 * leave the menu open. An item's status tip goes as a hint into a tool window that is built on
 * first use and kept on top.
 */
#include "app/MainMenuHelp.h"

#include "platform/MenuTracking.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qelt
{

MainMenuHelp::MainMenuHelp(QMainWindow *window)
    : QObject(window), window_(window), tracker_(new MenuTracker(this))
{
    tracker_->Tracking = true;
    tracker_->OnTrack = [](QMenu *, QAction *item, bool &mayClose) {
        mayClose = item->data().toInt() != MenuSwitchTag;
    };
    tracker_->OnHint = [this](QAction *item) {
        // The hint of an item is its status tip.
        if (!item->statusTip().isEmpty())
            ShowHint(item->statusTip());
    };
    tracker_->Watch(window->menuBar());
}

QWidget *MainMenuHelp::HelpInfoWindow()
{
    if (!help_) {
        help_ = new QWidget(window_, Qt::Tool);
        help_->setWindowTitle(QStringLiteral("Help info"));
        auto *layout = new QVBoxLayout(help_);
        text_ = new QPlainTextEdit;
        text_->setReadOnly(true);
        layout->addWidget(text_);
        help_->resize(320, 160);
    }
    return help_;
}

QPlainTextEdit *MainMenuHelp::HelpInfoText()
{
    // Builds the window and its text box on first call; until then text_ is null.
    HelpInfoWindow();
    return text_;
}

void MainMenuHelp::ShowHint(const QString &hint)
{
    QWidget *w = HelpInfoWindow();
    text_->setPlainText(MenuHintText(hint));
    if (!w->isVisible()) {
        // The on-top flag is set only when the window is hidden; a visible window just gets its
        // text replaced.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        w->show();
    }
}

} // namespace qelt
