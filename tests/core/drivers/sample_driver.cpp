// A character map in a shared object of its own. It reaches the library only through what it is handed.

#include <cstring>

#include "core/base/global_state.h"
#include "core/drivers/driver.h"
#include "core/drivers/utility_vector.h"

namespace {

using zum::DriverEntry;

// Keeps gsv because Destroy is handed nothing but this pointer.
struct Instance {
  zum::GlobalState* gsv;
};

// The caller names the type to read the entry as, and names are matched exactly, case included.
template <typename Pointer>
Pointer Service(const DriverEntry* services, const char* name) {
  while (std::strcmp(services->name, name) != 0)
    ++services;
  return services->value.as<Pointer>();
}

std::int16_t Create(void** app_data, int argc, char** argv, const DriverEntry* services) {
  constexpr int kStatusGrade = 8;
  auto* gsv = Service<zum::GlobalState*>(services, "GSV");
  auto* instance = static_cast<Instance*>(gsv->utilities->alloc(gsv, sizeof(Instance)));
  instance->gsv = gsv;
  *app_data = instance;

  char text[64];
  // The format picks its arguments by position, the second first: "sample last" gives "last of 2".
  gsv->utilities->snprintf(gsv, text, sizeof text, "%$2s of %$1ld", argc, argv[argc - 1]);
  auto* handle = Service<zum::DriverHandle*>(services, "ERRARG");
  // Only the function's type is taken from the header; the address comes from the services, so
  // nothing here links to the library.
  Service<decltype(&zum::DRVR_errfunc)>(services, "ERRFUNC")(handle, kStatusGrade, text);
  // The hook's answer becomes the result of Create, so a nonzero one refuses the open.
  return Service<decltype(&zum::DRVR_yieldfunc)>(services, "YieldFunc")(handle);
}

std::int16_t Destroy(void* app_data) {
  // Read out first, because it lies in the block about to be freed.
  zum::GlobalState* gsv = static_cast<Instance*>(app_data)->gsv;
  return gsv->utilities->free(gsv, app_data);
}

constexpr std::uint8_t kImportTable[256] = {0, 42};

}  // namespace

// C linkage and default visibility keep the plain name "sample" open to lookup.
extern "C" [[gnu::visibility("default")]] std::int16_t sample(const char* const** table) {
  // Static, as the caller keeps using it after the return. The entries follow kind directly and
  // end with an empty one, so a pointer to kind leads to both.
  static const struct {
    const char* kind;
    DriverEntry entries[4];
  } kTable = {"CMap", {{"DriverNew", Create}, {"DriverFree", Destroy}, {"ImportTable", kImportTable}, {}}};
  *table = &kTable.kind;
  return 0;
}
