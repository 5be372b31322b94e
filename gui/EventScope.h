#pragma once

#include <new>
#include <vector>

// The span of one event: an input event, a round of timers or of posted
// calls. A command may remove the row, the list or the form that sent it
// while the code that sent it is still on the stack; so a widget or a screen
// deleted during an event is destroyed when the outermost event ends, not at
// its delete. Widget and Screen route every delete here (their destroying
// operator delete), whoever owns them. Scopes nest; outside any scope a
// delete is carried out at once. Each thread has its own scopes: the UI
// thread's events are the ones that matter.
class EventScope {
  public:
    EventScope();
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    // Runs destroy(object) now outside an event, else when the outermost
    // event ends, in the order the deletes came.
    static void dispose(void* object, void (*destroy)(void*));
    // The destroying delete of a base with a virtual destructor: the whole
    // object goes, and its block from the most derived object's start.
    template <class Base>
    static void disposeOf(Base* object) {
        dispose(object, [](void* pointer) {
            auto* doomed = static_cast<Base*>(pointer);
            void* block = dynamic_cast<void*>(doomed);
            doomed->~Base();
            ::operator delete(block);
        });
    }
    static bool inEvent();
    // Deletes waiting for the end of the event.
    static int waiting();

  private:
    struct Pending {
        void* object;
        void (*destroy)(void*);
    };
    static void drain();

    static thread_local int depth_;
    static thread_local std::vector<Pending> pending_;
};
