#pragma once

#include <atomic>
#include <thread>

// Carries a pipe or FIFO input to htslib through a pipe of the host's own.
// htslib repeats a read() that a signal breaks off, so a stalled writer would
// hold a reader, and the run, for ever; the relay waits on the input and on
// the interrupt together, and at an interrupt ends its pipe, which htslib
// then reads as an end of file.
class InputRelay
{
public:
    InputRelay() = default;
    ~InputRelay();
    InputRelay(const InputRelay&) = delete;
    InputRelay& operator=(const InputRelay&) = delete;

    // Takes over an open input: itself for a regular file, the relay's end
    // for a pipe, FIFO or device; -1 (closed) for a folder or on failure.
    int readable(int input);
    // Whether reading the input failed (not an interrupt nor its end).
    bool readFailed() const { return m_readFailed; }

private:
    int start(int source);
    void carry();
    bool pass(const char* bytes, long size);

    int m_source = -1;
    int m_pipe[2] = {-1, -1};
    int m_quit[2] = {-1, -1};
    std::atomic<bool> m_readFailed{false};
    std::thread m_thread;
};
