/* Preloaded into the packer to time it without waiting for the disk: fsync returns at once. The packer's
 * time with and without it is what the wait costs. */
#include <unistd.h>

int fsync(int descriptor) {
  (void)descriptor;
  return 0;
}
