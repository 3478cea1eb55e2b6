/*
 * Points descriptor 2 at a temporary file while the callback runs, then restores it and reads the
 * file back.
 */
#include "tests/support/stderr_capture.hpp"

#include <unistd.h>

#include <cstdio>

std::string stderr_of(const std::function<void()>& write) {
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* capture = std::tmpfile();
  ::dup2(::fileno(capture), 2);
  write();
  ::dup2(saved, 2);
  ::close(saved);
  std::string text(4096, '\0');
  std::rewind(capture);
  // Trims the string to the bytes read.
  text.resize(std::fread(text.data(), 1, text.size(), capture));
  std::fclose(capture);
  return text;
}
