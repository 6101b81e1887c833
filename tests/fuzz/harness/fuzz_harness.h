#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader_entry_points.h"

// Writes the input to a file of this process and hands it to the reader, as the program would read
// it. Codes are the expected result of bad input; an uncaught exception, a sanitizer report or an
// allocation beyond libFuzzer's -malloc_limit_mb is a finding.
inline int FuzzOneInput(const char* reader_name, const std::uint8_t* data, std::size_t size) {
  static const fuzz_entry::Reader* reader = fuzz_entry::FindReader(reader_name);
  static const std::string path = "/tmp/flumo_fuzz_" + std::to_string(getpid()) + "_" + reader_name;
  if (!reader) std::abort();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  reader->read(path);
  return 0;
}

#define FLUMO_FUZZ_READER(name)                                                      \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return FuzzOneInput(name, data, size);                                           \
  }
