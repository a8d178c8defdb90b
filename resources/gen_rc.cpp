// gen_rc [out.rc]: writes the progress dialog's Windows resource script to the
// given file, or to standard output, for the Windows build to compile.
#include <cstdio>
#include <string>

#include "rc_script.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: gen_rc [out.rc]\n", stderr);
    return 2;
  }
  const std::string script = rc::DialogScript(rc::ProgressDialog());
  // Binary, so that the text is the same byte for byte wherever it is made.
  std::FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(script.data(), 1, script.size(), out) == script.size();
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    std::fputs("gen_rc: cannot write the script\n", stderr);
    return 1;
  }
  return 0;
}
