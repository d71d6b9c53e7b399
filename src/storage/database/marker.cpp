/*
 * Records and finds out which descriptor a database was made from. The schema's packed flag
 * decides between a marker member inside the container and a small text file that stands as the
 * main file. Reading goes by the file itself: a container is asked for its marker, while a text
 * file is closed again and reported as such, which leaves the scan for the name to the caller.
 * QDB_instance_of needs no database handle and tells containers, older containers and text files
 * apart by how they begin.
 */
#include "storage/database/marker.h"

#include <algorithm>
#include <string>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "messages/general.h"
#include "storage/channels/container_format.h"
#include "storage/channels/scoped_channel.h"
#include "storage/config/escapes.h"
#include "storage/config/value_types.h"
#include "storage/config/writer.h"
#include "storage/database/files.h"
#include "storage/dates/date_format.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "storage/streams/file_stream.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

constexpr std::string_view kMarkerVersion = "3.00\n";
// Accepted by QDB_instance_of for the older layout. Both version strings are five bytes long, so
// the name starts at offset 5 in either.
constexpr std::string_view kOldMarkerVersion = "Mirn\n";
constexpr std::string_view kInstanceOf = "instance-of:";
constexpr std::string_view kBlanks = " \t";

StatusCode WriteMarkerMember(GlobalState* gsv, QdbHandle* db, std::string_view descriptor) {
  // Checked first: opening the container empties an older database.
  if (kMarkerVersion.size() + descriptor.size() >= kMarkerMemberBytes) return kFailed;
  std::string bytes = std::string(kMarkerVersion).append(descriptor);
  // Growing the string fills it with NULs, so no bytes of an earlier, longer name can remain in
  // the member.
  bytes.resize(kMarkerMemberBytes);

  ZUM_TRY(QDB_open_file(gsv, db, &db->container, db->path.c_str(), db->schema->priority, QdbOldContent::kAsHandleSays));
  ScopedChannel marker(gsv);
  ZUM_TRY(QDB_open_marker(gsv, db, marker.out()));
  if (QCT_write(gsv, marker.get(), 0, kMarkerMemberBytes, bytes.data()) != kMarkerMemberBytes) return kFailed;
  // The member is closed and flushed before the container that holds it is written out. The
  // container itself stays open in the handle.
  ZUM_TRY(marker.close(QCT_CTL_FLUSH));
  return QCT_control(gsv, db->container, QCT_CTL_FLUSH | QCT_CTL_DROP);
}

// A member that is absent, too short, of another version or without a NUL gives the same report.
StatusCode ReadMarkerMember(GlobalState* gsv, ChannelHandle container, const char* path, std::string_view version,
                            PathBuffer* descriptor) {
  ScopedChannel marker(gsv);
  std::array<char, kMarkerMemberBytes> bytes{};
  if (marker.open_member(container, kMarkerMember, OpenMode::kRead | OpenMode::kQuiet) == kOk &&
      QCT_read(gsv, marker.get(), 0, kMarkerMemberBytes, bytes.data()) == kMarkerMemberBytes) {
    const std::string_view text(bytes.data(), bytes.size());
    const std::size_t end = text.find('\0');
    // The version has no NUL in it, so once it matches, `end` lies at or after its length and the
    // subtraction cannot wrap. For "3.00\nabc" and a NUL, `end` is 8 and the name is the 3 bytes
    // from offset 5.
    if (text.starts_with(version) && end != std::string_view::npos) {
      return PathAssign(gsv, text.substr(version.size(), end - version.size()), descriptor);
    }
  }
  return ReportFailure(gsv, msg::kQdbBadMarker, path);
}

/// A name is quoted only when it would not be read back as one word.
StatusCode AppendDescriptorName(GlobalState* gsv, const std::string& name, std::string* out) {
  // A blank, a quote or a backslash makes the name a quoted one with escapes, which TakeName
  // undoes.
  const auto is_plain = [&](char c) { return IsAlnum(gsv, c) || c == '.' || c == '/' || c == '_' || c == '-'; };
  if (!std::all_of(name.begin(), name.end(), is_plain)) return CDB_print_value(gsv, kCdbString, name.c_str(), out);
  *out += name;
  return kOk;
}

// Control characters are replaced while the text holds nothing but its first line, so the line
// ends added afterwards survive. Comparing through ByteOf keeps bytes from 0x80 up, as in UTF-8
// names, from counting as negative and being replaced.
StatusCode ComposeWrapper(GlobalState* gsv, const char* path, const std::string& descriptor, std::string* out) {
  *out = "# ";
  out->append(IO_basename(path)).append(" - created by ").append(IO_get_progname(gsv));
  out->append(" - ").append(DT_now_text(gsv));
  // A line end in the file's name would end the comment.
  std::replace_if(
      out->begin(), out->end(), [](char c) { return ByteOf(c) < ' '; }, '?');
  *out += "\n# The records lie in the files of this name with other extensions.\n";
  *out += "$control: 1\ndescriptor:\n{\n  instance-of: ";
  ZUM_TRY(AppendDescriptorName(gsv, descriptor, out));
  *out += "\n}\n";
  return kOk;
}

