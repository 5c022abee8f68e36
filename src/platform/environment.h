// The environment variables the hosts read, named once: the manual page's
// test takes its list from here, so a variable a host reads and the page
// does not name fails the tests.
#pragma once

namespace pelk::environment {

// Followed by a drive letter in upper case: the host directory that is the
// root of that DOS drive (POSIX).
inline constexpr char kDriveVariable[] = "PELK_DRIVE_";
// Its first character is the command-line option character (POSIX,
// Windows).
inline constexpr char kOptionCharacterVariable[] = "SWITCHAR";

}  // namespace pelk::environment
