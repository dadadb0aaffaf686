// Every fread comes back one byte short of what the file holds, as when the file is cut while it is read.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  size_t (*real_fread)(void*, size_t, size_t, FILE*) =
      (size_t(*)(void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fread");
  size_t got = real_fread(buffer, size, count, stream);
  return got > 0 ? got - 1 : 0;
}
