/*
 * Builds the chain of streams from a document to its tokens, and lets a caller's factory replace
 * either the whole chain or the stream under the lexer stage. MakeStream prefers the hook in a
 * slot to the standard maker. LexpipeNew applies it to the whole chain, and StandardPipeline to
 * the lower stream, so a hook for the whole chain bypasses the other one here.
 */
#include "text/documents/pipeline.h"

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "text/documents/default_stream.h"
#include "text/documents/lexer_stage.h"

namespace zum {

/// Made on first use; it goes with the root heap.
struct LexpipeHooks {
  struct Hook {
    // Null means that the standard maker is used.
    DstrFactory factory = nullptr;
    void* user_data = nullptr;
  };
  Hook pipeline;
  Hook default_stream;
};

namespace {

using Hook = LexpipeHooks::Hook;

StatusCode SetHook(GlobalState* gsv, Hook LexpipeHooks::*slot, Hook hook) {
  if (gsv->stream_hooks == nullptr) gsv->stream_hooks = HeapNew<LexpipeHooks>(gsv, gsv->root_heap);
  if (gsv->stream_hooks == nullptr) return kFailed;
  gsv->stream_hooks->*slot = hook;
  return kOk;
}

/// Makes a stream by the hook in `slot` if there is one, else by `standard`.
StatusCode MakeStream(GlobalState* gsv, Hook LexpipeHooks::*slot, StatusCode (*standard)(GlobalState*, Dstr**),
                      Dstr** out) {
  // A copy, so factory and user data stay paired even if the factory sets hooks itself.
  const Hook hook = gsv->stream_hooks != nullptr ? gsv->stream_hooks->*slot : Hook();
  Dstr* made = nullptr;
  const StatusCode status = hook.factory != nullptr ? hook.factory(gsv, hook.user_data, &made) : standard(gsv, &made);
  *out = status == kOk ? made : nullptr;
  // Success without a stream counts as failure. A factory that fails must clean up what it made,
  // since its pointer is dropped here.
  return *out != nullptr ? kOk : kFailed;
}

StatusCode StandardPipeline(GlobalState* gsv, Dstr** out) {
  // Frees the lexer stage if the stream under it cannot be made.
  ScopedDstr stage(gsv);
  ZUM_TRY(DstrLexNew(gsv, stage.out()));
  ZUM_TRY(MakeStream(gsv, &LexpipeHooks::default_stream, DstrDftNew, &stage->upstream));
  *out = stage.release();
  return kOk;
}

}  // namespace

StatusCode LexpipeNew(GlobalState* gsv, Dstr** out) {
  return MakeStream(gsv, &LexpipeHooks::pipeline, StandardPipeline, out);
}

StatusCode LexpipeSetStreamHook(GlobalState* gsv, DstrFactory factory, void* user_data) {
  return SetHook(gsv, &LexpipeHooks::pipeline, {factory, user_data});
}

StatusCode LexpipeSetDefaultHook(GlobalState* gsv, DstrFactory factory, void* user_data) {
  return SetHook(gsv, &LexpipeHooks::default_stream, {factory, user_data});
}

}  // namespace zum
