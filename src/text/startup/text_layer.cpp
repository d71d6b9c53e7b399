#include "text/startup/text_layer.h"

#include "core/base/global_state.h"
#include "core/runtime/shutdown.h"
#include "text/compound/compound_stream.h"
#include "text/filters/filter.h"

namespace zum {

StatusCode StartTextLayer(GlobalState* gsv) {
  ZUM_TRY(FltCacheInit(gsv));
  UTL_push_cleanup(gsv, FltCacheTerm);
  gsv->compound_services = CompoundServiceTable();
  return kOk;
}

}  // namespace zum
