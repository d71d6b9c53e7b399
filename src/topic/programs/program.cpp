/*
 * Builds and frees evaluation programs by handing each topic node to the compiler for its operator
 * class. EvprogNew allocates a program and EvprogInit fills it; EvwrdCompile calls EvprogInit
 * again on the same program to put a word's expansion in its place.
 */
#include "topic/programs/program.h"

#include <new>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/programs.h"
#include "topic/model/attributes.h"
#include "topic/programs/leaf_programs.h"
#include "topic/programs/proximity_program.h"
#include "topic/programs/score_program.h"

namespace zum {
namespace {

// Frees all four kinds without looking at the operator, which may already have changed since the
// code was made.
void FreeCode(GlobalState* gsv, EvalProgram* program) {
  EvaccFree(gsv, program);
  EvpxeFree(gsv, program);
  EvwrdFree(gsv, program);
  EvfldFree(gsv, program);
}

}  // namespace

// The compilers read the tree into the standard containers, so running out of memory may also throw.
StatusCode EvprogNew(GlobalState* gsv, EvalProgram** out, TopicId topic, EvalContext* context) try {
  *out = nullptr;
  auto* program = HeapNew<EvalProgram>(gsv, gsv->root_heap);
  if (program == nullptr) return ReportError(gsv, msg::kProgramOutOfMemory);
  // Also runs when a compiler throws, before the handler below reports it.
  ScopeGuard undo([&] { EvprogFree(gsv, program); });

  ZUM_TRY(EvprogInit(gsv, program, topic, context));
  // Read after compiling, because compiling an assisted word may give the node a new stamp through
  // EvprogStamp.
  program->iid = static_cast<std::int16_t>(TopAttr(gsv, topic, TopicAttr::kIid));
  program->stamp = static_cast<std::int16_t>(TopAttr(gsv, topic, TopicAttr::kStamp));
  undo.dismiss();
  *out = program;
  return kOk;
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kProgramOutOfMemory);
}

StatusCode EvprogInit(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context) {
  // Needed for refilling: the new operator may belong to another class, and its compiler sets only
  // its own pointer.
  FreeCode(gsv, program);
  program->topic = topic;
  ZUM_TRY(TopGetOp(gsv, topic, &program->op));
  switch (TpopClass(program->op)) {
    case OperatorClass::kCombining:
      return EvaccCompile(gsv, program, topic, context);
    case OperatorClass::kProximity:
      return EvpxeCompile(gsv, program, topic);
    case OperatorClass::kWord:
      return EvwrdCompile(gsv, program, topic, context);
    case OperatorClass::kField:
      return EvfldCompile(gsv, program, topic);
    case OperatorClass::kPseudo:
      break;
  }
  return kFailed;
}

void EvprogFree(GlobalState* gsv, EvalProgram* program) {
  if (program == nullptr) return;
  FreeCode(gsv, program);
  HeapDelete(gsv, gsv->root_heap, program);
}

}  // namespace zum
