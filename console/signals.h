// What the signal handlers tell the rest of the console. Handlers only set
// these flags (and, for the fatal signals, give the terminal back); the
// console acts on them where it is safe: when a wait is interrupted, between
// file reads, after a write.
#pragma once

#include <csignal>

struct PendingSignals {
    volatile sig_atomic_t breakPressed;   // SIGINT, or a 03h key byte
    volatile sig_atomic_t resized;        // SIGWINCH
    volatile sig_atomic_t hungUp;         // SIGHUP: the terminal went away
    volatile sig_atomic_t repaint;        // SIGCONT: the terminal was given back to us
};

extern PendingSignals Pending;
