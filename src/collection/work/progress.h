#pragma once

#include "collection/status/notices.h"

namespace zum {

/// Tells the application how far running work has come: 1 percent when it is made, and 99 when it goes.
class WorkProgress {
 public:
  WorkProgress(GlobalState* gsv, CollectionHandle* collection, ProgressOperation operation)
      : gsv_(gsv), collection_(collection), operation_(operation) {
    tell(kBegun);
  }
  ~WorkProgress() { tell(kEnded); }
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;

  static constexpr int kBegun = 1;
  static constexpr int kEnded = 99;

  void tell(int percent) const { AdmnNotifyProgress(gsv_, collection_, operation_, ProgressPhase::kRunning, percent); }

 private:
  GlobalState* gsv_;
  CollectionHandle* collection_;
  ProgressOperation operation_;
};

/// As a `ProgressNotice` for the engine.
template <ProgressOperation Operation>
void TellProgress(GlobalState* gsv, CollectionHandle* collection, int percent) {
  AdmnNotifyProgress(gsv, collection, Operation, ProgressPhase::kRunning, percent);
}

}  // namespace zum
