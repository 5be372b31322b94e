#pragma once

#include <utility>

#include "foundation/String.h"

class PeerText;

// Text from a server or a peer made fit to stand inside one of our sentences
// or on a row of a screen; the one gate such text passes on its way there.
// C0 and C1 controls and the line and paragraph separators (Unicode's Cc,
// Zl and Zp) become spaces, so that the text stays on its line; every format
// character (Cf: the bidirectional controls, the characters that draw
// nothing, the soft hyphen, the tag characters) and the Hangul fillers
// (U+115F, U+1160, U+3164, U+FFA0) are removed, so that it can neither turn
// a sentence around nor hide in a name that looks like another's, but a
// joiner between two pictographs of an emoji sequence; cut after maxUnits
// units with "\u2026" (never inside a surrogate pair).
PeerText OutsideText(const String& text, int maxUnits);

// A text that came through OutsideText. It reads as the String it is, so
// that it goes into our sentences as any text does; only the gate makes one,
// so a screen that takes it for a peer's words cannot be handed them raw.
class PeerText : public String {
  public:
    PeerText() = default;

  private:
    explicit PeerText(String shown) : String(std::move(shown)) {}
    friend PeerText OutsideText(const String& text, int maxUnits);
};

// What the gate does with one character (a code point): kept, shown as a
// space, or left out.
enum class OutsideCharacter { Kept, Space, Removed };
OutsideCharacter OutsideCharacterKind(char32_t c);
