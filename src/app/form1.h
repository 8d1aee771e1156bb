// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form1: Kestrelix's one window. It holds the state of the current video and
// wires the controls' events to the plain-C++ core; its handlers stay short.
// The implementation is split by role: form1_layout.cpp (controls, artwork),
// form1_lifecycle.cpp (load, close), form1_select.cpp (Select Video, probe
// reading), form1_preview.cpp (frame grab, time bar, preview drawing),
// form1_sizing.cpp (sliders, typed size), form1_conversion.cpp (Resize, Stop),
// form1_decoration.cpp (move, minimise, close, hover), form1_shell.cpp (shell
// actions), form1_panels.cpp (parked preset panels), form1_outside.cpp (videos
// from the command line and from drops), form1_spoken.cpp (what assistive
// technology is told). Its controls and the state of the current video are
// declared in form1_parts.h.
//
// Runs that wait inside runs (the runner's own rules: process/console_capture.h).
// The event pump of every wait is Form1::pumpEvents (one pass of
// QCoreApplication::processEvents); the progress animation and the preview's
// redraw call the same pump, and a modal dialog's event loop has the same
// effect. There are two runners: the window's (Form1::conApp: the probe and
// the frame grabs) and the conversion host's (Form3::conApp2: conversions).
//
// Who may re-enter. Every entry point that can run while a run waits, and what
// it does then:
//   defer       remembered and carried out when the run on the stack returns
//   pre-empt    takes over: the waiting run stops reading and does nothing more
//   replace     the waiting run is stopped, its tool ended, and a new run starts
//   refuse      nothing happens
//   run-nested  runs inside the wait; the waiting run goes on afterwards
//   end-tool    the waiting run's tool is ended from outside; the run reads what
//               the tool wrote as it ended and returns as after any end of its tool
//
//   entry point (handler)               policy      while ..., and how
//   ----------------------------------  ----------  --------------------------------------------------
//   time bar (tslide_Click)             defer       a probe or grab: RunNesting::deferIfBusy; the grab
//                                                   on the stack then grabs the bar's last second
//                                       run-nested  a conversion alone: the grab runs inside its wait
//   Select Video (Command6_Click)       pre-empt    a probe or grab: RunEpoch::advance, and its probe
//                                                   on the same runner ends the waiting run; a
//                                                   deferred time bar move is forgotten
//                                       run-nested  a conversion: the probe (and the file dialog)
//                                                   run inside its wait
//   a drop on the window (dropEvent),   defer, then answered at once, opened from the next pass of
//   a file given at start               as Select   whichever event loop runs (QTimer 0), by Select
//   (openOutsideVideos)                 Video       Video's own road
//   the probe's first frame grab        run-nested  on the same runner, from the probe's read handler:
//   (getvsize)                                      so it ends the probe's reading, which is done
//   Resize (Command9_Click, startconv2) replace     a conversion: RunEpoch::advance, its tool ended
//                                                   (endToolProcess), its runner replaced by a fresh
//                                                   one, on which the new conversion runs
//                                       run-nested  a probe or grab: the conversion runs to its end
//                                                   inside their wait
//   Stop (stop_Click, stopConversion)   pre-empt    a conversion: RunEpoch::advance and Cancel, the
//                                                   tools ended by name ("vv-ffmpeg.exe", then
//                                                   "v-ffmpeg.exe")
//                                       end-tool    a probe or grab: its run is not cancelled, but
//                                                   its tool is ended with the conversion's, since
//                                                   "vv-ffmpeg.exe" ends with "v-ffmpeg.exe". A
//                                                   probe's tool then reports its input as of
//                                                   unknown format, and the selection is refused
//                                                   with that message; a time bar grab leaves the
//                                                   frame file, and so the preview, as it was; a
//                                                   first frame missed at second 1 is grabbed at
//                                                   second 0, which runs once Stop has returned
//   the close (closeEvent, the close    pre-empt    everything: RunEpoch::close (no ticket holds
//   picture, the stop-signal notifier,  all         again), the window's runner dropped, one last
//   aboutToQuit: shutDown)                          pass of events, the host's runner dropped, the
//                                                   tools ended; every run on the stack returns
//   any handler after the close         refuse      Form1::dispatch; the pump no longer pumps, the
//                                                   read handlers no longer read
//   modal dialogs (the file dialog,     run-nested  their event loop pumps as the runner does, so the
//   message boxes)                                  rows above hold inside them; the waiting run
//                                                   reads nothing until the dialog closes; after
//                                                   one, a handler returns or checks isClosing
//   timers (time1's pictures, the run   run-nested  they draw and start no run
//   state ticker), sizing, panels,
//   Open Conversion Folder
//
// While a modal dialog is open inside a conversion's wait, the conversion is
// not read: its progress stands still, and a tool that has filled its pipe
// waits until the dialog closes.

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <future>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1_parts.h"
#include "app/ui_services.h"
#include "conversion/conversion_command.h"
#include "conversion/conversion_request.h"
#include "panels/presets.h"
#include "conversion/time_left.h"
#include "spoken/spoken_texts.h"
#include "platform/work_folders.h"
#include "process/console_capture.h"
#include "process/run_guard.h"

