#pragma once

// Registers the SQLite file system "unix-flock" when the linked library has
// none: "unix-none" with whole-file flock locks, so writable connections
// exclude each other (also within one process) while lock-free readers
// through "unix-none" are never blocked. Safe to call any number of times.
void ensureFlockVfs();
