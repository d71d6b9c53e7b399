#include "api/documents/stream_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "core/language/character_map.h"
#include "text/compound/description.h"

namespace zum {
namespace {

constexpr std::size_t kBlockLength = 1024;
// The count of items has 16 bits. A token can add two, and the end of a read two more.
constexpr std::size_t kMaxItems = UINT16_MAX - 4;

// One read of a stream.
class StreamRead {
 public:
  StreamRead(GlobalState* gsv, DocStreamHandle* stream, std::size_t limit, ZumDocStreamReadResult* result)
      : gsv_(gsv), stream_(stream), limit_(limit), result_(result) {}

  StatusCode run() {
    ZUM_TRY(take_blocks());
    if (stream_->blocks == nullptr) ZUM_TRY(take_tokens());
    ZUM_TRY(flush());
    if (stream_->blocks == nullptr && stream_->tokens == nullptr) items_.push_back({.type = ZUM_ITEM_END});

    auto* items = ResultArray<PtlStreamItem>(result_, items_.size());
    if (items == nullptr) return kFailed;
    std::copy(items_.begin(), items_.end(), items);
    result_->items = items;
    result_->item_count = static_cast<std::uint16_t>(items_.size());
    return too_long_ ? StatusCode{ZUM_TOKEN_TOO_LONG} : kOk;
  }

 private:
  StatusCode take_blocks() {
    while (stream_->blocks != nullptr && taken_ < limit_ && items_.size() < kMaxItems) {
      Dstr* source = stream_->blocks;
      const int token = DstrNext(gsv_, source);
      if (token < 0) return finish(token, &stream_->blocks);
      std::string text;
      if (token == kTokenBlock) text = TextOf(source->value_as<DstrTextBlock>());
      if (token == kTokenLine) text.append(TextOf(source->text())).push_back('\n');
      if (IsCharacterItem(token)) text.push_back(static_cast<char>(token));
      taken_ += text.size();
      ZUM_TRY(collect(text));
      if (token == kTokenBlock) ZUM_TRY(flush());
    }
    return kOk;
  }

  StatusCode take_tokens() {
    std::optional<DocStreamHandle::Token>& next = stream_->pending;
    while (stream_->tokens != nullptr && !too_long_ && items_.size() < kMaxItems) {
      if (!next) {
        const int token = DstrNext(gsv_, stream_->tokens);
        if (token < 0) return finish(token, &stream_->tokens);
        next = {text_of(token), stream_->hits.pass(token, *stream_->tokens)};
      }
      const std::size_t length = next->text.size();
      if (length > 0 && taken_ > 0 && taken_ + length > limit_) break;
      too_long_ = length > limit_;
      if (length > 0) ZUM_TRY(deliver(*next));
      next.reset();
    }
    return kOk;
  }

  StatusCode finish(int status, Dstr** source) {
    if (status != kEnd) return kFailed;
    DstrFree(gsv_, std::exchange(*source, nullptr));
    return kOk;
  }

  std::string text_of(int token) const {
    if (token == kTokenMarkup && !stream_->has_markup()) return {};
    if (token != kTokenPosition) return std::string(HitCursor::text_of(token, *stream_->tokens));
    const auto& place = stream_->tokens->value_as<CompPosition>();
    const auto gap = [](std::int64_t from, std::int64_t to, std::int64_t extra) {
      return static_cast<std::size_t>(std::max<std::int64_t>(std::max<std::int64_t>(to - from, 0) + extra, 0));
    };
    return std::string(gap(stream_->line, place.row, place.row_delta), '\n')
        .append(gap(stream_->column, place.column, place.column_delta), ' ');
  }

  StatusCode deliver(const DocStreamHandle::Token& token) {
    for (const char c : token.text) {
      stream_->line += c == '\n' ? 1 : 0;
      stream_->column = c == '\n' ? 0 : stream_->column + 1;
    }
    const std::size_t offset = std::exchange(stream_->delivered, stream_->delivered + token.text.size());
    taken_ += token.text.size();
    // After the converter's blocks, the tokens serve only to place the hits.
    if (!token.is_hit) return stream_->has_blocks() ? kOk : collect(token.text);

    ZUM_TRY(flush());
    PtlStreamItem item = {.type = ZUM_ITEM_HIT};
    item.value.hit = {token.text.size(), nullptr, offset};
    if (!stream_->has_blocks()) ZUM_TRY(keep(token.text, &item.value.hit.text, &item.value.hit.length));
    items_.push_back(item);
    return kOk;
  }

  StatusCode collect(std::string_view text) {
    collected_ += text;
    return collected_.size() > kBlockLength ? flush() : kOk;
  }

  StatusCode flush() {
    if (collected_.empty()) return kOk;
    PtlStreamItem item = {.type = ZUM_ITEM_BLOCK};
    item.value.block = {};
    ZUM_TRY(keep(collected_, &item.value.block.text, &item.value.block.length));
    items_.push_back(item);
    collected_.clear();
    return kOk;
  }

  // Makes a text part of the result. Blocks are bytes, which no character set applies to.
  StatusCode keep(std::string_view text, const char** out, std::size_t* length) {
    std::string exported;
    if (CMap* map = stream_->session->character_map; map != nullptr && !stream_->has_blocks()) {
      ZUM_TRY(ConvertText(gsv_, map, MapDirection::kExport, text, &exported));
      text = exported;
    }
    *out = ResultCopy(result_, text);
    *length = text.size();
    return *out != nullptr ? kOk : kFailed;
  }

  GlobalState* gsv_;
  DocStreamHandle* stream_;
  std::size_t limit_;
  ZumDocStreamReadResult* result_;
  std::vector<PtlStreamItem> items_;
  std::string collected_;
  std::size_t taken_ = 0;
  bool too_long_ = false;
};

}  // namespace

StatusCode ReadStreamItems(GlobalState* gsv, DocStreamHandle* stream, std::size_t limit,
                           ZumDocStreamReadResult* result) {
  return StreamRead(gsv, stream, limit, result).run();
}

}  // namespace zum