class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QSlider;
class QTimer;

namespace kx {

class ConsoleCapture;
class SpokenNotice;
class WarmGrabber;
class Form3;
struct ConversionResult;
struct ProbeExamination;

/// A file name as text to show: bytes that are no UTF-8 are visibly replaced.
/// Never a path to use.
QString displayName(const std::string& bytes);

class Form1 : public QWidget, private Form1Controls, private Form1State {
  Q_OBJECT
 public:
  /// `appFolder` is the application folder (tools, converted_files, tempf),
  /// as the file system's bytes: its name need not be UTF-8.
  Form1(std::string appFolder, UiServices services, QWidget* parent = nullptr);
  ~Form1() override;

  /// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a closed terminal) run
  /// the same shutdown as the close picture, from the event loop. For the
  /// program only: it takes the signals over for the whole process.
  void shutDownOnStopSignals();
  void Form_Load();
  /// Opens videos given from outside (the command line, a drop) as if the
  /// first had been chosen in Select Video's dialog; when several are given,
  /// the user is told that the first is the one opened.
  void openOutsideVideos(const std::vector<std::string>& paths);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window tests drive the handlers and reach the controls and the state
  // through this one type (tests/app).
  friend class Form1TestAccess;
  // The conversion host's side of the window (form1_conversion.cpp).
  class HostView;

  const std::string& appFolder() const { return appFolder_; }
  /// Where conversions and frame grabs write, chosen at load.
  const WorkFolders& workFolders() const { return workFolders_; }
  /// True from the first close request on: handlers that resume after it
  /// must not touch the window.
  bool isClosing() const { return epoch_.closed(); }
  /// Lets pending user-interface events run once, unless the window is
  /// closing: the pump of every wait (see the table at the top of this file).
  void pumpEvents();
  /// A modal message with one OK button.
  void tell(const QString& text);

  // ---- Lifecycle (form1_lifecycle.cpp)
  /// The three closing handlers, like the window's close event and the
  /// application's quit, all run shutDown.
  void Form_QueryUnload();
  void Form_Unload();
  void Form_Terminate();

  // ---- Video selection and probe (form1_select.cpp)
  void Command6_Click();
  static void AddFilter(FileDialogState& dialog, const QString& description, const QString& pattern);
  void initiate_vsize();
  ConsoleCapture::ReadResult conApp_ReadProcess(std::string_view readData);
  void refuseUnknownFormat();
  void File1_Click();
  /// Reads the probe's output for the format, the duration and the picture
  /// size; with a size, shows it and the first frame. False when the probe
  /// is read no further: a duration that is no number, a size beyond the
  /// limit, an unreadable frame file.
  bool getvsize(std::string_view conout);
  /// getvsize's steps once the probe gave a size: a size beyond the limit is
  /// refused with a message; any other is shown in the size boxes; then the
  /// first frame is grabbed and shown (false when its file is unreadable).
  void refuseOversizedVideo(const ProbeExamination& found);
  void showVideoSize(const ProbeExamination& found);
  bool previewFirstFrame();
  /// The duration in its label and as the time bar's end.
  void showDuration(const ProbeExamination& found);

  // ---- Frame grab, time bar and preview (form1_preview.cpp)
  void save_frame(std::int32_t frame_time);
  /// False when the frame file's header could not be read (the preview is
  /// left as it was).
  bool load_frame();
  void tslide_Click();
  bool scaleimage();
  void scaleimagetch();
  void scaleimagew();
  void scaleimageh();

