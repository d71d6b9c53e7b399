/*
 * Connects knowledge base handles to their storage and carries reads, writes, searches and
 * browsing of topics to it through a gateway table. Handles with the same canonical path share one
 * counted `KbSource`, which holds the gateway session and its table: `KbSourceAttach` finds or
 * opens it, and `KbSourceDetach` closes it with the last handle. The topic calls reach a table
 * only between those two. Find and browse convert texts to the gateway session's character set on
 * the way out and back on the way in. `KbChoose` and `KbSplitRef` work out which knowledge bases a
 * request or a reference means.
 */
#include "collection/knowledge/knowledge_base.h"

#include <algorithm>
#include <array>
#include <utility>

#include "collection/gateways/gateway.h"
#include "collection/gateways/kb_tables.h"
#include "collection/gateways/table_calls.h"
#include "collection/handles/records.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/streams/token.h"
#include "messages/collections.h"
#include "messages/knowledge_bases.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "topic/sets/set_files.h"
#include "zum/knowledge.h"

namespace zum {
namespace {

constexpr std::size_t kMaxDefaultName = 64;

// The extension after the last '.' of the base name, without it.
std::string_view LastExtension(std::string_view path) {
  // Only the base name counts, so a dot in a directory's name is no extension: "a.b/c" has none.
  const std::string_view base = IO_basename(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

// The last gateway configuration file of a directory, if it has one.
bool FindConfiguration(GlobalState* gsv, const char* directory, PathBuffer* out) {
  bool found = false;
  // Returning 0 keeps the walk going, so a later match replaces an earlier one.
  const int walked = IO_walkdir(gsv, directory, "*.ptl", [&](const char* path) {
    if (IO_is_dir(path) || !EqualIgnoringCase(gsv, LastExtension(path), "ptl")) return 0;
    found = out->assign(path);
    return 0;
  });
  return walked >= 0 && found;
}

std::string DefaultName(GlobalState* gsv, std::string_view path) {
  std::string_view stem = IO_stem(path);
  // A path that ends in a separator may give no stem, so it is tried again without its last
  // character.
  if (stem.empty() && !path.empty()) stem = IO_stem(path.substr(0, path.size() - 1));
  std::string name(stem.substr(0, kMaxDefaultName));
  for (char& c : name) {
    // A stem "my kb" becomes "my-kb", which `KbIsAliasText` accepts.
    if (!IsAlnum(gsv, c) && c != '-' && c != '_') c = '-';
  }
  return name;
}

void Link(KbSource* source, KBHandle* kb) {
  kb->source = source;
  kb->next_of_source = std::exchange(source->handles, kb);
}

void Unlink(KbSource* source, const KBHandle* kb) {
  // `link` is the pointer that leads to the current handle, so the first of the list needs no case
  // of its own. A handle that is not in the list changes nothing.
  for (KBHandle** link = &source->handles; *link != nullptr; link = &(*link)->next_of_source) {
    if (*link == kb) {
      *link = kb->next_of_source;
      return;
    }
  }
}

// Paths that differ in case name two files.
KbSource* SharedSource(const RootObject* root, std::string_view path) {
  for (const KBHandle* kb : root->knowledge_bases) {
    if (kb->source != nullptr && kb->source->path.view() == path) return kb->source;
  }
  return nullptr;
}

// A failure leaves in `source` whatever was opened so far; `KbSourceAttach` then clears it away
// through `KbSourceDetach`.
StatusCode OpenSource(GlobalState* gsv, SessionHandle* session, KbSource* source, KBHandle* kb) {
  const char* gateway = nullptr;
  PathBuffer configuration;
  ZUM_TRY(KbSourceGateway(gsv, source->path.c_str(), &gateway, &configuration));
  const std::string name = DefaultName(gsv, source->path.view());
  source->default_name = HEAP_strdup(gsv, gsv->root_heap, name);
  if (source->default_name == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);

  source->text_file = gateway != nullptr && std::string_view(gateway) == ZUM_KB_TEXT_GATEWAY;
  // Linked first, so that `kb` already leads to its source when it is passed to the opening of the
  // session.
  Link(source, kb);
  const StatusCode opened = PtlSessionOpen(session, &source->gateway_session,
                                           configuration.empty() ? nullptr : configuration.c_str(), gateway, kb);
  // Opening has two good outcomes, and the second is remembered in the source for all handles that
  // share it.
  if (opened != kOk && opened != ZUM_OPENED_READ_ONLY) return kFailed;
  source->read_only = opened == ZUM_OPENED_READ_ONLY;
  return PtlTableOpen(gsv, source->gateway_session, &source->table, kKbTable);
}

// Null without a source or while its table is not open, so callers must test it: a read or an
// existence check then answers `kKbAbsent`, the others `kFailed`.
PtlTable* TableOf(const KBHandle* kb) { return kb->source != nullptr ? kb->source->table : nullptr; }

bool IsNameCharacter(GlobalState* gsv, char c) { return IsAlnum(gsv, c) || c == '-' || c == '_'; }

}  // namespace

// A negative count leaves `out` as it was, zero takes the session's defaults, and a positive one
// takes that many of the given handles.
StatusCode KbChoose(const SessionHandle* session, KbChoice choice, HandleVector<KBHandle>* out) {
  GlobalState* gsv = SesGlobalState(session);
  if (choice.count < 0) return kOk;
  if (choice.count == 0) return ObjVectorSet(gsv, out, session->default_knowledge_bases.span());
  return ObjVectorSet(gsv, out, choice.handles, static_cast<std::size_t>(choice.count));
}

// On success either `gateway` is set, or it stays null and `configuration` holds the file that
// names it. A directory is judged by what it contains, a file by its extension.
StatusCode KbSourceGateway(GlobalState* gsv, const char* path, const char** gateway, PathBuffer* configuration) {
  *gateway = nullptr;
  configuration->clear();
  if (IO_is_dir(path)) {
    // The configuration file names the gateway.
    if (FindConfiguration(gsv, path, configuration)) return kOk;
    PathBuffer set_file;
    if (TopFindSetFile(gsv, TopicSetRole::kSystem, path, &set_file)) {
      *gateway = ZUM_KB_TOPIC_SET_GATEWAY;
      return kOk;
    }
    return ReportFailure(gsv, msg::kKbPathUnrecognised, path);
  }
  // Access is tested before the extension, so a file that cannot be read is reported as that and
  // not as an unknown kind.
  if (IO_access(path, FileAccess::kRead) != kOk) return ReportFailure(gsv, msg::kRequestFileFailed, path);
  const std::string_view extension = LastExtension(path);
  if (EqualIgnoringCase(gsv, extension, "syd") || EqualIgnoringCase(gsv, extension, "thd")) {
    *gateway = ZUM_KB_THESAURUS_GATEWAY;
  } else if (EqualIgnoringCase(gsv, extension, "skb")) {
    *gateway = ZUM_KB_TEXT_GATEWAY;
  } else {
    return ReportFailure(gsv, msg::kKbPathUnrecognised, path);
  }
  return kOk;
}

StatusCode KbSourceAttach(GlobalState* gsv, SessionHandle* session, KbSource** out, KBHandle* kb, const char* path) {
  *out = nullptr;
  PathBuffer canonical;
  // `SharedSource` compares exact text, so spellings of a path share a source only if they come
  // out the same here.
  ZUM_TRY(IO_copy_path(gsv, path, &canonical));
  if (KbSource* shared = SharedSource(session->root, canonical.view())) {
    // The gateway session stays the one that the first handle opened, whichever session is asking
    // now.
    ++shared->references;
    Link(shared, kb);
    *out = shared;
    return kOk;
  }

  auto* source = HeapNew<KbSource>(gsv, gsv->root_heap);
  if (source == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  static_cast<void>(source->path.assign(canonical.view()));
  if (OpenSource(gsv, session, source, kb) != kOk) {
    // `OpenSource` may fail before it links the handle. Linking it here gives the detach the same
    // state to undo in either case.
    if (source->handles == nullptr) Link(source, kb);
    KbSourceDetach(gsv, source, kb);
    return kFailed;
  }
  *out = source;
  return kOk;
}

// Of three handles the first to go lowers the count to 2 and the table stays open; the last finds
// the count at 1 and closes everything. The caller must not use `source` after that.
StatusCode KbSourceDetach(GlobalState* gsv, KbSource* source, KBHandle* kb) {
  Unlink(source, kb);
  kb->source = nullptr;
  if (source->references > 1) {
    --source->references;
    return kOk;
  }
  StatusCode status = kOk;
  // The table goes before the session that it was opened in. A failed close does not stop the
  // clearing up, and the first failure is the one returned.
  if (source->table != nullptr) status = PtlTableClose(gsv, source->table);
  if (source->gateway_session != nullptr) {
    const StatusCode closed = PtlSessionClose(gsv, source->gateway_session);
    if (status == kOk) status = closed;
  }
  if (source->default_name != nullptr) HEAP_free(gsv, gsv->root_heap, const_cast<char*>(source->default_name));
  HeapDelete(gsv, gsv->root_heap, source);
  return status;
}

// `kOk` always comes with a text that is not empty. `KbExpLookup` relies on this when it looks at
// the first character without a test.
StatusCode KbReadField(GlobalState* gsv, KBHandle* kb, const char* key, const char* field, std::string* out) {
  PtlTable* table = TableOf(kb);
  if (table == nullptr) return kKbAbsent;
  const std::array keys = {key};
  const std::array fields = {field};
  std::vector<std::string> values;
  ZUM_TRY(PtlTableRead(gsv, table, keys, fields, &values));
  // A gateway gives a null value for a topic that it lacks, and the copy makes that empty.
  if (values.empty() || values.front().empty()) return kKbAbsent;
  *out = std::move(values.front());
  return kOk;
}

StatusCode KbWriteField(GlobalState* gsv, KBHandle* kb, const char* key, const char* field, const char* value) {
  PtlTable* table = TableOf(kb);
  if (table == nullptr) return kFailed;
  const std::array keys = {key};
  const std::array fields = {field};
  const std::array values = {value};
  return PtlTableUpdate(gsv, table, keys, fields, values);
}

// Keeps a missing topic (`kKbAbsent`) apart from a failed look-up, so that a search through
// several knowledge bases can go on after the one and stop at the other.
StatusCode KbTopicExists(GlobalState* gsv, KBHandle* kb, const char* name) {
  PtlTable* table = TableOf(kb);
  if (table == nullptr) return kKbAbsent;
  const std::array keys = {name};
  std::array<std::uint8_t, 1> exists{};
  ZUM_TRY(PtlTableExist(gsv, table, keys, exists));
  return exists.front() != 0 ? kOk : kKbAbsent;
}

StatusCode KbFindTopics(GlobalState* gsv, KBHandle* kb, const char* pattern, KbFindKind kind, std::uint16_t maximum,
                        std::int32_t* found, std::vector<std::string>* names) {
  *found = 0;
  names->clear();
  PtlTable* table = TableOf(kb);
  if (table == nullptr) return kFailed;
  CMap* map = table->session->character_map;
  // Must outlive the call to the gateway, because the request only points into it.
  std::string own_pattern;
  ZUM_TRY(ConvertText(gsv, map, MapDirection::kExport, TextOf(pattern), &own_pattern));
  auto request = SizedRecord<PtlTableFindArgs>();
  request.mode = kind == KbFindKind::kContaining ? ZUM_FIND_CONTAINING : ZUM_FIND_PARENTS;
  request.pattern = own_pattern.c_str();
  request.max_names = maximum;
  PtlTableFindResult* result = nullptr;
  ZUM_TRY(PtlTableFind(gsv, table, request, &result));
  // The names belong to the gateway until this runs, also when a conversion below fails halfway,
  // so they are copied out first.
  const ScopeGuard give_back([&] { PtlTableFindFree(gsv, table, result); });
  if (result == nullptr) return kOk;

  *found = result->found;
  // A missing array or a negative count is taken as no names. `found` is the gateway's own number
  // and need not equal the length of `names`.
  const std::int32_t count = result->names != nullptr ? std::max(result->name_count, 0) : 0;
  names->resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    ZUM_TRY(ConvertText(gsv, map, MapDirection::kImport, TextOf(result->names[i]), &(*names)[i]));
  }
  return kOk;
}

StatusCode KbBrowse(GlobalState* gsv, KBHandle* kb, const PtlTableBrowseArgs& request, KbBrowseAnswer* out) {
  *out = {};
  PtlTable* table = TableOf(kb);
  if (table == nullptr) return kFailed;
  CMap* map = table->session->character_map;
  std::string anchor;
  // The caller's request stays untouched; only this copy points to the converted anchor. A null
  // anchor is passed on as null.
  PtlTableBrowseArgs own = request;
  if (request.anchor != nullptr) {
    ZUM_TRY(ConvertText(gsv, map, MapDirection::kExport, TextOf(request.anchor), &anchor));
    own.anchor = anchor.c_str();
  }
  PtlTableBrowseResult* result = nullptr;
  const StatusCode status = PtlTableBrowse(gsv, table, own, &result);
  // Set up before the status is looked at, so that each return below passes through it.
  const ScopeGuard give_back([&] { PtlTableBrowseFree(gsv, table, result); });
  if (status < kOk) return status;
  // A positive status is an answer and no failure: there is nothing to browse, just as when no
  // result came back.
  if (status > kOk || result == nullptr) return kKbNothingToBrowse;

  out->gateway_word = result->reserved1;
  out->total = result->total;
  out->by_pattern = result->by_pattern;
  out->position = result->position;
  out->share = result->share;
  out->anchor_index = result->anchor_index;
  const std::int32_t count = result->names != nullptr ? std::max(result->name_count, 0) : 0;
  out->names.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    ZUM_TRY(ConvertText(gsv, map, MapDirection::kImport, TextOf(result->names[i]), &out->names[i]));
  }
  return kOk;
}

// Splits at the first colon: "pets:cats" gives the knowledge base with the alias "pets" and the
// name "cats", and ":cats" gives the name alone. When `name` is left unset, `KbExpLookup` takes
// the whole reference as the name. `foreign` says that a prefix was given but leads to no
// knowledge base, which keeps `HolderOf` from searching the others.
StatusCode KbSplitRef(GlobalState* gsv, std::span<KBHandle* const> kbs, const char* reference, KBHandle* default_kb,
                      KbReference* out) {
  *out = {};
  std::string_view text(reference != nullptr ? reference : "");
  while (!text.empty() && IsSpace(gsv, text.front()))
    text.remove_prefix(1);
  const std::size_t colon = text.find(':');
  // Without a colon, or with the first one at the very end as in "cats:", there is no prefix to
  // split off.
  if (colon == std::string_view::npos || colon + 1 == text.size()) {
    if (!text.empty() && IsSpace(gsv, text.back())) out->name.emplace(TrimSpaces(gsv, text));
    return kOk;
  }

  const std::string_view prefix = TrimSpaces(gsv, text.substr(0, colon));
  const std::string_view name = TrimSpaces(gsv, text.substr(colon + 1));
  // "." stands for the knowledge base of the topic being expanded, which `KbExpLookup` passes as
  // the default; outside any expansion it leads nowhere.
  if (prefix == ".") {
    out->kb = default_kb;
    out->foreign = default_kb == nullptr;
  } else if (!prefix.empty()) {
    // "a:b" may as well be a name of one letter after a drive or a field.
    if (name.size() < 2) return kOk;
    // Searched from the back, so of two knowledge bases with the same alias the later one wins.
    for (auto kb = kbs.rbegin(); kb != kbs.rend() && out->kb == nullptr; ++kb) {
      if (!IsUsable(*kb, HandleType::kKnowledgeBase) || (*kb)->alias == nullptr) continue;
      if (EqualIgnoringCase(gsv, (*kb)->alias, prefix)) out->kb = *kb;
    }
    out->foreign = out->kb == nullptr;
  }
  out->name.emplace(name);
  return kOk;
}

StatusCode KbTermList(GlobalState* gsv, const char* text, std::vector<std::string>* out) {
  return KbTermListOf(gsv, text, out);
}

bool KbIsAliasText(GlobalState* gsv, std::string_view alias) {
  // An empty alias passes, since there is no character to object to.
  return std::all_of(alias.begin(), alias.end(), [gsv](char c) { return IsNameCharacter(gsv, c); });
}

}  // namespace zum
