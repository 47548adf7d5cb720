// The events waiting for the program, one flag per kind.
#include "event_queue.h"

namespace {

size_t Index(Event event) { return static_cast<size_t>(event); }

}  // namespace

void PostEvent(EventQueue& queue, Event event) { queue.waiting[Index(event)] = true; }

bool EventWaiting(const EventQueue& queue, Event event) { return queue.waiting[Index(event)]; }

bool TakeEvent(EventQueue& queue, Event event) {
    const bool waited = queue.waiting[Index(event)];
    queue.waiting[Index(event)] = false;
    return waited;
}
