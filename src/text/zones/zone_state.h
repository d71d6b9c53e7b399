// One instance of the zone filter: its rules, and how far it has read the current document.
#pragma once

#include "text/zones/body_reader.h"
#include "text/zones/header_reader.h"

namespace zum {

struct CDB;

/// Shows the structure of marked-up text: its items are text blocks, the begins and ends of zones, the tags as markup
/// tokens, and the values of the elements and headers that are fields.
class ZoneState {
 public:
  /// The state reads the upstream stream of `filter`, and puts token values into the filter's slot.
  ZoneState(GlobalState* gsv, Dstr* filter);
  ~ZoneState();
  ZoneState(const ZoneState&) = delete;
  ZoneState& operator=(const ZoneState&) = delete;

  /// Takes the rules from a command line: the filter's name, and -html, -email, -news, -traffic or -config FILE.
  /// With -dump the rules are displayed, and the result is `kFailed`.
  [[nodiscard]] StatusCode configure(const char* command_line);
  /// Forgets all of the document before, however far it was read.
  void open();
  [[nodiscard]] int next();

 private:
  GlobalState* gsv_;
  Dstr* filter_;
  ZoneRules rules_ = kAnyMarkupRules;
  CDB* zone_file_ = nullptr;  ///< Holds the rules that came from a file.
  ZoneQueue queue_;
  ZoneInput input_;
  HeaderReader headers_;
  BodyReader body_;
};

}  // namespace zum
