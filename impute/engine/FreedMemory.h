#pragma once

// Hands the blocks freed by the last pass back to the system. The passes run
// on the pool threads, whose malloc arenas keep what they freed resident; the
// next pass allocates anew (often on another thread), so without this the
// window's peak is the sum of passes rather than the largest one.
void returnFreedMemory();
