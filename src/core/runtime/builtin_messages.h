// The messages that need no message database.
#pragma once

#include "core/base/status.h"

namespace zum::msg {

/// The first argument is the format of the others.
inline constexpr MessageCode kFormatted = -3;
/// The argument is the whole text.
inline constexpr Message<'s'> kPlainText{-4};

inline constexpr Message<> kEndText{1};
inline constexpr Message<> kFailedText{2};
inline constexpr Message<'s', 's', 's'> kFatalLine{3};  ///< The lines take the printed code, the title and the text.
inline constexpr Message<'s', 's', 's'> kErrorLine{4};
inline constexpr Message<'s', 's', 's'> kWarningLine{5};
inline constexpr Message<> kErrorStackHeading{6};
inline constexpr Message<'s', 's', 's'> kDebugLine{7};
inline constexpr Message<'s'> kMessageMissing{8};
inline constexpr Message<'s', 'd', 's'> kAssertionFailed{9};  ///< Text, line, file.
inline constexpr Message<'s', 's', 's', 's'> kBanner{10};     ///< Program, version, build tag, build date.
inline constexpr Message<> kFatalExit{11};
inline constexpr Message<'s'> kProgramDone{12};
inline constexpr Message<> kStartupWarning{14};
inline constexpr Message<> kMemoryStartFailed{15};
inline constexpr Message<> kIoStartFailed{16};
inline constexpr Message<'d', 'd'> kTooFewFiles{17};  ///< Available, minimum.
inline constexpr Message<> kThreadStartFailed{18};
inline constexpr Message<> kOutOfMemory{19};
inline constexpr Message<> kMessageDatabaseFailed{20};
inline constexpr Message<'s'> kMessageDatabaseVersion{21};
inline constexpr Message<> kFileTableSizeUnknown{22};
inline constexpr Message<> kBadCommandArguments{23};

}  // namespace zum::msg
