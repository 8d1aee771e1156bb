// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/warm_grabber.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "common/text.h"

namespace kx {
namespace {

// A name no other FIFO of this or any other window has at the same time.
std::string fifoName(const std::string& folder) {
  static std::atomic<unsigned> serial{0};
  return folder + "/.kx-grab-requests." + std::to_string(getpid()) + "." + std::to_string(++serial);
}

}  // namespace

WarmGrabber::WarmGrabber(std::string tool, std::string fifoFolder, int idleMs)
    : tool_(std::move(tool)), fifoFolder_(std::move(fifoFolder)), idleMs_(idleMs) {}

WarmGrabber::~WarmGrabber() { stop(); }

bool WarmGrabber::start() {
  stop();
  const std::string fifo = fifoName(fifoFolder_);
  if (mkfifo(fifo.c_str(), 0600) != 0) return false;
  // Read and write: opening never waits for the server, and a write never
  // meets a FIFO without a reader (no SIGPIPE in the window).
  requests_ = UniqueFd(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ChildPlan plan;
  plan.argv = {tool_, std::string(grabserve::kServeOption), fifo, std::to_string(idleMs_)};
  plan.lookup = ChildPlan::Lookup::AsGiven;
  plan.pipes = {{1}};
  plan.nonBlockingReads = true;
  plan.deathSignal = SIGKILL;  // nothing to finish: it dies with the window
  std::optional<Child> child = requests_ ? startChild(plan) : std::nullopt;
  if (!child) {
    unlink(fifo.c_str());
    requests_.reset();
    return false;
  }
  child_ = std::move(*child);
  // The server removes the name once it has opened it; one that never got so
  // far leaves it to whoever stops it.
  fifoPath_ = fifo;
  return true;
}

bool WarmGrabber::running() {
  if (child_.pid() == 0) return false;
  if (child_.tryWait()) {
    stop();
    return false;
  }
  return true;
}

void WarmGrabber::stop() {
  if (const pid_t pid = child_.pid(); pid > 0) {
    // The group the server made for itself, and the server in case it had
    // not made it yet.
    if (getpgid(pid) == pid) kill(-pid, SIGKILL);
    child_.signal(SIGKILL);
    child_.wait();
  }
  child_ = Child();
  requests_.reset();
  answers_.clear();
  if (!fifoPath_.empty()) unlink(fifoPath_.c_str());
  fifoPath_.clear();
}

std::optional<std::uint32_t> WarmGrabber::request(const std::string& commandLine, grabserve::Pictures pictures, int fitWidth,
                                                  int fitHeight) {
  if (!running()) return std::nullopt;
  const std::uint32_t id = ++lastId_;
  // A stuck server fills the FIFO; a write that does not go through whole is
  // a server given up.
  if (!writeAll(requests_.get(), grabserve::encode(grabserve::Request{id, pictures, fitWidth, fitHeight,
                                                                      commandLine}))) {
    stop();
    return std::nullopt;
  }
  return id;
}

std::optional<grabserve::Answer> WarmGrabber::next(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool broken = false;
    if (auto answer = grabserve::takeAnswer(answers_, broken)) return answer;
    if (broken || child_.pid() == 0) {
      stop();
      return std::nullopt;
    }
    // Whatever has come is always read, even with no time left to wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{child_.pipe(0).get(), POLLIN, 0};
    const int got = poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = read(ready.fd, buf, sizeof buf);
    if (n > 0) {
      answers_.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      stop();  // it ended
      return std::nullopt;
    }
  }
}

}  // namespace kx
