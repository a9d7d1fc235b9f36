#pragma once

// The one place that knows how this platform writes paths. A Windows build keeps "\" and
// drive letters; here there is "/" and no drives.

namespace zvplatform {
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr bool kHasDrives = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kHasDrives = false;
#endif
// Ends a drive letter ("C:") where there are drives.
inline constexpr char kDriveSeparator = ':';
} // namespace zvplatform
