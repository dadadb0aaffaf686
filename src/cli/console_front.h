// The console front end both programs share: one pass over the dropped or typed paths, then the console
// held open, so that a window the desktop shell opened stays readable.
#pragma once

// Prints `title`, then `hint` when there is no path, else a " -> PATH" line per path followed by what
// `job` prints for it; then the closing prompt, and waits for Enter. Returns how many jobs failed.
int RunOverPaths(int pathCount, char** paths, const char* title, const char* hint,
                 int (*job)(void* context, const char* path), void* context);
