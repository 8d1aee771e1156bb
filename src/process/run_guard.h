// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two small tools that every handler waiting in a run uses, as the note at
// the top of process/console_capture.h describes (the window's own table of
// who may re-enter is at the top of app/form1.h): a RunNesting with its RAII
// Scope (which runs of one owner are on the stack, and a request that came
// while one was) and a RunEpoch with its Tickets (whether what a handler
// started still stands once its run returns).

#include <cstdint>
#include <memory>

namespace kx {

/// The runs of one owner that are on the stack. Kind names what a run is for
/// (a probe, a frame grab); its value-initialised state means "no run".
template <class Kind>
class RunNesting {
 public:
  /// Marks a run of `kind` for as long as it lasts; nested scopes restore the
  /// outer run's kind when they end.
  class Scope {
   public:
    Scope(RunNesting& nesting, Kind kind) : nesting_(nesting), outer_(nesting.innermost_) {
      nesting_.innermost_ = kind;
      ++nesting_.depth_;
    }
    ~Scope() {
      --nesting_.depth_;
      nesting_.innermost_ = outer_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunNesting& nesting_;
    Kind outer_;
  };

  /// True while at least one run is on the stack.
  bool busy() const { return depth_ > 0; }
  /// The kind of the run nearest the top of the stack; Kind{} when none.
  Kind innermost() const { return innermost_; }

  /// A request that would start a run while one is on the stack is remembered
  /// here instead of nesting: true when it was deferred.
  bool deferIfBusy() {
    if (!busy()) return false;
    deferred_ = true;
    return true;
  }
  bool hasDeferred() const { return deferred_; }
  void forgetDeferred() { deferred_ = false; }

 private:
  int depth_ = 0;
  Kind innermost_{};
  bool deferred_ = false;
};

/// The owner's fresh starts. advance() marks one (a new selection, a Stop, a
/// replaced conversion), close() the last (the owner is going); a Ticket taken
/// before a run says afterwards whether neither happened and the owner is still
/// there. The owner holds the epoch by value; tickets never keep it alive.
class RunEpoch {
  struct State {
    std::uint32_t generation = 0;
    bool closed = false;
  };

 public:
  class Ticket {
   public:
    /// True when, since the ticket was taken, the owner has not gone, not
    /// closed and not started afresh.
    bool holds() const {
      const auto state = state_.lock();
      return state && !state->closed && state->generation == generation_;
    }
    /// True while the owner exists, whatever it started or closed since.
    bool ownerAlive() const { return !state_.expired(); }

   private:
    friend class RunEpoch;
    explicit Ticket(const std::shared_ptr<State>& state) : state_(state), generation_(state->generation) {}
    std::weak_ptr<State> state_;
    std::uint32_t generation_;
  };

  RunEpoch() = default;
  RunEpoch(const RunEpoch&) = delete;
  RunEpoch& operator=(const RunEpoch&) = delete;

  Ticket ticket() const { return Ticket(state_); }
  void advance() { ++state_->generation; }
  /// From here on no ticket holds, old or new.
  void close() { state_->closed = true; }
  bool closed() const { return state_->closed; }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
