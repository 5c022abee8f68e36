// A scratch directory of its own for each run of a Windows check program.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace pelk::windows_checks {

// Makes a fresh directory "<temp>\<stem>-<process id>-<attempt>" and enters
// it; gives its name, or "" when none could be made. A fresh one each run:
// wine reuses process ids, and a directory an earlier run could not remove
// (a lock file still pending deletion) must not make this one fail.
inline std::string enter_scratch_directory(const char* stem) {
  char base[MAX_PATH];
  if (GetTempPathA(sizeof base, base) == 0) return "";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s%s-%lu-%u", base, stem,
                  GetCurrentProcessId(), attempt);
    if (CreateDirectoryA(name, nullptr))
      return SetCurrentDirectoryA(name) ? name : "";
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

inline void remove_tree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(dir + "\\" + name);
      else
        DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace pelk::windows_checks
