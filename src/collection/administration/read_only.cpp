/*
 * Makes a collection read-only, on disk first and then in memory. MakeReadOnly stops the service,
 * takes the collection lock and, while holding it, checks that no work is left and rewrites the
 * policy file. The policy is edited line by line as text and put in place by renaming a temporary
 * file. The flags are set and the working directories removed only after that, so a refusal loses
 * no queued work.
 */
#include "collection/administration/read_only.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "collection/policy/modes.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/transaction_log.h"
#include "collection/queue/work_files.h"
#include "collection/service/service_mode.h"
#include "collection/status/collection_files.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "storage/channels/channel_utilities.h"
#include "storage/channels/scoped_channel.h"
#include "storage/dates/date_format.h"
#include "storage/files/directory.h"
#include "storage/files/finder.h"
#include "storage/files/plain_io.h"

namespace zum {
namespace {

constexpr char kReadOnlyLine[] = "  /read_only = yes\n";

// Ignores case and finds the word inside longer ones too, so "mode" is found in "Modes:".
bool Mentions(GlobalState* gsv, std::string_view text, std::string_view word) {
  const auto alike = [gsv](char a, char b) { return ToLower(gsv, a) == ToLower(gsv, b); };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), alike) != text.end();
}

// With "upgraded" as the verb the line contains "upgraded by", by which WithReadOnly finds and
// drops it the next time, so these headings do not pile up.
std::string Heading(GlobalState* gsv, const char* verb) {
  return std::string("# style.plc - ") + verb + " by " + IO_get_progname(gsv) + " - " + DT_now_text(gsv) + '\n';
}

/// Nothing when the text has no policy.
std::optional<std::string> WithReadOnly(GlobalState* gsv, std::string_view text) {
  // How far the text has been read: a policy's own settings stand between its line and the first
  // mode, and only there is read_only replaced.
  enum class Place { kBeforePolicy, kBeforeModes, kAmongModes };
  Place place = Place::kBeforePolicy;
  std::string result = Heading(gsv, "upgraded");
  while (!text.empty()) {
    const std::string_view line = text.substr(0, text.find('\n'));
    // The last line may lack a newline. With 9 characters left and none among them, the line is 9
    // long and the minimum of 10 and 9 removes just those.
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    // Words after a # are comment and do not count as settings. The old heading is itself a
    // comment, so it is looked for in the whole line.
    const std::string_view code = line.substr(0, line.find('#'));
    if (Mentions(gsv, line, "upgraded by") || (place == Place::kBeforeModes && Mentions(gsv, code, "read_only")))
      continue;
    result.append(line) += '\n';
    if (place == Place::kBeforePolicy && Mentions(gsv, code, "policy")) {
      // The lines "policy:", "/read_only = no" and "mode: a" come out as "policy:", the read-only
      // line and "mode: a". A read_only that follows a mode line is kept.
      result += kReadOnlyLine;
      place = Place::kBeforeModes;
    } else if (place == Place::kBeforeModes && Mentions(gsv, code, "mode")) {
      place = Place::kAmongModes;
    }
  }
  return place != Place::kBeforePolicy ? std::optional(result) : std::nullopt;
}

StatusCode ReadWhole(GlobalState* gsv, const char* path, std::string* out) {
  ScopedChannel file(gsv);
  ZUM_TRY(file.open(path, OpenMode::kRead));
  const std::int32_t size = IO_size(gsv, file.get());
  // Tested before the resize, where a negative size would turn into a huge one. A read that comes
  // up short is a failure as well.
  if (size < 0) return kFailed;
  out->resize(size);
  return QCT_read(gsv, file.get(), 0, size, out->data()) == size ? kOk : kFailed;
}

StatusCode RewritePolicy(GlobalState* gsv, CollectionHandle* collection) {
  const PathBuffer& style = collection->paths.style_directory;
  PathBuffer policy;
  ZUM_TRY(IdxStylePath(gsv, collection, "plc", &policy));
  std::string old_text;
  // Without a policy file the old text stays empty, WithReadOnly gives nothing, and a minimal
  // policy is written in its place.
  if (IO_path_exists(policy.c_str())) {
    ZUM_TRY(ReadWhole(gsv, policy.c_str(), &old_text));
    // The copy must be made before the rename below replaces the file. If it fails, the policy
    // stays as it was.
    ZUM_TRY(QCT_copy_file(gsv, (std::string(style.view()) + "/original.plc").c_str(), policy.c_str()));
  }
  const std::string text =
      WithReadOnly(gsv, old_text).value_or(Heading(gsv, "created") + "$control: 1\npolicy:\n" + kReadOnlyLine);

  PathBuffer temporary;
  ScopedChannel file(gsv, UtlTempFileCreate(gsv, collection, &temporary, style, "plc"));
  if (!file.is_open()) return kFailed;
  // The file is closed before the rename, because a write error may show only on closing. The
  // policy is replaced only by a complete text.
  if (WriteText(gsv, file.get(), text) == kOk && file.close() == kOk &&
      IO_rename(gsv, temporary.c_str(), policy.c_str()) == kOk) {
    return kOk;
  }
  static_cast<void>(IO_unlink(gsv, temporary.c_str()));
  return kFailed;
}

StatusCode CheckNoWorkIsLeft(GlobalState* gsv, CollectionHandle* collection) {
  TransactionLog log;
  ZUM_TRY(TrnRead(gsv, collection, &log));
  if (log.requests.empty() && log.batches.empty() && !HasWorkFiles(gsv, collection)) return kOk;
  return ReportFailure(gsv, msg::kReadOnlyWithWork, collection->given_path);
}

}  // namespace

StatusCode MakeReadOnly(GlobalState* gsv, CollectionHandle* collection) {
  ZUM_TRY(IdxSetService(gsv, collection, Service::kNone));
  ScopedCollectionLock lock(gsv, collection);
  // The order matters: the check for work counts only while the lock is held, and the policy is
  // rewritten only after the check has passed.
  if (lock.take() != kOk || CheckNoWorkIsLeft(gsv, collection) != kOk || RewritePolicy(gsv, collection) != kOk) {
    return kFailed;
  }
  collection->read_only = true;
  MdeForceReadOnly(collection->mode);
  // Released here and not at the end of the scope, as the lock file is among those removed below.
  lock.release();

  // The collection is read-only now, whatever is left of these.
  const CollectionPaths& paths = collection->paths;
  for (const PathBuffer* unneeded : {&paths.work_directory, &paths.morgue_directory, &paths.trans_directory,
                                     &paths.temp_directory, &paths.lock_file, &paths.log_lock}) {
    static_cast<void>(IO_rm_literal(gsv, unneeded->c_str(), Remove::kRecursive | Remove::kQuiet));
  }
  return kOk;
}

}  // namespace zum
