// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QCoreApplication>

#include <stdexcept>

#include "common/tool_paths.h"
#include "test_support.h"

namespace kxtest {
namespace fs = std::filesystem;

// Each shown filter is recorded, then the next queued answer is taken. An empty queue gives a
// default-constructed answer, the same one willCancel queues.
kx::OpenFileAnswer ScriptedFileDialog::ask(const QString& filter) {
  filters.push_back(filter);
  if (answers.empty()) return {};
  kx::OpenFileAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedFileDialog::willChoose(const fs::path& path) {
  // The answer carries the full path, with the file name as its title.
  answers.push_back({path.string(), path.filename().string()});
}

void ScriptedFileDialog::willCancel() { answers.push_back({}); }

fs::path toolPath(const fs::path& appFolder, Tool tool) {
  // Probe and Grab map to probePath and converterPath, each worked out from the folder as a
  // string.
  return tool == Tool::Probe ? fs::path(kx::tools::probePath(appFolder.string()))
                             : fs::path(kx::tools::converterPath(appFolder.string()));
}

fs::path makeAppFolder(const std::string& name, bool withMediaTool) {
  const fs::path folder = freshDir(name);
  // Both tool directories are created even without the tool, so a later putStandIn or lookup finds
  // its folder.
  fs::create_directories(toolPath(folder, Tool::Probe).parent_path());
  fs::create_directories(toolPath(folder, Tool::Grab).parent_path());
  if (!withMediaTool) return folder;
  const fs::path built = appDir();
  for (const Tool tool : {Tool::Probe, Tool::Grab}) {
    const fs::path from = toolPath(built, tool);
    // A missing built tool throws rather than leaving a half-filled folder. The job converter, by
    // contrast, is copied only when present.
    if (!fs::exists(from)) throw std::runtime_error("media tool not built: " + from.string());
    fs::copy_file(from, toolPath(folder, tool), fs::copy_options::overwrite_existing);
  }
  const fs::path job = kx::tools::jobConverterPath(built.string());
  if (fs::exists(job))
    fs::copy_file(job, kx::tools::jobConverterPath(folder.string()), fs::copy_options::overwrite_existing);
  return folder;
}

void putStandIn(const fs::path& appFolder, Tool tool, const fs::path& program) {
  const fs::path to = toolPath(appFolder, tool);
  fs::create_directories(to.parent_path());
  fs::copy_file(program, to, fs::copy_options::overwrite_existing);
  // Owner gets full rights and everyone else gets execute, so the copy can be started as the tool.
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

// The services point at this fixture's recorders. The header declares them before form_, so they
// are built first and outlive the window.
WindowFixture::WindowFixture(const fs::path& appFolder, bool load, kx::SessionServices* session)
    : form_(std::make_unique<kx::Form1>(appFolder.string(),
                                        kx::UiServices{&dialog, &messages, &shell, [this](std::string_view name) {
                                                         // Each tool name the window ends is recorded, then
                                                         // the process is still ended for real.
                                                         endedTools.emplace_back(name);
                                                         kx::KillProcess(name);
                                                       },
                                                       session})) {
  if (load) form_->Form_Load();
}

WindowFixture::~WindowFixture() = default;

void drainEvents() {
  // Five passes let events posted by earlier events run, without waiting for any timer.
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
}

}  // namespace kxtest
