// make-installation DESCRIPTION OUTDIR: writes the v11 files that a readable
// description names (format: installation.h) into OUTDIR.
#include <cstdio>
#include <string>

#include "installation.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-installation DESCRIPTION OUTDIR\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "make-installation: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string description;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    description.append(chunk, n);
  std::fclose(f);
  std::string error;
  if (pelk::make_installation(description, argv[2], error) != 0) {
    std::fprintf(stderr, "make-installation: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
