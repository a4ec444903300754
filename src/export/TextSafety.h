// What the writers and the messages do to names that come from users (not installed): paths in
// messages quoted as a POSIX shell reads them back, comments kept to one line, and the test for
// the control characters that no line-based format can hold. The export tool quotes its own
// lines with the same function, so that a path reads the same in every message.
#ifndef CUBESPHERE_TEXT_SAFETY_H
#define CUBESPHERE_TEXT_SAFETY_H

#include <string>

namespace cubesphere {

// The word as a POSIX shell reads it back: as it is when it holds only characters no shell
// treats specially, else in single quotes, or for control characters and bytes that are not
// ASCII in $'...' with escapes, so that the line stays one line of printable text.
std::string shellQuote(const std::string& word);

// Bytes below 0x20 and DEL: line breaks, tabs, escapes.
bool isControl(char c);
bool hasControl(const std::string& text);

// Every control character a space: a comment stays one line for every reader, including those
// that end lines at a form feed or a lone carriage return.
std::string oneLine(std::string text);

}  // namespace cubesphere

#endif
