// The exported calls that go between documents' ids and their keys.

#include "collection/partitions/keys.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/opening/requests.h"
#include "collection/record/members.h"
#include "core/language/character_map.h"
#include "core/runtime/memory.h"
#include "engine/doclist/access.h"
#include "text/documents/document_table.h"
#include "zum/documents.h"

namespace zum {
namespace {

constexpr std::size_t kKeySize = 256;

// The document's collection; null when there is no such document, or it has no key.
CollectionHandle* ReadKey(GlobalState* gsv, DocId document, std::string* key) {
  CollectionHandle* collection = DocFindCollection(gsv->root, document);
  std::array<char, kKeySize> text{};
  // A key that cannot be read looks the same to the caller as a missing document; DocMap tells
  // lack of memory apart by its own watch.
  if (collection == nullptr || DlstFieldText(gsv, SessionList(gsv), document, kKeyField, text) != kOk) return nullptr;
  *key = text.data();
  return key->empty() ? nullptr : collection;
}

// The items point into the strings of `keys`, so these must stay unchanged until the submission
// returns.
StatusCode SubmitDeletion(GlobalState* gsv, CollectionHandle* collection, const std::vector<std::string>& keys) {
  // DocDelete's first flush comes with no keys and a null collection, and this return keeps it
  // from being submitted.
  if (keys.empty()) return kOk;
  std::vector<const char*> items;
  items.reserve(keys.size());
  for (const std::string& key : keys)
    items.push_back(key.c_str());
  return CollSubmit(
      gsv, collection,
      {.kind = ZUM_SUBMIT_DELETE, .count = static_cast<std::uint32_t>(items.size()), .items = items.data()});
}

// Deletion goes by key, so the ids are turned into keys and sent in batches, one request for each
// run of documents in the same collection. Documents without a collection or a key are skipped,
// and the call still succeeds.
StatusCode DocDelete(GlobalState* gsv, const ZumDocDeleteArgs& args) {
  if (args.count > 0 && args.documents == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  std::vector<DocId> documents(args.documents, args.documents + args.count);
  // The copy is sorted and the caller's array stays as it is. Repeated ids are kept, so their key
  // is submitted more than once.
  std::sort(documents.begin(), documents.end());

  CollectionHandle* current = nullptr;
  std::vector<std::string> keys;
  for (const DocId document : documents) {
    std::string key;
    CollectionHandle* collection = ReadKey(gsv, document, &key);
    if (collection == nullptr) continue;
    // A batch ends when the collection changes or the batch is full. For documents in A, A, B the
    // first pass flushes nothing, the third sends A's two keys, and the last line sends B's.
    if (collection != current || keys.size() == ZUM_MAX_SUBMIT_ITEMS) {
      // A failure stops here, and batches submitted earlier are not taken back.
      ZUM_TRY(SubmitDeletion(gsv, current, keys));
      keys.clear();
      current = collection;
    }
    keys.push_back(std::move(key));
  }
  return SubmitDeletion(gsv, current, keys);
}

// 0 when there is none.
DocId FindKey(GlobalState* gsv, CollectionHandle* collection, const char* key) {
  KeyMatches matches;
  if (KeyDocsFind(gsv, collection, {&key, 1}, UnknownKeys::kIgnore, &matches) != kOk) return 0;
  return matches.documents.empty() ? 0 : matches.documents.front();
}

StatusCode DocMap(GlobalState* gsv, SessionHandle* session, const ZumDocMapArgs& args, ZumDocMapResult* result) {
  // Exactly one of the key and the document must be given, and it decides the direction of the
  // mapping.
  if (args.key == nullptr && args.document == 0) return ZUM_ERROR_MISSING_ARGUMENT;
  if (args.key != nullptr && args.document != 0) return ZUM_ERROR_BAD_ARGUMENT;
  CollectionHandle* given = FromApp(gsv, args.collection);
  if (given == nullptr && args.collection != nullptr) return ZUM_ERROR_BAD_HANDLE;

  std::string key;
  CollectionHandle* holder = nullptr;
  if (args.key == nullptr) {
    result->document = args.document;
    // Must begin before the read, as a null from ReadKey does not tell why it failed.
    const AllocationWatch memory(gsv);
    holder = ReadKey(gsv, args.document, &key);
    // A key that could not be read for want of memory is no missing document; one that does not read soundly is the
    // damage of its partition, which has been told.
    if (holder == nullptr && memory.ran_short()) return kFailed;
    // A document in another collection than the one given counts as not found.
    if (given != nullptr && holder != given) holder = nullptr;
  } else {
    ZUM_TRY(ConvertText(gsv, session->character_map, MapDirection::kImport, args.key, &key));
    // Without a given collection the lookup gets null, and the holder is worked out from the id
    // that was found.
    result->document = FindKey(gsv, given, key.c_str());
    if (result->document != 0) holder = given != nullptr ? given : DocFindCollection(gsv->root, result->document);
  }
  if (holder == nullptr) return ZUM_ERROR_NOT_FOUND;
  result->session = session;
  result->collection = holder;
  // The exported key is the stored one when the document was given, but the caller's own, after
  // its import, when the key was.
  return ResultExport(result, key.c_str(), &result->key);
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumDocDelete(ZumSession session, const ZumDocDeleteArgs* args) {
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle*) { return DocDelete(gsv, *args); });
}

ZumStatus ZumDocMap(ZumSession session, const ZumDocMapArgs* args, ZumDocMapResult** out) {
  ClearOutput(out);
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* record) {
    NewResult<ZumDocMapResult> result(gsv, record);
    return Deliver(gsv, *args, result ? DocMap(gsv, record, *args, result.get()) : kFailed, &result, out);
  });
}

ZumStatus ZumDocMapFree(ZumDocMapResult* result) { return ApiFreeResult(result); }
