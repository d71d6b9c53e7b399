#include "core/tasks/gate.h"

#include "core/runtime/sync.h"
#include "core/tasks/reentry.h"
#include "core/tasks/scheduler.h"

namespace zum {
namespace {

ApiEntry* InnermostEntry(const GlobalState* gsv) {
  return static_cast<ApiEntry*>(platform::Get(gsv->scheduler->entry_slot));
}

void TakeApiLock(GlobalState* gsv) {
  SEM_wait(gsv, &gsv->ApiLock);
  platform::Set(gsv->scheduler->outside_slot, nullptr);
}

// During start-up there is no lock yet, and so no outside.
void ReleaseApiLock(GlobalState* gsv) {
  if (gsv->ApiLock.native == nullptr) return;
  platform::Set(gsv->scheduler->outside_slot, gsv);
  SEM_post(gsv, &gsv->ApiLock);
}

TaskLocals* OwnLocals(GlobalState* gsv) {
  Task* task = TASK_current(gsv);
  return task != nullptr ? &task->locals : &gsv->taskless_locals;
}

// What the root task's locals say of work in progress concerns the thread that was there before, which puts it back
// itself when its callback returns.
void ForgetWorkInProgress(TaskLocals* locals) {
  *locals = {.file_mask = locals->file_mask, .topic_state = locals->topic_state};
}

// A preemptive task runs beside the holder of the `ApiLock`, and has no business with the lock or with what it guards.
bool RunsPreemptively(GlobalState* gsv) {
  const Task* task = TASK_current(gsv);
  if (task == nullptr) return false;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  return task->flags.has(TaskFlag::kPreemptive);
}

}  // namespace

ApiEntry::ApiEntry(GlobalState* gsv) : gsv_(gsv->scheduler != nullptr ? gsv : nullptr) {
  if (gsv_ == nullptr) return;
  TakeApiLock(gsv);
  outer_ = InnermostEntry(gsv);
  platform::Set(gsv->scheduler->entry_slot, this);

  if (THREAD_attach(gsv) != kOk) {
    guest_locals_ = gsv->scheduler->root->locals;
    gsv->locals = &guest_locals_;
    ForgetWorkInProgress(gsv->locals);
    return;
  }
  gsv->locals = OwnLocals(gsv);
  if (outer_ == nullptr && TASK_current(gsv) == gsv->scheduler->root) ForgetWorkInProgress(gsv->locals);
}

ApiEntry::~ApiEntry() {
  if (gsv_ == nullptr) return;
  platform::Set(gsv_->scheduler->entry_slot, outer_);
  gsv_->locals = &gsv_->scheduler->root->locals;
  THREAD_detach(gsv_);
  ReleaseApiLock(gsv_);
}

Reentry::Reentry(GlobalState* gsv) {
  if (gsv->scheduler != nullptr && platform::Get(gsv->scheduler->outside_slot) != nullptr) entry_.emplace(gsv);
}

Callout::Callout(GlobalState* gsv) {
  if (gsv == nullptr || gsv->root == nullptr || RunsPreemptively(gsv)) return;
  gsv_ = gsv;
  saved_ = *gsv->locals;
  ++gsv->callback_depth;
  if (gsv->scheduler == nullptr) return;
  was_attached_ = THREAD_detach(gsv) == kOk;
  ReleaseApiLock(gsv);
}

Callout::~Callout() {
  if (gsv_ == nullptr) return;
  if (gsv_->scheduler != nullptr) return_to_library();
  --gsv_->callback_depth;
  gsv_->locals->pending_status = saved_.pending_status;
}

// Meanwhile the root task may have been taken by another thread, or given up by the one that had it.
void Callout::return_to_library() {
  TakeApiLock(gsv_);
  ApiEntry* entry = InnermostEntry(gsv_);
  if (was_attached_ || entry != nullptr) THREAD_attach(gsv_);
  const bool guest = entry != nullptr && THREAD_self(gsv_) == nullptr;
  gsv_->locals = guest ? &entry->guest_locals_ : OwnLocals(gsv_);
  *gsv_->locals = saved_;
}

}  // namespace zum
