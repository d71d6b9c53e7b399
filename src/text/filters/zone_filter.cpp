#include "text/filters/zone_filter.h"

#include "text/zones/zone_state.h"

namespace zum {
namespace {

ZoneState* StateOf(Dstr* filter) { return static_cast<ZoneState*>(static_cast<DstrFilter*>(filter)->private_data); }

StatusCode Open(GlobalState*, Dstr* filter, const DstrDocRef*) {
  StateOf(filter)->open();
  return kOk;
}

int Next(GlobalState*, Dstr* filter) { return StateOf(filter)->next(); }

void FreePrivate(GlobalState* gsv, DstrFilter* filter) { HeapDelete(gsv, gsv->root_heap, StateOf(filter)); }

}  // namespace

StatusCode FltZoneInit(GlobalState* gsv, DstrFilter* filter) {
  ZUM_TRY(FltSetup(gsv, filter, Open, Next, sizeof(ZoneState)));
  auto* state = new (filter->private_data) ZoneState(gsv, filter);
  filter->free_private = FreePrivate;
  return state->configure(filter->spec);
}

}  // namespace zum
