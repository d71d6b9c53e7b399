// Stands in for the external converter. It shows its entry's name and last option, and then its input.

#include <string>

#include "core/drivers/driver.h"
#include "core/streams/token.h"
#include "text/filters/driver_filter.h"

namespace {

struct Converter {
  std::string greeting;
  bool greeted = false;
  int (*getc)(void*) = nullptr;
  void* filter = nullptr;
};

// One template serves both entries, each with its own Name. For arguments ending in "-x -y" the
// greeting is "text-y"; argv[0] is not an option, so a lone argument adds nothing.
template <const char* Name>
std::int16_t Create(void** app_data, int argc, char** argv, const zum::DriverEntry*) {
  *app_data = new Converter{std::string(Name) + (argc > 1 ? argv[argc - 1] : "")};
  return 0;
}

std::int16_t Destroy(void* app_data) {
  delete static_cast<Converter*>(app_data);
  return 0;
}

// Keeps the greeting but clears greeted, so a converter that is initialised again greets again.
// The answer asks for the input file's name in place of its contents.
int Init(void* app_data, int (*getc)(void*), void* filter) {
  auto* self = static_cast<Converter*>(app_data);
  *self = {self->greeting, false, getc, filter};
  return zum::kFilterReadyForFile;
}

// The first call gives the greeting, later ones the upstream's items. value points into the
// greeting string, which lives until Destroy.
int Getc(void* app_data, const void** value) {
  auto* self = static_cast<Converter*>(app_data);
  if (self->greeted) return self->getc(self->filter);
  self->greeted = true;
  *value = self->greeting.c_str();
  return zum::kTokenLine;
}

template <const char* Name>
std::int16_t GiveTable(const char* const** table) {
  // The caller gets the address of kind and finds the entries directly behind it, so the order of
  // the two members matters. The empty entry ends the table, and being static it outlives the
  // call.
  static const struct {
    const char* kind;
    zum::DriverEntry entries[5];
  } kTable = {"IOFILTER", {{"CREATE", Create<Name>}, {"DESTROY", Destroy}, {"INIT", Init}, {"GETC", Getc}, {}}};
  *table = &kTable.kind;
  return 0;
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kText[] = "text";
constexpr char kIcf[] = "icf";

}  // namespace

extern "C" {
// C linkage and default visibility keep the plain names kvauto and icf in the library's symbol
// table, where a loader can look them up.
[[gnu::visibility("default")]] std::int16_t kvauto(const char* const** table) { return GiveTable<kText>(table); }
[[gnu::visibility("default")]] std::int16_t icf(const char* const** table) { return GiveTable<kIcf>(table); }
}
