#include "storage/dates/date_words.h"

#include "core/base/global_state.h"
#include "core/dates/date_state.h"
#include "core/runtime/message_text.h"
#include "messages/date_texts.h"

namespace zum {

static_assert(msg::kDateTomorrow - msg::kDateAm + 1 == std::tuple_size_v<decltype(DateState::words)>);

const char* DateWord(GlobalState* gsv, MessageCode first, int index) {
  const auto code = static_cast<MessageCode>(first + index);
  const char*& word = gsv->dates->words[code - msg::kDateAm];
  if (word == nullptr) word = MSG_text_dup(gsv, code);
  return word;
}

}  // namespace zum
