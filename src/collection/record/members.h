// The members of a virtual collection, which may be virtual themselves.
#pragma once

#include <string_view>
#include <vector>

#include "collection/handles/root.h"
#include "collection/record/collection.h"

namespace zum {

inline constexpr char kMapPrefix = '@';

/// Whether the path begins with '@' or has the extension "clm".
bool MapIsVirtualPath(GlobalState* gsv, std::string_view path);

/// The path without its '@'.
inline std::string_view MapFileOf(std::string_view path) { return path.substr(path.starts_with(kMapPrefix) ? 1 : 0); }

/// The collections in the whole tree below this one, each as often as it occurs.
std::size_t MapMemberTotal(const CollectionHandle* collection);

/// Appends the collection itself, or for a virtual one the leaves of its members in order. A null one has none.
void MapLeafCollections(CollectionHandle* collection, std::vector<CollectionHandle*>* out);

/// The open collection in whose range the id lies, or null.
CollectionHandle* DocFindCollection(const RootObject* root, DocId document);

}  // namespace zum
