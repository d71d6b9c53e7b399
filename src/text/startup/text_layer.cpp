#include "text/startup/text_layer.h"

#include "core/runtime/shutdown.h"
#include "text/filters/filter.h"

namespace zum {

StatusCode StartTextLayer(GlobalState* gsv) {
  ZUM_TRY(FltCacheInit(gsv));
  UTL_push_cleanup(gsv, FltCacheTerm);
  return kOk;
}

}  // namespace zum
