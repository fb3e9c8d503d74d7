#pragma once

// Sets how the C library's allocator keeps memory, for a program left running for days. Call it
// first thing in main(), before any thread starts.
void KeepHeapsSmall();
