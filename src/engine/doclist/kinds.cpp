/*
 * Installs six built-in drivers and the caller's result driver, then publishes `kServices`, a
 * table of functions through which code holding only the `GlobalState` can work with document
 * lists.
 */
#include "engine/doclist/kinds.h"

#include "engine/doclist/access.h"

namespace zum {
namespace {

constexpr DlstDriver kDefaultDriver = {.id_keys = true};

// The lambdas fit the list functions to the table's plainer signatures: types and text options
// cross as bare bits, and `field_stream` takes the mode before `out`, where `DlstFieldStream`
// wants it after.
constexpr DocListServices kServices = {
    .field_value = DlstFieldValue,
    .value_compare = DlstValueCompare,
    .special_name = DlstSpecialName,
    .kind_slot = DlstKindSlot,
    .kind_of = [](GlobalState* gsv, Dlst* list) { return DlstKindOf(gsv, list); },
    .to_doc_id = DlstToDocId,
    .result_to_base = DlstResultToBase,
    .mark_list = [](GlobalState*, Dlst* list) { list->marked = true; },
    .field_type = [](GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                     bool report_missing) { return DlstFieldType(gsv, list, entry, field, report_missing).bits(); },
    .field_text =
        [](GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::span<char> out, unsigned options) {
          return DlstFieldText(gsv, list, entry, field, out, QdbTextOptions::from_bits(options));
        },
    .field_file_name = DlstFieldFileName,
    .field_stream = [](GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, DstrFileMode mode,
                       Dstr** out) { return DlstFieldStream(gsv, list, entry, field, out, mode); },
};

}  // namespace

StatusCode DlstRegisterKinds(GlobalState* gsv, const DlstDriver& result_kind) {
  const std::array drivers = {&kDefaultDriver,    &kTableListDriver,    &kFlatListDriver, &kSessionListDriver,
                              &kPrimaryKeyDriver, &kPartitionKeyDriver, &result_kind};
  ZUM_TRY(DlstInstall(gsv, drivers));
  // Set only after the drivers are in, so a failed installation leaves the pointer as it was. The
  // table is a constant of static lifetime and stays valid.
  gsv->doc_list_services = &kServices;
  return kOk;
}

}  // namespace zum
