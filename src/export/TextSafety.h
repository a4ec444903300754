// What the writers and the messages do to names that come from users (not installed): paths in
// messages quoted as a POSIX shell reads them back, comments kept to one line, the names an OBJ
// writes as its readers read them, and the test for the control characters that no line-based
// format can hold. The export tool quotes its own
// lines with the same function, so that a path reads the same in every message.
#ifndef CUBESPHERE_TEXT_SAFETY_H
#define CUBESPHERE_TEXT_SAFETY_H

#include <cstddef>
#include <string>

namespace cubesphere {

// The word as a POSIX shell reads it back: as it is when it holds only characters no shell
// treats specially, else in single quotes, or for control characters and bytes that are not
// ASCII in $'...' with escapes, so that the line stays one line of printable text.
std::string shellQuote(const std::string& word);

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte there does not start one.
std::size_t utf8Length(const std::string& text, std::size_t at);

// The name as an OBJ's mtllib line or its material's map_Kd line writes it, so that readers
// (assimp, three.js's OBJLoader and MTLLoader) read back the file it names: "./" before a name
// that starts with '-' (an option to them) or a space (which they skip). Empty, with the reason
// in why, for a name that no prefix saves: one that is not UTF-8 or holds a control character, a
// space other than U+0020, two spaces in a row or one at its end (readers keep one space or
// none), or a word after a space that starts with '-'.
std::string objName(const std::string& name, std::string& why);

// Bytes below 0x20 and DEL: line breaks, tabs, escapes.
bool isControl(char c);
bool hasControl(const std::string& text);

// Every control character a space: a comment stays one line for every reader, including those
// that end lines at a form feed or a lone carriage return.
std::string oneLine(std::string text);

}  // namespace cubesphere

#endif
