/*
 * Out-of-line half of `UTL_yield`: it calls the hook without a null test, so callers must have
 * checked `YieldFnc` first.
 */
#include "core/runtime/yield.h"

#include "core/runtime/message.h"
#include "messages/general.h"

namespace zum {

std::int16_t AskYieldCallback(GlobalState* gsv, YieldPoint where) {
  const std::int16_t answer = gsv->YieldFnc(gsv->YieldArg, ToNumber(where));
  if (answer != 0 && where != YieldPoint::kSleep) ReportError(gsv, msg::kStoppedByApplication, answer);
  return answer;
}

}  // namespace zum
