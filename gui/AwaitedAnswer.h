#pragma once

#include <cstdint>

class FormManager;
class Screen;

// The answer a request's wait on screen stands for: a wait popup, or a call
// screen still calling. await() binds it to the screen shown now, in the
// showing it has; the answer is taken only while that showing lasts. Cancel,
// Back, or any other screen in its place ends the showing, so an answer that
// comes after the user went elsewhere finds nothing to take and opens no
// screen over the one the user went to. UI thread only.
class AwaitedAnswer {
  public:
    // The wait is the current screen of forms, from now on.
    void await(const FormManager* forms);
    // Whether the wait is on show and its answer not taken yet.
    bool pending() const;
    // The answer came: true, once, while the wait is on show; false when it
    // was left (the answer is then dropped).
    bool take();
    // Nothing is awaited any more (the request was cancelled).
    void drop() { forms_ = nullptr; }

  private:
    const FormManager* forms_ = nullptr;
    const Screen* screen_ = nullptr;
    std::uint64_t showing_ = 0;
};
