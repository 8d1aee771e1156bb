// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion seen from outside the window: the estimate in the bar's
// tooltip and the window's title, progress on the taskbar, no sleep while it
// runs, and a notice when it ends out of sight.

#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <optional>

#include "app/form1.h"
#include "app/session_services.h"
#include "common/text.h"
#include "conversion/conversion_notice.h"
#include "conversion/conversion_progress.h"
#include "conversion/conversion_view.h"
#include "conversion/time_left.h"

namespace kx {
namespace {

const QString kIdleTitle = QStringLiteral("Kestrelix");

double clockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uintmax_t fileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Form1::conversionStarted(std::optional<std::int32_t> durationSeconds) {
  const double duration = durationSeconds.value_or(0);
  // The hold check must come before the emplace below, because the emplace makes runEstimate_
  // non-empty. That way only a run's first start takes the sleep hold, and the single release in
  // conversionEnded matches it.
  const bool fresh = !runEstimate_;
  // A second Resize replaces the run: its estimate starts again, the hold stays.
  runEstimate_.emplace(duration, clockSeconds());
  // No percentage equals -1, so the next showRunState always sends the taskbar progress, even when
  // the bar still shows the previous run's value.
  launcherPercent_ = -1;
  if (fresh && services_.session) services_.session->inhibitSleep(true);
  // The ticker is created once with the window as its parent and is reused by later runs;
  // conversionEnded only stops it.
  if (!runTicker_) {
    // Also between the tool's reports, so that a stall shows.
    runTicker_ = new QTimer(this);
    runTicker_->setInterval(1000);
    connect(runTicker_, &QTimer::timeout, this, [this] { showRunState(); });
  }
  runTicker_->start();
  showRunState();
}

void Form1::conversionProgressed(double videoSeconds) {
  // Reports that arrive after conversionEnded, or before any start, are dropped.
  if (!runEstimate_) return;
  runEstimate_->sample(videoSeconds, clockSeconds());
  showRunState();
}

// The percentage comes from the bar that showProgress sets; the taskbar gets it as a fraction,
// e.g. 42 becomes 0.42.
void Form1::showRunState() {
  if (!runEstimate_ || isClosing()) return;
  const auto estimate = runEstimate_->estimate(clockSeconds());
  const int percent = pb2->value();
  const QString tip = QString::fromStdString(runTipText(estimate));
  // The tooltip and title are written only when their text changes, so the ticker's calls between
  // reports cost nothing while the estimate holds still.
  if (pb2->toolTip() != tip) {
    pb2->setToolTip(tip);
    describeProgressBar();
  }
  const QString title = QString::fromStdString(runTitleText(percent, estimate));
  if (windowTitle() != title) setWindowTitle(title);
  if (services_.session && percent != launcherPercent_) {
    launcherPercent_ = percent;
    services_.session->showLauncherProgress(percent / 100.0);
  }
}

void Form1::conversionEnded(const ConversionResult& result) {
  // fitReached is filled before the run check, so a finished fitted output gets its text even when
  // no run was tracked.
  if (result.end == ConversionResult::End::Finished && result.fitLimitBytes)
    fitReached = fittedNoticeBody(baseName(result.outputPath), fileBytes(result.outputPath), *result.fitLimitBytes);
  if (!runEstimate_) return;
  runEstimate_.reset();
  if (runTicker_) runTicker_->stop();
  setWindowTitle(kIdleTitle);
  pb2->setToolTip(QString());
  describeProgressBar();
  if (!services_.session) return;
  services_.session->showLauncherProgress(std::nullopt);
  services_.session->inhibitSleep(false);
  // The user pressed Stop, or is looking at the window: nothing to tell.
  if (result.end == ConversionResult::End::Stopped || isActiveWindow() || isClosing()) return;
  if (result.end == ConversionResult::End::Finished) {
    const std::string body = result.fitLimitBytes ? fitReached
                                                  : finishedNoticeBody(baseName(result.outputPath),
                                                                       fileBytes(result.outputPath),
                                                                       fileBytes(result.videoPath));
    services_.session->notify(QString::fromLatin1(kFinishedNoticeSummary),
                              QFile::decodeName(QByteArray::fromStdString(body)),
                              [window = QPointer<Form1>(this)] {
                                if (window && !window->isClosing()) window->Command5_Click();
                              });
  } else {
    services_.session->notify(QString::fromLatin1(kFailedNoticeSummary),
                              QFile::decodeName(QByteArray::fromStdString(result.message)), {});
  }
}

}  // namespace kx
