#include "storage/paths/path_buffer.h"

#include <algorithm>
#include <string>

#include "core/runtime/message.h"
#include "messages/files.h"

namespace zum {

void PathBuffer::truncate(std::size_t size) {
  size_ = std::min(size_, size);
  text_[size_] = '\0';
}

bool PathBuffer::replace_from(std::size_t position, std::string_view text) {
  if (text.size() > kMaxPath - position) return false;
  std::char_traits<char>::move(text_.data() + position, text.data(), text.size());
  size_ = position + text.size();
  text_[size_] = '\0';
  return true;
}

bool PathBuffer::assign(std::initializer_list<std::string_view> pieces) {
  PathBuffer path;
  for (const std::string_view piece : pieces) {
    if (!path.append(piece)) return false;
  }
  *this = path;
  return true;
}

StatusCode PathConcat(GlobalState* gsv, std::initializer_list<std::string_view> pieces, PathBuffer* out) {
  if (out->assign(pieces)) return kOk;
  std::string whole;
  for (const std::string_view piece : pieces)
    whole += piece;
  out->clear();
  return ReportError(gsv, msg::kPathTooLong, kMaxPath, whole);
}

}  // namespace zum
