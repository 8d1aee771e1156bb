// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/grab_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <string>
#include <vector>
#include <memory>
#include <optional>
#include <utility>

#include "common/grab_server_protocol.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "mediatool/frame_file.h"
#include "mediatool/legacy_request.h"
#include "mediatool/window_grab.h"
#include "process/command_line.h"

namespace kx::media {
namespace {

using grabserve::Answer;
using grabserve::Request;
using grabserve::Stage;

// The JPEGs of the last seconds grabbed from the open video, newest first.
class GrabCache {
 public:
  const std::string* find(std::int64_t second) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first != second) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front().second;
    }
    return nullptr;
  }
  void keep(std::int64_t second, std::string jpeg) {
    entries_.emplace_front(second, std::move(jpeg));
    if (entries_.size() > kGrabCacheSeconds) entries_.pop_back();
  }
  void clear() { entries_.clear(); }

 private:
  std::list<std::pair<std::int64_t, std::string>> entries_;
};

class GrabServer {
 public:
  explicit GrabServer(UniqueFd requests) : requests_(std::move(requests)) {}

  int run(int idleMs) {
    for (;;) {
      pollfd pending{requests_.get(), POLLIN, 0};
      const int ready = poll(&pending, 1, idleMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;  // an idle minute: the window starts another when it needs one
      if (!readRequests()) return 0;
      // Only the newest request counts; older ones waited in vain.
      while (!queue_.empty()) {
        Request request = std::move(queue_.front());
        queue_.erase(queue_.begin());
        if (!queue_.empty()) {
          if (!answer({request.id, Stage::Abandoned, 0, {}})) return 0;
          continue;
        }
        if (!serve(request)) return 0;
      }
    }
  }

 private:
  // False once the window has gone (its end of the FIFO closed) or the FIFO broke.
  bool readRequests() {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(requests_.get(), buf, sizeof buf);
      if (n > 0) {
        buffer_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      return false;
    }
    bool broken = false;
    while (auto request = grabserve::takeRequest(buffer_, broken)) queue_.push_back(std::move(*request));
    return !broken;
  }

  // Asked between two packets: a newer request waits.
  bool newerRequest() {
    if (!queue_.empty()) return true;
    pollfd pending{requests_.get(), POLLIN, 0};
    if (poll(&pending, 1, 0) <= 0) return false;
    if (!readRequests()) gone_ = true;
    return gone_ || !queue_.empty();
  }

  bool answer(const Answer& answer) { return writeAll(STDOUT_FILENO, grabserve::encode(answer)); }

  bool serve(const Request& request) {
    std::vector<std::string> argv = splitCommandLine(request.commandLine);
    if (!argv.empty()) argv.erase(argv.begin());  // the tool's own path
    const std::optional<WindowGrab> grab = windowGrabOf(parseLegacyArgs(argv));
    if (!grab) return answer({request.id, Stage::Unsupported, 1, {}});
    if (const auto refusal = refusedBeforeGrab(*grab))
      return answer({request.id, Stage::Exact, refusal->exitCode, refusal->messages});
    // The path may name another file than the one held open (replaced on
    // disk, or another video): open it afresh.
    if (!video_ || path_ != grab->video || !video_->stillNames(grab->video)) {
      cache_.clear();
      video_.reset();
      path_ = grab->video;
      std::string reason;
      video_ = VideoFrames::open(grab->video, reason);
      if (!video_) {
        const GrabOutcome failed = unopened(*grab, reason);
        return answer({request.id, Stage::Exact, failed.exitCode, failed.messages});
      }
    }
    const std::string* cached = request.pictures == grabserve::Pictures::KeyframeOnly ? nullptr : cache_.find(grab->second);
    if (const std::string* jpeg = cached) {
      if (replaceFrameFile(grab->output, *jpeg)) return answer({request.id, Stage::Exact, 0, {}});
    }
    const Abandon abandon = [this] { return newerRequest(); };
    // A step forward reaches the exact frame about as soon as a keyframe
    // picture: that picture would only cost the step its head start.
    const bool keyframeFirst = request.pictures == grabserve::Pictures::KeyframeOnly ||
                               (request.pictures == grabserve::Pictures::KeyframeThenExact &&
                                !video_->reachesByDecodingOn(grab->second));
    if (keyframeFirst) {
      const GrabOutcome keyframe = grabKeyframeFrom(*video_, *grab, request.fitWidth, request.fitHeight, abandon);
      if (gone_) return false;
      if (!queue_.empty()) return answer({request.id, Stage::Abandoned, 0, {}});
      if (!answer({request.id, Stage::Keyframe, keyframe.exitCode, keyframe.messages})) return false;
      if (request.pictures == grabserve::Pictures::KeyframeOnly) return true;
    }
    const GrabOutcome exact = grabFrom(*video_, *grab, PastEnd::LastFrame, abandon);
    if (gone_) return false;
    if (!queue_.empty()) return answer({request.id, Stage::Abandoned, 0, {}});
    if (exact.exitCode == 0) cache_.keep(grab->second, exact.jpeg);
    return answer({request.id, Stage::Exact, exact.exitCode, exact.messages});
  }

  UniqueFd requests_;
  std::string buffer_;
  std::vector<Request> queue_;
  bool gone_ = false;
  std::unique_ptr<VideoFrames> video_;
  std::string path_;
  GrabCache cache_;
};

}  // namespace

int runGrabServer(const std::string& fifoPath, int idleMs) {
  // Its own group, so that the window ends it and anything it may start in
  // one call; and behind a conversion for the processor.
  setpgid(0, 0);
  setpriority(PRIO_PROCESS, 0, kGrabServerNice);
  // A window that went away is seen as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  UniqueFd requests(open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!requests) return 1;
  // Only the window's own FIFO: a name someone else put in its place would
  // let them have frames written wherever this user may write.
  struct stat st {};
  if (fstat(requests.get(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) return 1;
  unlink(fifoPath.c_str());
  return GrabServer(std::move(requests)).run(idleMs);
}

}  // namespace kx::media