/// The first word of `text`, or what its leading quotes enclose.
StatusCode TakeName(GlobalState* gsv, std::string_view text, PathBuffer* out) {
  // With nothing but blanks the search gives npos, and the minimum then removes the whole text,
  // which leaves an empty name.
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  if (!text.starts_with('"')) return PathAssign(gsv, text.substr(0, text.find_first_of(kBlanks)), out);
  // For `"a b"` the last quote is at 4, so 3 characters are taken from position 1. With no closing
  // quote the last one is at 0, the length wraps to npos, and the rest of the text is taken.
  const std::string quoted(text.substr(1, text.rfind('"') - 1));
  std::string name(quoted.size(), '\0');
  name.resize(STR_decode_escapes(name.data(), name.size(), quoted.c_str()));
  return PathAssign(gsv, name, out);
}

}  // namespace

StatusCode QDB_write_marker(GlobalState* gsv, QdbHandle* db, const char* descriptor) {
  const StatusCode status = db->schema->flags.has(QdbSchemaFlag::kPacked)
                                ? WriteMarkerMember(gsv, db, descriptor)
                                : QDB_write_wrapper(gsv, db->path.c_str(), descriptor, false);
  return status == kOk ? kOk : ReportFailure(gsv, msg::kQdbMarkerWriteFailed, db->path);
}

StatusCode QDB_read_marker(GlobalState* gsv, QdbHandle* db, PathBuffer* descriptor) {
  const char* path = db->path.c_str();
  if (db->container == kNoChannel && QDB_open_file(gsv, db, &db->container, path, 0, QdbOldContent::kKeep) != kOk) {
    return kFailed;
  }
  if (!QDIR_is_container(gsv, db->container)) {
    // The slot is cleared because a text file is no container, and later walks over the files must
    // not find it there.
    return QCT_close(gsv, std::exchange(db->container, kNoChannel)) == kOk ? kQdbMainFileIsText : kFailed;
  }
  // With this flag the name follows from the database's own extension, and the marker is not read.
  const StatusCode status = db->flags.has(QdbOpenFlag::kStyleDescriptor)
                                ? PathConcat(gsv, {"../style/style", IO_extension(db->path)}, descriptor)
                                : ReadMarkerMember(gsv, db->container, path, kMarkerVersion, descriptor);
  return status == kOk ? kQdbDescriptorNamed : kFailed;
}

StatusCode QDB_write_wrapper(GlobalState* gsv, const char* path, const char* descriptor, bool add_prefix) {
  std::string text;
  // The text is complete before the file is opened, so a failure here leaves an existing file as
  // it was.
  ZUM_TRY(ComposeWrapper(gsv, path, add_prefix ? std::string(kInstalledStem) + "." + descriptor : descriptor, &text));

  OutputStream* stream = nullptr;
  if (OSTR_open_file(gsv, path, {}, &stream) != kOk) return ReportFailure(gsv, msg::kFileNotCreated, path);
  const StatusCode written = CdbWriteLines(gsv, stream, text);
  // Finishing stands first in the condition, so the stream is dealt with even when writing the
  // lines has failed.
  if (CdbFinishFile(gsv, stream) != kOk || written != kOk) return kFailed;
  static_cast<void>(IO_chmod_rw(gsv, path));
  return kOk;
}

StatusCode QDB_instance_of(GlobalState* gsv, const char* path, PathBuffer* descriptor) {
  std::string variant = path;
  // A sibling whose last character is '$' is preferred: for "data.abc" that is "data.ab$". If it
  // is found, all that follows, messages included, refers to it.
  if (!variant.empty()) variant.back() = '$';
  PathBuffer found;
  if (IO_findfile(gsv, nullptr, variant.c_str(), IO_FIND_DATA, &found) == kOk) path = found.c_str();

  ScopedChannel file(gsv);
  if (file.open(path, OpenMode::kRead, ChannelClass::kShared | ChannelClass::kCached) != kOk) return kFailed;
  if (QDIR_is_container(gsv, file.get())) return kQdbIsContainer;
  std::array<std::uint8_t, kMagicBytes> magic{};
  // A file too short for these bytes is no container of the older kind and is scanned as text.
  if (file.read_exactly(magic, 0) && LoadU32(magic.data()) == 0) {
    return ReadMarkerMember(gsv, file.get(), path, kOldMarkerVersion, descriptor);
  }
  return QDB_scan_instance_of(gsv, path, descriptor);
}

StatusCode QDB_scan_instance_of(GlobalState* gsv, const char* path, PathBuffer* descriptor) {
  ScopedDstr lines(gsv);
  if (DstrFileOpen(gsv, path, DstrFileMode::kLines, lines.out()) != kOk) return kFailed;
  while (lines.next() == kTokenLine) {
    std::string_view line = lines->text();
    line.remove_prefix(std::min(line.find_first_not_of(kBlanks), line.size()));
    if (StartsWithIgnoringCase(gsv, line, kInstanceOf)) {
      // The first matching line decides; if its name cannot be taken, later lines are not tried.
      // From "  instance-of: abc" the name is "abc".
      return TakeName(gsv, line.substr(kInstanceOf.size()), descriptor) == kOk ? kOk : kFailed;
    }
  }
  return ReportFailure(gsv, msg::kQdbNoInstanceOf, path);
}

}  // namespace zum
