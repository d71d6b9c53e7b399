#pragma once

#include <span>
#include <string>
#include <vector>

namespace zum {

/// The texts as the engine takes them. They stay the caller's.
inline std::vector<const char*> TextPointers(std::span<const std::string> texts) {
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  for (const std::string& text : texts)
    pointers.push_back(text.c_str());
  return pointers;
}

}  // namespace zum
