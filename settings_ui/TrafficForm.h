#pragma once

#include <cstdint>

#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

// How much the program has received and sent since the counters were last
// reset, in kilobytes, and, while the stream is compressed, the same counts
// before compression. The figures are a snapshot: they change only through
// setText. The reset soft key sends the reset command to the listener, which
// zeroes the counters and calls setText. UI thread only.
class TrafficForm : public Form {
  public:
    // showUncompressed: the lines of the counts before compression are shown.
    TrafficForm(FormManager* formManager, CommandListener* listener, int resetCommand,
                const String& since, int64_t received, int64_t sent, int64_t uncompressedReceived,
                int64_t uncompressedSent, bool showUncompressed);
    ~TrafficForm() override;

    // Rewrites the date and the four counts, shown or not.
    void setText(const String& since, int64_t received, int64_t sent, int64_t uncompressedReceived,
                 int64_t uncompressedSent);

    // The lines in their order, for tests.
    const TextBox& line(int i) const { return lines_[i]; }

  private:
    enum { Since, Received, Sent, Heading, UncompressedReceived, UncompressedSent, LineCount };
    TextBox lines_[LineCount];
};
