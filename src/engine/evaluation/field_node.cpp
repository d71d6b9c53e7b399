// Comparing a column of the document table, or a TField, with a value.

#include <algorithm>
#include <vector>

#include "core/base/bytes.h"
#include "core/ranges/bit_vector.h"
#include "core/strings/strings.h"
#include "core/tasks/task.h"
#include "core/values/comparison.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/nodes.h"
#include "engine/partition/pruning.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"
#include "storage/database/selection.h"

namespace zum {
namespace {

constexpr std::size_t kSelectionWorkBytes = 8192;

void SelectAll(const EvalCtx& context) { BitsFill(context.output.data(), 0, context.part->document_count, true); }

// A bit field holds only 0 and 1, so how the test judges these two decides everything. For "= 1"
// the bits serve as they are, for "= 0" they are inverted, for ">= 0" all documents pass without a
// read, and for "> 1" none do, which leaves the output zero.
StatusCode CompareBits(GlobalState* gsv, const EvalCtx& context, const TField& field, bool clear_passes,
                       bool set_passes) {
  if (clear_passes == set_passes) {
    if (set_passes) SelectAll(context);
    return kOk;
  }
  ZUM_TRY(DfldSrvBits(gsv, field.name(), context));
  if (set_passes) return kOk;
  // This also sets the spare bits after the last document, which `EvFieldNode` clears, and the
  // bits of documents outside the restriction, whose result means nothing.
  for (std::uint8_t& bits : context.output) {
    bits = static_cast<std::uint8_t>(~bits);
  }
  return kOk;
}

StatusCode DfldCompare(GlobalState* gsv, const EvalCtx& context, const TField& field, TopicOp op,
                       std::uint32_t number) {
  const auto passes = [&](std::uint32_t value) { return TPOP_compare_unsigned(op, value, number); };
  if (field.width == VectorKind::kBit) return CompareBits(gsv, context, field, passes(0), passes(1));
  if (field.width != VectorKind::kScore) return kFailed;

  HeapVector<std::uint8_t> values;
  ZUM_TRY(AllocateZeroed(gsv, &values, context.part->document_count));
  // The output has room for bits only, so the values are read as scores into an array of their
  // own, under the same restriction.
  EvalCtx reading = context;
  reading.kind = ScoreKind::kScoreByte;
  reading.output = values.span();
  ZUM_TRY(DfldSrvBits(gsv, field.name(), reading));
  for (std::size_t document = 0; document < values.size(); ++document) {
    // Bits are only ever set here, which relies on the output being zero on entry.
    if (passes(values[document])) BitSet(context.output.data(), document);
  }
  return kOk;
}

StatusCode CompareColumn(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  RetPart* part = context.part;
  if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDdd); opened != kOk) {
    // A partition without the table finds nothing, as does one without the field below, and
    // neither fails the query.
    return opened == kNoSuchTable ? kOk : kFailed;
  }
  QdbHandle* ddd = part->partition->ddd;
  const FieldId field = QDBN_find_field(gsv, ddd, node.field->name);
  if (field < 0) return kOk;
  // The values of such a field may change. A build gives up the node, while a search goes on but
  // raises the counter, so that `LookUpOrEvaluate` does not store the result. The refresh has to
  // come before the selection that reads the values.
  if (QDBF_is_nocache(gsv, ddd, field)) {
    if (context.store_mode == StoreMode::kBuild) return kNotStorable;
    ++part->passing_results;
    if (QDBF_refresh(gsv, ddd, field) != kOk) return kFailed;
  }
  std::vector<std::uint8_t> work(kSelectionWorkBytes);
  const StatusCode status =
      QDBF_select(gsv, ddd, field, 0, part->document_count, node.op, node.field->value, context.output.data(), work);
  if (status == kOk) return kOk;
  // A value that does not suit the field has been reported, and the rest of the query may still find something.
  ++part->passing_results;
  return TaskKilled(gsv) ? kFailed : kOk;
}

// Tries the sources in turn: a TField of that name, then what the partition knows of the field's
// range, and last the column itself, the only one that needs the document table.
StatusCode Compare(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  const FieldProgram& test = *node.field;
  // Also when there is no such TField yet.
  if (IsTFieldName(test.name)) ++context.part->passing_results;
  if (const TField* field = DlfdFind(gsv, test.name, HashMiss::kQuiet)) {
    return DfldCompare(gsv, context, *field, node.op, static_cast<std::uint32_t>(STR_atoi(test.value)));
  }
  bool all = false;
  // On success the whole partition is decided at once: either all documents pass, or none do and
  // the output stays zero.
  if (PrtIndRange(gsv, context.part->partition->name, test.name, node.op, test.value, &all) != kOk) {
    return CompareColumn(gsv, node, context);
  }
  if (all) SelectAll(context);
  return kOk;
}

}  // namespace

StatusCode EvFieldNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  ZUM_TRY(Compare(gsv, node, context));
  const std::size_t documents = context.part->document_count;
  // With 10 documents the bitmap has 2 bytes, so the 6 bits from bit 10 on are cleared. Otherwise
  // an inverted TField would leave bits there for documents that do not exist.
  BitsFill(context.output.data(), documents, context.part->bitmap_bytes() * 8 - documents, false);
  return kOk;
}

}  // namespace zum
