#include "text/documents/lexer_stage.h"

#include <array>

#include "core/base/global_state.h"
#include "core/doclist/doc_list_services.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/documents.h"
#include "storage/lexer/lexer.h"
#include "storage/streams/file_stream.h"
#include "text/documents/document_table.h"
#include "text/documents/listed_document.h"
#include "text/lexer_files/lexer_file.h"

namespace zum {
namespace {

struct LexerStage : Dstr {
  Lexer* lexer = nullptr;
  PathBuffer style;      ///< For which `lexer` was loaded.
  int held_back = kEnd;  ///< The item that waits while the lexer finishes the token before it.
  bool line_end_due = false;
  bool is_open = false;
  /// Whether a NUL has gone into the lexer since its reset. A token's text is made of the characters that went in, so
  /// only then can one hold a NUL.
  bool nul_fed = false;
  /// Tokens that the lexer read at once, handed out one by one from `tokens[next_token]` on.
  std::size_t next_token = 0;
  std::size_t token_count = 0;
  std::array<LexToken, 64> tokens{};
  std::array<char, 4096> texts{};
};

LexerStage* Self(Dstr* stream) { return static_cast<LexerStage*>(stream); }

StatusCode ReadStyle(GlobalState* gsv, const DstrDocRef& document, PathBuffer* out) {
  const DocListServices& lists = *gsv->doc_list_services;
  if (document.style != nullptr && document.list == lists.kind_slot(gsv, DlstKindId::kDefault)) {
    return PathAssign(gsv, document.style, out);
  }
  if (lists.kind_of(gsv, document.list) != DlstKindId::kUnassigned) {
    return ReadPathField(gsv, document.list, document.key, kStyleField, out);
  }
  const std::uint32_t id = lists.to_doc_id(gsv, document.list, document.key);
  if (id == 0) return ReportFailure(gsv, msg::kEntryWithoutDocument, document.key);
  return ReadPathField(gsv, lists.kind_slot(gsv, DlstKindId::kSrvSesKey), id, kStyleField, out);
}

void DropLexer(GlobalState* gsv, LexerStage* self) {
  if (self->lexer != nullptr) LEX_free(gsv, std::exchange(self->lexer, nullptr));
}

StatusCode TakeUpLexer(GlobalState* gsv, LexerStage* self, const PathBuffer& style) {
  if (self->lexer != nullptr && self->style.view() == style.view()) return LEX_reset(gsv, self->lexer);
  DropLexer(gsv, self);
  ScopedLexer lexer(gsv);
  if (lexer.get() == nullptr) return kFailed;
  ZUM_TRY(LexCdbLoad(gsv, lexer.get(), style.c_str()));
  self->lexer = lexer.release();
  self->style = style;
  return kOk;
}

StatusCode Open(GlobalState* gsv, Dstr* stream, const DstrDocRef* document) {
  LexerStage* self = Self(stream);
  self->line_end_due = false;
  self->nul_fed = false;
  self->next_token = self->token_count = 0;
  PathBuffer style;
  self->is_open = CheckListedDocument(gsv, document) == kOk && ReadStyle(gsv, *document, &style) == kOk &&
                  TakeUpLexer(gsv, self, style) == kOk &&
                  (self->upstream == nullptr || DstrOpen(gsv, self->upstream, document) == kOk);
  return self->is_open ? kOk : kFailed;
}

int FedBlock(LexerStage* self, std::string_view block) {
  self->nul_fed = self->nul_fed || block.find('\0') != std::string_view::npos;
  return kTokenBlock;
}

/// The lexer's source. It hands the upstream's text over in place, as much at a time as there is.
int ReadSource(GlobalState* gsv, LexerStage* self, std::string_view* block) {
  if (std::exchange(self->line_end_due, false)) return '\n';
  Dstr* upstream = self->upstream;
  if (upstream == nullptr) return kEnd;
  *block = DstrNextSpan(gsv, upstream);
  if (!block->empty()) return FedBlock(self, *block);

  const int item = DstrNext(gsv, upstream);
  if (IsCharacterItem(item)) {
    self->nul_fed = self->nul_fed || item == '\0';
    return item;
  }
  if (item == kTokenLine) {
    // Measured to its NUL, so it holds none.
    *block = TextOf(upstream->text());
    // A line of the greatest length is only a piece of one, and may end in the middle of a word.
    self->line_end_due = block->size() != kMaxStreamLine;
  } else if (item == kTokenBlock) {
    *block = TextOf(upstream->value_as<DstrTextBlock>());
    return FedBlock(self, *block);
  } else {
    self->held_back = item;
    return kTokenHeldBack;
  }
  return kTokenBlock;
}

/// The lexer's next token. It reads as many as it can at once, which saves calling it for each.
const LexToken& NextToken(GlobalState* gsv, LexerStage* self) {
  if (self->next_token == self->token_count) {
    self->token_count = LEX_match_run(
        gsv, self->lexer, [&](std::string_view* block) { return ReadSource(gsv, self, block); }, self->tokens,
        self->texts);
    self->next_token = 0;
  }
  return self->tokens[self->next_token++];
}

int Next(GlobalState* gsv, Dstr* stream) {
  LexerStage* self = Self(stream);
  if (!self->is_open) return kFailed;
  const auto& [token, text] = NextToken(gsv, self);
  if (token != kTokenHeldBack) {
    self->value = text.data();
    // A token may hold a NUL that the input had; like every reader of its text, the indexer takes it to end there.
    self->text_length = !self->nul_fed || text.find('\0') == std::string_view::npos ? text.size() : 0;
    return token;
  }
  self->value = self->upstream->value;
  self->text_length = self->upstream->text_length;
  return self->held_back;
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  LexerStage* self = Self(stream);
  const StatusCode status = DstrFree(gsv, self->upstream);
  DropLexer(gsv, self);
  HeapDelete(gsv, gsv->root_heap, self);
  return status;
}

}  // namespace

StatusCode DstrLexNew(GlobalState* gsv, Dstr** out) {
  auto* self = HeapNew<LexerStage>(gsv, gsv->root_heap);
  *out = self;
  if (self == nullptr) return kFailed;
  self->type = DstrType::kLexer;
  self->open = Open;
  self->free = Free;
  self->next = Next;
  return kOk;
}

}  // namespace zum
