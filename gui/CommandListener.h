#pragma once

// Receives the command ids a form does not handle itself; normally the
// owner of the screen.
class CommandListener {
  public:
    virtual ~CommandListener() = default;
    virtual void onCommand(int id) = 0;
};
