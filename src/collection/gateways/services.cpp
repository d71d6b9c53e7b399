/*
 * Connects lower layers to the gateways of collections through two tables of functions, one for
 * streams and one for document fields. The field functions find a document's collection and pass
 * reads, updates and stream requests for one key on to its document table. ReadCopiedFields reads
 * several columns of one key at once and hands each value to a callback.
 */
#include "collection/gateways/services.h"

#include <string>
#include <vector>

#include "collection/gateways/stream.h"
#include "collection/gateways/table_calls.h"
#include "collection/handles/records.h"
#include "collection/record/collection.h"
#include "collection/record/members.h"
#include "core/strings/strings.h"
#include "text/item_streams/gateway_stream.h"

namespace zum {
namespace {

constexpr std::size_t kMaxCopiedLength = 1023;

CollectionHandle* CollectionOf(GlobalState* gsv, DocId document) { return DocFindCollection(gsv->root, document); }

std::span<const GatewayField> FieldsOf(const CollectionHandle* collection) {
  return collection->document_table != nullptr ? collection->document_table->served : std::span<GatewayField>();
}

StatusCode ReadField(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                     std::span<char> out) {
  std::vector<std::string> values;
  ZUM_TRY(PtlTableRead(gsv, collection->document_table, {&key, 1}, {&field, 1}, &values));
  // An empty answer means that the key or field gave no value, so the output buffer is left
  // untouched.
  if (values.empty()) return FailWith(gsv, ZUM_ERROR_NOT_FOUND);
  STR_copy(gsv, out.data(), values.front().c_str(), out.size());
  return kOk;
}

StatusCode UpdateField(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                       const char* text) {
  return PtlTableUpdate(gsv, collection->document_table, {&key, 1}, {&field, 1}, {&text, 1});
}

StatusCode OpenField(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                     const DstrDocRef& document, Dstr** out) {
  // This lives only as long as the call. PtlStreamOpen copies what the request's context points
  // to, so the stream does not depend on it.
  PtlDocContext context = {gsv, document.list, document.key, ToApp(collection)};
  auto request = SizedRecord<PtlStreamNewArgs>();
  request.session = ToApp(collection->session);
  request.collection = ToApp(collection);
  request.field = field;
  request.key = key;
  request.context = &context;
  request.marked = document.list->marked ? 1 : 0;
  return DstrPtlNew(gsv, collection->document_table, request, out);
}

}  // namespace

const GatewayServices kGatewayStreams = {PtlStreamOpen, PtlStreamRead, PtlStreamClose};

const GatewayFieldServices kGatewayFields = {CollectionOf, FieldsOf, ReadField, UpdateField, OpenField};

StatusCode ReadCopiedFields(GlobalState* gsv, CollectionHandle* collection, const char* key,
                            FunctionRef<StatusCode(const char* column, const char* text)> store) {
  // The fields are asked for in the order of the copy pairs, so values[i] belongs to
  // copies[i].target. An empty answer stores nothing and still succeeds.
  const std::span<const PtlCopyPair> copies = collection->gateway_session->copies;
  std::vector<const char*> fields;
  for (const PtlCopyPair& copy : copies)
    fields.push_back(copy.source);
  std::vector<std::string> values;
  ZUM_TRY(PtlTableRead(gsv, collection->document_table, {&key, 1}, fields, &values));
  for (std::size_t i = 0; i < copies.size() && i < values.size(); ++i) {
    // A longer value is cut to its first 1023 bytes. The text is a temporary that ends with this
    // statement, so the callback must copy what it wants to keep.
    ZUM_TRY(store(copies[i].target, values[i].substr(0, kMaxCopiedLength).c_str()));
  }
  return kOk;
}

}  // namespace zum
