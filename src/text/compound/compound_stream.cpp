#include "text/compound/compound_stream.h"

#include <optional>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "text/compound/component.h"
#include "text/compound/text_converter.h"

namespace zum {
namespace {

constexpr std::size_t kTextBytes = 16384;

/// What the stream does next for its current element.
enum class Step { kOpen, kBeginZone, kPosition, kLayout, kText, kComponent, kEndZone, kGiveUp };

/// The upstream stream is the current element's component, if it has one.
struct CompoundStream : Dstr {
  CompElement* first = nullptr;
  const CompElement* element = nullptr;
  CompOwnership ownership = CompOwnership::kBorrow;
  CompAccessor document{};
  Step step = Step::kOpen;
  const char* open_zone = nullptr;
  DstrTokenValue words{};
  TextConverter converter;
  std::array<char, kTextBytes> buffer{};  ///< The content of an element without a component.
};

/// Nothing when a step has no item to give.
using StepResult = std::optional<int>;

CompoundStream* Self(Dstr* stream) { return static_cast<CompoundStream*>(stream); }

StatusCode CloseComponent(GlobalState* gsv, CompoundStream* self) {
  return DstrFree(gsv, std::exchange(self->upstream, nullptr));
}

int Fail(GlobalState* gsv, CompoundStream* self, int status = kFailed) {
  CloseComponent(gsv, self);
  self->step = Step::kGiveUp;
  return status;
}

int Give(CompoundStream* self, DstrToken token, const void* value) {
  self->value = value;
  return token;
}

int GiveZoneMark(CompoundStream* self, const char* name, std::int16_t flags) {
  self->words.zone = {name, flags};
  return Give(self, kTokenZone, &self->words);
}

int GiveConverted(GlobalState* gsv, CompoundStream* self, int item, const void* value) {
  if (IsCharacterItem(item)) return self->converter.character(item);
  self->value = value;
  return self->converter.convert_value(item, &self->value) == kOk ? item : Fail(gsv, self);
}

StepResult OpenElement(GlobalState* gsv, CompoundStream* self) {
  const CompElement& element = *self->element;
  self->step = Step::kEndZone;
  if (element.kind == CompKind::kZoneBegin) return GiveZoneMark(self, element.text, DstrZoneMark::kBegin);
  if (element.kind == CompKind::kZoneEnd) return GiveZoneMark(self, element.text, DstrZoneMark::kEnd);

  if (OpenComponent(gsv, element, self->document, self->buffer, &self->upstream) != kOk) return Fail(gsv, self);
  if (self->upstream == nullptr && self->buffer.front() == '\0') return std::nullopt;
  self->converter.start(gsv, element);
  self->step = Step::kBeginZone;
  if (element.position.row == 0 && element.position.row_delta == 0) return std::nullopt;
  return Give(self, kTokenParagraph, "");
}

StepResult ReadComponent(GlobalState* gsv, CompoundStream* self) {
  const int item = DstrNext(gsv, self->upstream);
  if (item >= 0) return GiveConverted(gsv, self, item, self->upstream->value);
  if (item != kEnd) return Fail(gsv, self, item);
  CloseComponent(gsv, self);
  self->step = Step::kEndZone;
  return std::nullopt;
}

/// Skipped elements come here too: a zone covers whichever of its elements have content.
StepResult LeaveElement(CompoundStream* self) {
  self->element = self->element->next;
  self->step = Step::kOpen;
  if (self->open_zone == nullptr || (self->element != nullptr && self->element->continues_zone)) return std::nullopt;
  return GiveZoneMark(self, std::exchange(self->open_zone, nullptr), DstrZoneMark::kEnd);
}

StepResult TakeStep(GlobalState* gsv, CompoundStream* self) {
  const CompElement& element = *self->element;
  switch (self->step) {
    case Step::kOpen:
      return OpenElement(gsv, self);
    case Step::kBeginZone:
      self->step = Step::kPosition;
      if (element.zone == nullptr || self->open_zone != nullptr) return std::nullopt;
      self->open_zone = element.zone;
      return GiveZoneMark(self, element.zone, DstrZoneMark::kBegin);
    case Step::kPosition:
      self->step = Step::kLayout;
      return element.position.set ? StepResult(Give(self, kTokenPosition, &element.position)) : std::nullopt;
    case Step::kLayout:
      self->step = self->upstream != nullptr ? Step::kComponent : Step::kText;
      return element.layout.set ? StepResult(Give(self, kTokenLayout, &element.layout)) : std::nullopt;
    case Step::kText:
      self->step = Step::kEndZone;
      self->words.block = {TextOf(self->buffer.data()).size(), self->buffer.data()};
      return GiveConverted(gsv, self, kTokenBlock, &self->words);
    case Step::kComponent:
      return ReadComponent(gsv, self);
    case Step::kEndZone:
      return LeaveElement(self);
    case Step::kGiveUp:
      break;
  }
  return kFailed;
}

int Next(GlobalState* gsv, Dstr* stream) {
  CompoundStream* self = Self(stream);
  while (self->element != nullptr) {
    if (const StepResult item = TakeStep(gsv, self)) return *item;
  }
  return kEnd;
}

StatusCode Rewind(GlobalState* gsv, Dstr* stream, const DstrDocRef*) {
  CompoundStream* self = Self(stream);
  CloseComponent(gsv, self);
  self->element = self->first;
  self->step = Step::kOpen;
  self->open_zone = nullptr;
  return kOk;
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  CompoundStream* self = Self(stream);
  const StatusCode status = CloseComponent(gsv, self);
  if (self->ownership == CompOwnership::kAdopt) CompFree(gsv, &self->first);
  HeapDelete(gsv, gsv->root_heap, self);
  return status;
}

}  // namespace

StatusCode DstrComNew(GlobalState* gsv, CompElement* elements, CompOwnership ownership, const CompAccessor& document,
                      Dstr** out) {
  auto* self = HeapNew<CompoundStream>(gsv, gsv->root_heap);
  *out = self;
  if (self == nullptr) return kFailed;
  self->type = DstrType::kCompound;
  self->open = Rewind;
  self->free = Free;
  self->next = Next;
  self->element = self->first = elements;
  self->ownership = ownership;
  self->document = document;
  return kOk;
}

const CompoundServices* CompoundServiceTable() {
  static const CompoundServices kTable = {
      .keywords = CompKeywords(),
      .parse = CompParse,
      .free = CompFree,
      .new_stream = [](GlobalState* gsv, Dstr** out, CompElement* elements, const CompAccessor& document) {
        return DstrComNew(gsv, elements, CompOwnership::kBorrow, document, out);
      }};
  return &kTable;
}

}  // namespace zum
