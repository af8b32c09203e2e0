#pragma once

class QThread;

// The process-wide pool of "Imputation Worker Thread" threads. Every pass
// tops it up to its thread count; it never shrinks, and its threads serve
// one worker of every pass until the application object is torn down.
// Main thread only.
class WorkerThreadPool {
public:
    // Starts threads until the pool holds at least n.
    static void topUp(int n);
    static int size();
    static QThread* thread(int k);
};
