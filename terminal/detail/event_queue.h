// The events that wait for the program to act on them: posted by the
// terminal itself (the break key, a write cut short) and moved in from the
// signals the handlers caught (signals.h). Each kind waits at most once: a
// second one that comes before the first is taken is the same event.
// Only the program's own flow touches the queue, never a handler.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Event : uint8_t {
    Break,          // SIGINT, or a 03h key byte
    HangUp,         // SIGHUP: the terminal went away
    PictureLost,    // SIGWINCH, or the program went on after a stop: the terminal is painted afresh
    WriteCutShort,  // a break or a hang-up cut an update short: what the terminal shows is not known
};

inline constexpr size_t EventKinds = static_cast<size_t>(Event::WriteCutShort) + 1;

struct EventQueue {
    bool waiting[EventKinds];
};

void PostEvent(EventQueue& queue, Event event);

// Whether `event` waits, without taking it.
bool EventWaiting(const EventQueue& queue, Event event);

// Whether `event` waited; it does no more.
bool TakeEvent(EventQueue& queue, Event event);
