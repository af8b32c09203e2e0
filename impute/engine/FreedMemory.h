#pragma once

// Gives every large block (a level store, a graph's arrays, a haplotype
// store) a mapping of its own, which goes back to the system as soon as the
// block is freed, on whatever thread. Without this glibc raises its mapping
// threshold to the largest block freed so far (up to 32 MiB), so later blocks
// of that size stay in the arena that freed them: each pool thread's arena
// would keep its pass's peak and the window's peak would be the sum of the
// passes rather than the largest one. Call once, at start-up.
void returnLargeBlocksOnFree();

// One heap for every thread. With an arena per pool thread, what a stage
// frees in one arena (a graph build's look-ahead on the main thread, a
// sampling pass's stores on the pool) stays resident while the next stage
// allocates in another, so the peak was the sum of the arenas' holes. The
// threads' own caches of small blocks keep the shared heap's lock off the
// samplers' paths. Call once, at start-up, before any thread starts.
void shareOneHeapAcrossThreads();

// Hands the pages of freed blocks back to the system, on every arena: for
// the point where memory freed on one thread would otherwise stay resident
// while other threads allocate their own. It walks every heap, so call it
// between stages, not per sample.
void returnFreedPages();
