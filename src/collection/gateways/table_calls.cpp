/*
 * Puts each request to a gateway's table into a record and calls the gateway's method through the
 * table's session. Keys, and the values of an update, are first converted to the gateway's
 * character set, and what a read returns is converted back; field names pass unchanged. The
 * converted copies are locals of the calling function, so their pointers hold only while the
 * gateway's method runs. The result of a read is copied and given back here, but the results of
 * find and browse belong to the caller until the matching free call.
 */
#include "collection/gateways/table_calls.h"

#include "collection/gateways/methods.h"
#include "collection/handles/records.h"
#include "core/base/scope_guard.h"
#include "core/streams/token.h"

namespace zum {
namespace {

StatusCode ConvertAll(GlobalState* gsv, const PtlTable* table, MapDirection direction, PtlTexts texts,
                      std::vector<std::string>* out) {
  out->resize(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ZUM_TRY(ConvertText(gsv, table->session->character_map, direction, TextOf(texts[i]), &(*out)[i]));
  }
  return kOk;
}

// Texts in the gateway's character set.
class Exported {
 public:
  StatusCode assign(GlobalState* gsv, const PtlTable* table, PtlTexts texts) {
    ZUM_TRY(ConvertAll(gsv, table, MapDirection::kExport, texts, &texts_));
    // Pointers are taken only once all texts are converted: a short string keeps its characters
    // inside the string object, so growing `texts_` afterwards would leave them dangling.
    for (const std::string& text : texts_)
      pointers_.push_back(text.c_str());
    return kOk;
  }

  const char* const* data() const { return pointers_.data(); }

  /// A request with these texts as its keys.
  template <typename Request>
  Request request() const {
    auto record = SizedRecord<Request>();
    record.key_count = static_cast<std::uint32_t>(pointers_.size());
    record.keys = data();
    return record;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

PtlTableReadArgs FieldRequest(const Exported& keys, PtlTexts fields) {
  auto request = keys.request<PtlTableReadArgs>();
  request.field_count = static_cast<std::uint16_t>(fields.size());
  request.fields = fields.data();
  return request;
}

}  // namespace

StatusCode PtlTableRead(GlobalState* gsv, PtlTable* table, PtlTexts keys, PtlTexts fields,
                        std::vector<std::string>* out) {
  Exported own_keys;
  ZUM_TRY(own_keys.assign(gsv, table, keys));
  const PtlTableReadArgs request = FieldRequest(own_keys, fields);
  PtlTableReadResult* result = nullptr;
  ZUM_TRY(CallRequired(gsv, table->session, method::kTableRead, table->gateway_table, &request, &result));
  // Set up only after the call has succeeded, it gives the result back on the malformed path too,
  // and not before the values have been copied.
  const ScopeGuard give_back([&] {
    if (result != nullptr) CallOptional(gsv, table->session, method::kTableReadFree, table->gateway_table, result);
  });

  // Without rows, neither `values` nor `field_count` is looked at, so an empty answer may leave
  // them unset.
  if (result == nullptr ||
      (result->row_count > 0 && (result->values == nullptr || result->field_count != request.field_count))) {
    return ReportMalformedAnswer(gsv, table->session, method::kTableRead.name());
  }
  // The answer's own row count sets the length: 3 keys and 2 fields answered with 2 rows give 4
  // texts, and `(*out)[2]` is the first field of the second key.
  return ConvertAll(gsv, table, MapDirection::kImport, {result->values, result->row_count * fields.size()}, out);
}

StatusCode PtlTableUpdate(GlobalState* gsv, PtlTable* table, PtlTexts keys, PtlTexts fields, PtlTexts values) {
  Exported own_keys;
  Exported own_values;
  ZUM_TRY(own_keys.assign(gsv, table, keys));
  ZUM_TRY(own_values.assign(gsv, table, values));
  PtlTableReadArgs request = FieldRequest(own_keys, fields);
  request.values = own_values.data();
  return CallRequired(gsv, table->session, method::kTableUpdate, table->gateway_table, &request);
}

StatusCode PtlTableExist(GlobalState* gsv, PtlTable* table, PtlTexts keys, std::span<std::uint8_t> exists) {
  Exported own_keys;
  ZUM_TRY(own_keys.assign(gsv, table, keys));
  auto request = own_keys.request<PtlTableExistArgs>();
  // The request carries no length for this buffer, which the gateway fills directly, so the caller
  // must supply at least one byte for each key.
  request.exists = exists.data();
  return CallRequired(gsv, table->session, method::kTableExist, table->gateway_table, &request);
}

StatusCode PtlTableDelete(GlobalState* gsv, PtlTable* table, PtlTexts keys) {
  Exported own_keys;
  ZUM_TRY(own_keys.assign(gsv, table, keys));
  const auto request = own_keys.request<PtlTableDeleteArgs>();
  return CallRequired(gsv, table->session, method::kTableDelete, table->gateway_table, &request);
}

StatusCode PtlTableFind(GlobalState* gsv, PtlTable* table, const PtlTableFindArgs& request, PtlTableFindResult** out) {
  *out = nullptr;
  return CallRequired(gsv, table->session, method::kTableFind, table->gateway_table, &request, out);
}

StatusCode PtlTableFindFree(GlobalState* gsv, PtlTable* table, PtlTableFindResult* result) {
  if (result == nullptr) return kOk;
  return CallRequired(gsv, table->session, method::kTableFindFree, table->gateway_table, result);
}

StatusCode PtlTableBrowse(GlobalState* gsv, PtlTable* table, const PtlTableBrowseArgs& request,
                          PtlTableBrowseResult** out) {
  *out = nullptr;
  if (method::kTableBrowse.of(table->session) == nullptr) {
    return ReportMissingMethod(gsv, table->session, method::kTableBrowse.name());
  }
  // A positive answer tells that there is nothing to show.
  const std::int16_t answer =
      AskGateway(gsv, table->session, method::kTableBrowse, table->gateway_table, &request, out);
  // Zero and positive answers go back unchanged, so a caller must not take every answer other than
  // `kOk` for a failure; only negative ones are reported.
  if (answer >= 0) return answer;
  return ReportFailedMethod(gsv, table->session, method::kTableBrowse.name(), answer);
}

StatusCode PtlTableBrowseFree(GlobalState* gsv, PtlTable* table, PtlTableBrowseResult* result) {
  if (result == nullptr) return kOk;
  return CallRequired(gsv, table->session, method::kTableBrowseFree, table->gateway_table, result);
}

}  // namespace zum
