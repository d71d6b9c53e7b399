// The exported calls that describe a collection.
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/assists/about_file.h"
#include "collection/handles/session.h"
#include "zum/collections.h"

namespace zum {
namespace {

using Info = ZumCollectionGetInfoResult;

/// `count` zeroed items and a list that points at each, all freed with the result. The list is null for none.
template <typename Item>
StatusCode NewList(Info* info, std::size_t count, Item*** list) {
  *list = nullptr;
  if (count == 0) return kOk;
  Item* items = ResultArray<Item>(info, count);
  *list = items != nullptr ? ResultArray<Item*>(info, count) : nullptr;
  if (*list == nullptr) return kFailed;
  for (std::size_t i = 0; i < count; ++i)
    (*list)[i] = items + i;
  return kOk;
}

StatusCode ListSchema(const CollectionHandle* collection, Info* info) {
  ZumSchemaField** list = nullptr;
  ZUM_TRY(NewList(info, collection->schema.size(), &list));
  info->schema = list;
  for (const ZumSchemaField& field : collection->schema) {
    ZumSchemaField* copy = list[info->schema_count++];
    *copy = field;
    ZUM_TRY(ResultExport(info, field.name, &copy->name));
  }
  return kOk;
}

// A character map may call out, and a callback may reload the collection's fields, so they are copied first.
StatusCode AbtFieldsGet(const CollectionHandle* collection, Info* info) {
  const auto copy = [info](const char* text, const char** out) {
    return text == nullptr || (*out = ResultCopy(info, text)) != nullptr;
  };
  ZUM_TRY(NewList(info, collection->assists.about_fields.size(), &info->about_fields));
  for (const AboutField& field : collection->assists.about_fields) {
    ZumAboutField* out = info->about_fields[info->about_count++];
    if (!copy(field.name, &out->name) || !copy(field.external_name, &out->external_name) ||
        !copy(field.value, &out->value)) {
      return kFailed;
    }
  }
  for (ZumAboutField* field : std::span(info->about_fields, info->about_count)) {
    ZUM_TRY(ResultExport(info, field->external_name, &field->external_name));
    ZUM_TRY(ResultExport(info, field->value, &field->value));
  }
  return kOk;
}

StatusCode MapTreeBuild(const CollectionHandle* collection, int depth, Info* info, std::uint16_t* count,
                        ZumCollectionMember*** list) {
  if (depth == 0) return kOk;
  const std::vector<CollectionHandle*> members(collection->members.begin(), collection->members.end());
  ZUM_TRY(NewList(info, members.size(), list));
  for (CollectionHandle* member : members) {
    ZumCollectionMember* entry = (*list)[(*count)++];
    entry->collection = member;
    ZUM_TRY(ResultExport(info, member->name, &entry->name));
    ZUM_TRY(MapTreeBuild(member, depth - 1, info, &entry->member_count, &entry->members));
  }
  return kOk;
}

StatusCode CollGetInfo(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionGetInfoArgs& args,
                       Info* info) {
  info->session = collection->session;
  info->collection = collection;
  info->user_data = collection->user_data;
  info->kind = static_cast<std::uint32_t>(collection->state);
  info->service_mode = collection->service_mode.bits();
  info->state = ZUM_STATE_UP + static_cast<std::uint32_t>(collection->status);
  info->notice_mask = collection->notify_mask;
  ZUM_TRY(ResultExport(info, collection->given_path.c_str(), &info->path));
  ZUM_TRY(ResultExport(info, collection->name, &info->name));
  ZUM_TRY(ResultExport(info, collection->mode->name, &info->mode));
  if (collection->is_virtual()) {
    return MapTreeBuild(collection, args.member_depth, info, &info->member_count, &info->members);
  }

  info->first_document = collection->first_document();
  info->last_document = collection->next_document_base - 1;
  if (args.list_schema == ZUM_YES) ZUM_TRY(ListSchema(collection, info));
  if (args.list_about != ZUM_YES) return kOk;
  ZUM_TRY(AbtRefresh(gsv, collection));
  return AbtFieldsGet(collection, info);
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumCollectionGetInfo(ZumCollection collection, const ZumCollectionGetInfoArgs* args,
                               ZumCollectionGetInfoResult** out) {
  ClearOutput(out);
  return ApiCall(collection, args, [&](GlobalState* gsv, CollectionHandle* record) {
    NewResult<Info> info(gsv, record);
    return Deliver(gsv, *args, info ? CollGetInfo(gsv, record, *args, info.get()) : kFailed, &info, out);
  });
}

ZumStatus ZumCollectionGetInfoFree(ZumCollectionGetInfoResult* result) { return ApiFreeResult(result); }