  // ---- Target size (form1_sizing.cpp)
  void wslide_Click();
  void hslide_Click();
  void scaleframew(std::int32_t wvalue);
  void scaleframeh(std::int32_t hvalue);
  void textreswcalc(std::int32_t value);
  void textreshcalc(std::int32_t value);
  void handresbt_Click();
  void scaleframewm(std::int32_t wvalue);
  void scaleframehm(std::int32_t hvalue);

  // ---- Conversion (form1_conversion.cpp)
  void Command9_Click();
  /// The conversion the window's controls ask for now (no fit limit yet).
  ConversionRequest conversionRequest() const;
  /// With Fit in on, weighs the typed limit against the video and the option
  /// set and puts it in the settings for the command; false, with the user
  /// told why, when it cannot be met.
  bool checkFitLimit(std::optional<OptionSet> set, ConversionSettings& settings);
  void stop_Click();
  Form3* conversionHost() const { return form3_.get(); }

  // ---- A run seen from the desktop (form1_session.cpp)
  void conversionStarted(std::optional<std::int32_t> durationSeconds);
  void conversionProgressed(double videoSeconds);
  void conversionEnded(const ConversionResult& result);

  // ---- Presets and panels (form1_panels.cpp)
  void initCombo();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void chkComputer_Click();
  void chkMobile_Click();
  void cmdCancel_Click();

  // ---- Decoration (form1_decoration.cpp)
  void Image6_Click();
  void Image6_MouseMove();
  void Image7_Click();
  void Image7_MouseMove();
  void time1_Timer();

  // ---- Shell actions (form1_shell.cpp)
  void Command5_Click();
  void Image2_Click();
  void log_Click();
  void Command1_Click();

  // Spoken to assistive technology only
  SpokenNotice* notice_ = nullptr;
  ProgressSpeech progressSpeech_;

  void buildLayout();     // form1_layout.cpp
  void connectEvents();   // form1_layout.cpp
  /// The one close. The first call, from whichever closing handler, stops the
  /// window's runner and timer, lets pending events run once, drops the
  /// conversion host's runner, closes the other windows, ends each tool name
  /// once, closes this window and quits; later calls do nothing.
  void shutDown();

  // ---- Window's own helpers (layout, lifecycle, decoration, panels)
  void makeChrome();                 // form1_layout.cpp: one per group of controls
  void makeLeftColumn();
  void makeRightPanel();
  void makeFrames();
  void makeParkedSupport();
  void makeParkedPanels();
  /// Tab order, keyboard reach and the names assistive technology reads.
  void setKeyboardOrder();
  // ---- What assistive technology is told (form1_spoken.cpp)
  /// Names of the bar and the preview, labels tied to their controls, the notice.
  void makeSpokenParts();
  /// The progress bar's value and text, its description with them, and the
  /// announcement of a tenth reached.
  void showProgress(int value, const std::string& text);
  /// The preview is named for the time bar's second.
  void namePreviewForTimeBar();
  // The bar's text, then the running conversion's time left and speed.
  void describeProgressBar();
  void announce(const std::optional<std::string>& text);
  /// Wires a slider so that `handler` runs on the user's own actions only.
  void wireSliderClick(QSlider* slider, void (Form1::*handler)());
  /// Runs `handler` unless the window is closing.
  void dispatch(void (Form1::*handler)());
  void createRunner();               // form1_lifecycle.cpp
  void releaseRunner();
  void closeOtherWindows();
  /// The conversion host, made and loaded at its first use (form1_conversion.cpp).
  Form3& loadedConversionHost();
  void endToolProcesses();
  void createWorkFolders();
  void fillFolderLists();
  void installTimeBarBackground();   // form1_decoration.cpp
  void primePanels();                // form1_panels.cpp
  void applyPanel(PanelButton button);
  QWidget* panelControl(PanelControl control) const;
  void openHelpPage();               // form1_shell.cpp

  std::string appFolder_;
  // The portable layout until Form_Load makes the real choice.
  WorkFolders workFolders_ = portableWorkFolders(appFolder_);
  UiServices services_;
  std::unique_ptr<Form3> form3_;
  // The running conversion's estimate (form1_session.cpp); none between runs.
  std::optional<TimeLeftEstimator> runEstimate_;
  int launcherPercent_ = -1;  // last shown on the taskbar
  QTimer* runTicker_ = nullptr;
  void showRunState();
  // Background drag: armed by a left press on bare background only.
  bool dragArmed_ = false;
  bool systemMoveTried_ = false;
  bool systemMoveStarted_ = false;
  QPoint dragPressGlobal_;
  QPoint dragWindowStart_;
  // Decoded on a thread while the window is built; taken at the first paint.
  std::shared_future<QImage> backgroundDecode_;
  QImage background_;

