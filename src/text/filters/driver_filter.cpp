#include "text/filters/driver_filter.h"

#include <array>

#include "core/base/global_state.h"
#include "core/drivers/driver.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/filters.h"

namespace zum {
namespace {

constexpr std::array kEntryNames = {"INIT", "GETC"};
constexpr std::size_t kInitEntry = 0;
constexpr std::size_t kGetcEntry = 1;

struct DriverFilterData {
  DriverHandle* driver;
  GlobalState* gsv;
};

DriverFilterData* DataOf(Dstr* filter) {
  return static_cast<DriverFilterData*>(static_cast<DstrFilter*>(filter)->private_data);
}

StatusCode Open(GlobalState*, Dstr* filter, const DstrDocRef*) {
  const DriverHandle* driver = DataOf(filter)->driver;
  const int answer = driver->entries[kInitEntry].as<FilterInitEntry>()(driver->AppData, FltUpstreamGetc, filter);
  if (answer == kFilterReadyForFile) static_cast<DstrFilter*>(filter)->flags.set(FilterFlag::kWantsFile);
  return answer == kFilterReady || answer == kFilterReadyForFile ? kOk : kFailed;
}

int Next(GlobalState*, Dstr* filter) {
  const DriverHandle* driver = DataOf(filter)->driver;
  const int item = driver->entries[kGetcEntry].as<FilterGetcEntry>()(driver->AppData, &filter->value);
  // The driver may give a text of its own after reading the upstream's, so the length read with that is no guide.
  filter->text_length = 0;
  return item;
}

void FreePrivate(GlobalState* gsv, DstrFilter* filter) {
  DRVR_release(gsv, DataOf(filter)->driver);
  HEAP_free(gsv, gsv->root_heap, filter->private_data);
}

bool HasFilterEntries(const DriverHandle& driver) {
  return driver.entries.size() == kEntryNames.size() && driver.entries[kInitEntry] && driver.entries[kGetcEntry];
}

}  // namespace

int FltUpstreamGetc(void* filter) {
  auto* stream = static_cast<Dstr*>(filter);
  return DstrPassNext(DataOf(stream)->gsv, stream);
}

StatusCode FltDriverInit(GlobalState* gsv, DstrFilter* filter) {
  ZUM_TRY(FltSetup(gsv, filter, Open, Next, sizeof(DriverFilterData)));
  filter->free_private = FreePrivate;
  DriverFilterData* data = DataOf(filter);
  data->gsv = gsv;
  if (DRVR_open(gsv, filter->spec, "IOFILTER", kEntryNames, &data->driver) == kOk && HasFilterEntries(*data->driver)) {
    return kOk;
  }
  return ReportFailure(gsv, msg::kFilterUnknown, filter->spec);
}

}  // namespace zum
