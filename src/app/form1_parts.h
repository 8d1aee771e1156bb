// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's controls and the state of its current video, each declared
// once here. Form1 holds both as private bases, so its own code names them
// bare; the window tests reach them through Form1TestAccess, never through a
// copy of this list.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "process/console_capture.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace kx {

class PictureBox;
class FlatButton;
class ClickableImage;

/// The state of a file dialog control (cd1, cd2, cmd1): its filter text grows
/// with AddFilter and persists between uses.
struct FileDialogState {
  QString filter;
  QString fileName;
  QString fileTitle;
};

/// The controls, under the object names the window gives them.
struct Form1Controls {
  // Window chrome
  ClickableImage* Image6 = nullptr;
  ClickableImage* Image7 = nullptr;
  ClickableImage* imdashoff = nullptr;
  ClickableImage* imdashon = nullptr;
  ClickableImage* imxoff = nullptr;
  ClickableImage* imxon = nullptr;
  ClickableImage* Image2 = nullptr;
  QTimer* time1 = nullptr;
  // Main commands and progress
  FlatButton* Command6 = nullptr;
  FlatButton* Command9 = nullptr;
  FlatButton* stop = nullptr;
  FlatButton* Command5 = nullptr;
  QProgressBar* pb2 = nullptr;
  QLabel* Label7 = nullptr;
  // Video information
  QLabel* Label8 = nullptr;
  QLabel* Label4 = nullptr;
  // Manual size entry
  QLabel* Label9 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* textresh = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* textresw = nullptr;
  FlatButton* handresbt = nullptr;
  // Fitting the result in a size
  QCheckBox* fitIn = nullptr;
  QLabel* fitLabel = nullptr;
  QLineEdit* fitMegabytes = nullptr;
  QLabel* fitUnit = nullptr;
  // Preview, size sliders, time bar
  QSlider* wslide = nullptr;
  QSlider* hslide = nullptr;
  PictureBox* Picture2 = nullptr;
  QSlider* tslide = nullptr;
  QLabel* Label5 = nullptr;
  // Conversion options
  QCheckBox* Check1 = nullptr;
  QLabel* Label12 = nullptr;
  QCheckBox* Check2 = nullptr;
  QLabel* Label13 = nullptr;
  // Frames
  std::array<QFrame*, 5> Shape{};  // Shape1..Shape5
  QFrame* Line2 = nullptr;
  // Parked support controls
  QLineEdit* txturl = nullptr;
  QLabel* textvid = nullptr;
  QLabel* vidtitle = nullptr;
  QLabel* vidresw = nullptr;
  QLabel* vidresh = nullptr;
  QLabel* SB2 = nullptr;
  PictureBox* Picture1 = nullptr;
  PictureBox* Picture3 = nullptr;
  PictureBox* Image1b = nullptr;
  PictureBox* pbox = nullptr;
  std::array<PictureBox*, 2> pb{};
  QListWidget* File1 = nullptr;
  QLabel* Dir1 = nullptr;  // the folder list: shows the folder it is set to
  FileDialogState cd1;
  FileDialogState cd2;
  FileDialogState cmd1;
  QTimer* Timer1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command7 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label6 = nullptr;
  ClickableImage* Image1a = nullptr;
  ClickableImage* log = nullptr;
  // Output panels
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QComboBox* Combo1 = nullptr;
  QComboBox* Combo2 = nullptr;
  QCheckBox* chkComputer = nullptr;
  QCheckBox* chkMobile = nullptr;
  // Download group
  FlatButton* Command1 = nullptr;
  FlatButton* cmdCancel = nullptr;
  QProgressBar* pb1 = nullptr;
  FlatButton* Command8 = nullptr;
};

/// What the window knows of the current video, and the runner of its probes
/// and frame grabs.
struct Form1State {
  std::unique_ptr<ConsoleCapture> conApp;
  bool flagvsize = false;
  bool flvyes = false;
  bool tslidech = false;
  bool dashon = false;
  bool xon = false;
  std::string duration;  // as the probe wrote it, "HH:MM:SS.xx"
  std::optional<std::int32_t> duration_sec;  // its whole seconds; none when they are no numbers
  std::string probeReport;  // the probe's text of the current video
  std::string fitReached;   // "resized-Trip.mp4 — 24.6 MB of 25 MB" of the last fitted conversion
  QString wid;
  std::int16_t hei = 0;
};

}  // namespace kx