  // ---- Selection, frame grab, preview and sizing helpers
  // (form1_select.cpp, form1_preview.cpp, form1_sizing.cpp)
  /// Which kind of conApp run raises ReadProcess now: only a probe's output
  /// is examined, so a frame grab can never start another grab.
  enum class ConAppRun { None, Probe, Grab };
  /// The conApp runs on the stack; a time bar move during one is deferred.
  RunNesting<ConAppRun> conAppRuns_;
  /// Closed by the close, advanced by every selection: a probe or grab whose
  /// ticket no longer holds when it returns draws nothing.
  RunEpoch epoch_;
  /// Runs one command on conApp (nothing if it was released), marking the run's
  /// kind for the output handler while it lasts. The tool's exit code.
  std::int32_t runOnConApp(const std::string& cmdLine, ConAppRun kind);
  /// Grabs and shows the time bar's frame, again while the bar moved during
  /// the grab, so the preview ends on the bar's last position.
  void showTimeBarFrames();
  /// Grabs again if the time bar moved while a run of conApp was waiting.
  void catchUpWithTimeBar();
  // ---- The warm grabber (form1_warm.cpp)
  /// The frame-grab command line for `frame_time`, as save_frame runs it.
  std::string frameGrabLine(std::int32_t frame_time) const;
  /// The selected video's grab server, for the time bar; none when it could
  /// not be started.
  std::shared_ptr<WarmGrabber> warm_;
  /// Counts the presses of Stop: a grab whose server Stop ended is over, as
  /// a one-shot grab ended by Stop is, and is not done again the one-shot way.
  std::uint64_t stopPresses_ = 0;
  void startWarmGrabber();
  void endWarmGrabber();
  /// Shows the time bar's frame through the warm grabber: the keyframe
  /// picture first, then the exact frame. False when the one-shot grab must
  /// show it (no server, or one that is stuck, dead or cannot do it).
  bool showWarmTimeBarFrame(const RunEpoch::Ticket& ticket);
  /// The frame file drawn as the time bar's frame (load_frame's time-bar way).
  void drawTimeBarPicture();
  /// While the time bar's handle is dragged, the keyframe picture of each
  /// position it passes: one request in flight, the newest position next;
  /// the exact frame follows where it is let go (tslide_Click).
  void wireTimeBarDrag();
  void tslide_Drag(int position);
  void sendDragRequest();
  void collectDragAnswers();
  void forgetDrag();
  QTimer* dragPoll_ = nullptr;
  std::optional<std::uint32_t> dragInFlight_;
  std::chrono::steady_clock::time_point dragSent_;
  bool dragPending_ = false;
  /// The application folder's and the selected video's short forms.
  std::string shortAppFolder() const;
  std::string shortVideoPath() const;
  /// True when every path the commands need has its short form (a video that
  /// is gone needs none: the tools say it is missing).
  bool commandPathsShort() const;
  /// commandPathsShort; when false the user is also told which folder stood
  /// in the way, and nothing may run.
  bool commandPathsReady();
  /// The selected video's path and file name, as the file system's bytes;
  /// textvid and vidtitle show them as text.
  std::string videoPath_;
  std::string videoTitle_;
  /// The frame file the grab writes; "" when the application folder has no
  /// short form (then there is no frame file to remove or inspect).
  std::string currentFrameFile() const;
  /// The new video gave no frame at all: the preview shows black at the size
  /// its frame would have been fitted to, and counts as loaded.
  void showBlackPreview();
  /// The current selection's probe gave a picture size (and grabbed a frame).
  bool selectionSized_ = false;
  bool probeSpoke_ = false;    // the current probe wrote anything at all
  bool probeRefused_ = false;  // it reported an unknown format
  /// After a probe that gave no size: no preview, and a message.
  void refuseSelection();
  /// Select Video's resets of the preview, the time bar and the sliders.
  void resetForSelection();
  /// Select Video from the moment its dialog has answered.
  void takeSelection(const OpenFileAnswer& answer);

  // ---- Drops (form1_outside.cpp)
  /// The local files a drag carries; empty when it carries none.
  static std::vector<std::string> droppedFiles(const QMimeData* data);
  /// Widgets that take drops of their own (line edits) leave file drops to
  /// the window.
  void routeFileDropsToWindow();
};

}  // namespace kx
