// What the parts of the reader share. Nothing outside this folder includes it.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/message.h"
#include "core/streams/stream.h"
#include "storage/config/cdb.h"

namespace zum {

/// A value is shorter than this, and the body of a loop no longer.
inline constexpr std::size_t kCdbTextLimit = 32000;
/// The room for a value after substitution, and for a command.
inline constexpr std::size_t kCdbExpansionSize = 1024;

/// What the next line of the input is.
enum class CdbToken { kEndOfInput, kOpenLevel, kCloseLevel, kRecord, kOption };

struct CdbLoop {
  std::int32_t start_line = 0;
  std::size_t next_word = 0;
  std::vector<std::string> words;
  std::string variable;
  std::string body;
};

/// An open file, or a loop that is being run.
struct CdbInput {
  explicit CdbInput(GlobalState* gsv) : stream(gsv) {}

  /// The line of the character that was read last, which may have been the line's end.
  std::int32_t last_line() const { return after_newline ? line - 1 : line; }

  CdbOrigin origin = CDB_ORIGIN_FILE;
  const char* name = nullptr;  ///< On the heap of the `CDB`, for the entries point at it.
  std::int32_t line = 1;
  bool after_newline = false;
  std::string path;
  std::optional<CdbLoop> loop;
  ScopedDstr stream;  ///< Empty once the input, or one turn of its loop, has ended.
};

struct CdbSymbol {
  std::string name;
  std::string value;
};

/// One open conditional.
struct CdbConditional {
  enum class Branch { kRead, kNoneTakenYet, kAlreadyTaken, kInsideSkipped };

  Branch branch = Branch::kRead;
  bool else_seen = false;
};

/// The name and values of a record, option or directive line.
struct CdbLine {
  struct Value {
    std::string text;
    char quote = '\0';
  };

  const char* text(std::size_t index) const { return values[index].text.c_str(); }

  std::string name;
  std::vector<Value> values;
};

/// The state of one `CDB_read`. It closes whatever is still open when it ends.
struct CdbReader {
  CdbReader(GlobalState* state, CDB* target) : gsv(state), cdb(target) {}
  ~CdbReader();
  CdbReader(const CdbReader&) = delete;
  CdbReader& operator=(const CdbReader&) = delete;

  CdbInput& input() { return inputs.back(); }
  bool skipping() const { return !conditionals.empty() && conditionals.back().branch != CdbConditional::Branch::kRead; }

  GlobalState* gsv;
  CDB* cdb;
  std::list<CdbInput> inputs;  ///< The innermost is last. The main file stays after its end, for messages.
  std::optional<int> pushed_back;
  std::optional<CdbToken> peeked;
  std::string kind_text;
  std::vector<CdbSymbol> symbols;
  std::vector<CdbConditional> conditionals;
  int star_level = 0;
  std::optional<int> next_star_level;  ///< That of a record whose stars have been read.
  bool control_seen = false;
  bool outline = false;
  bool substitute = false;
  const std::uint8_t* character_map = nullptr;
  OutputStream* copy = nullptr;  ///< Opened by $CPP.
};

/// Thrown by `cdbFail` and caught by `CDB_read`.
struct CdbReadStopped {};

/// Reports where the read has stopped, and leaves it.
[[noreturn]] void cdbFail(CdbReader* reader);

/// Reports an error, then leaves through `cdbFail`.
template <char... Kinds, typename... Args>
[[noreturn]] void cdbError(CdbReader* reader, Message<Kinds...> message, const Args&... args) {
  ReportError(reader->gsv, message, args...);
  cdbFail(reader);
}

/// A copy on the heap of the `CDB`.
const char* CdbKeepText(CdbReader* reader, std::string_view text);

// Inputs and symbols.

/// Opens a file and goes on reading in it. `name` is what messages and entries call it.
[[nodiscard]] StatusCode CdbPushFile(CdbReader* reader, const char* path, std::string_view name, CdbOrigin origin);
/// The next character as the input holds it, or `kEnd`.
int CdbGetUnmapped(CdbReader* reader);
/// What the character map, if there is one, makes of a character.
int CdbMapCharacter(const CdbReader& reader, int c);
/// The character that was pushed back, else the next one through the character map, or `kEnd`.
int cdbGetc(CdbReader* reader);

CdbSymbol* CdbFindSymbol(CdbReader* reader, const char* name);
void CdbDefine(CdbReader* reader, const std::string& name, std::string_view value);

// Lines.

/// The next character that is no blank and in no comment; the end of a line counts as a character.
int cdbSkipBlanks(CdbReader* reader);
/// Stops before the end of the line.
void CdbSkipLine(CdbReader* reader);
bool CdbIsNameCharacter(const CdbReader& reader, int c);
std::string cdbReadName(CdbReader* reader);
/// Nothing at the end of the line, which is then consumed.
std::optional<CdbLine::Value> cdbReadValue(CdbReader* reader);

enum class CdbLineKind { kRecord, kOutlineRecord, kDirective };
CdbLine cdbReadRecord(CdbReader* reader, CdbLineKind kind);
/// Reads an option line after its '/'.
CdbLine CdbReadOption(CdbReader* reader);

/// Writes `start` and the values as one line of the copy stream, if that is open.
void CdbEcho(CdbReader* reader, int indent, std::string_view start, const std::vector<CdbLine::Value>& values = {});

// Directives.

/// Reads a directive after its '$' and runs it. $BEGIN and $END give a token.
std::optional<CdbToken> cdbDirective(CdbReader* reader);
/// Runs a conditional directive. Tells whether nothing more is to be done for the line: because it was one, or because
/// it lies in a skipped branch.
bool cdbCondition(CdbReader* reader, const CdbLine& directive);
/// Reads the body of a loop and goes on reading in it.
void cdbForLoop(CdbReader* reader, const std::string& variable, std::string list);

}  // namespace zum
