/*
 * Makes text fit for shell messages, one-line comments and OBJ lines. shellQuote picks the
 * lightest of three quotings after one pass over the word. objName walks a name one UTF-8 sequence
 * at a time: utf8Length validates the bytes first, and only then may codePoint decode them.
 * isControl is the single test for control characters behind objName, hasControl and oneLine.
 */
#include "TextSafety.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace cubesphere {

std::string shellQuote(const std::string& word) {
    const auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string("_-+./:,@%=").find(char(c)) != std::string::npos;
    };
    // An empty word is not plain: returned bare it would vanish from the command line, so it comes
    // out as ''.
    bool allPlain = !word.empty(), printable = true;
    for (const unsigned char c : word) {
        allPlain = allPlain && plain(c);
        printable = printable && c >= 0x20 && c < 0x7F;
    }
    if (allPlain) {
        return word;
    }
    if (printable) {
        std::string quoted = "'";
        for (const char c : word) {
            // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'.
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (const unsigned char c : word) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            // Two digits at all times, so 0x01 gives \x01 and a hex digit that follows in the word
            // is not taken into the escape by shells that read at most two.
            std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(c));
            quoted += escape;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "'";
}

std::size_t utf8Length(const std::string& text, std::size_t at) {
    const std::uint8_t lead = std::uint8_t(text[at]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate. Likewise F0 needs at least 90, and F4 at most 8F to stay within
        // U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t byte = std::uint8_t(text[at + k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

namespace {

// The code point of the well-formed sequence of `length` bytes at text[at].
std::uint32_t codePoint(const std::string& text, std::size_t at, std::size_t length) {
    const std::uint8_t lead = std::uint8_t(text[at]);
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 80
    // A8 gives 2, then 0x80, then 0x2028.
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        point = point << 6 | (std::uint8_t(text[at + k]) & 0x3F);
    }
    return point;
}

// What JavaScript's \s matches besides the ASCII space and controls: the spaces of Unicode's
// Zs category, the line and paragraph separators and the byte-order mark.
bool isOtherSpace(std::uint32_t point) {
    return point == 0xA0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200A) ||
           point == 0x2028 || point == 0x2029 || point == 0x202F || point == 0x205F ||
           point == 0x3000 || point == 0xFEFF;
}

}  // namespace

std::string objName(const std::string& name, std::string& why) {
    why.clear();
    for (std::size_t at = 0; at < name.size() && why.empty();) {
        const std::size_t length = utf8Length(name, at);
        if (length == 0) {
            why = "the name is not UTF-8, which readers decode as another name";
        } else if (isControl(name[at])) {
            why = "the name holds a line break or another control character";
        } else if (isOtherSpace(codePoint(name, at, length))) {
            why = "the name holds a space other than U+0020, which readers read as a plain one";
        } else if (name[at] == ' ' && at + 1 == name.size()) {
            why = "the name ends in a space, which readers drop";
        } else if (name[at] == ' ' && name[at + 1] == ' ') {
            // Reading name[at + 1] stays inside the name, because a space in last place was caught
            // by the branch before.
            why = "the name holds two spaces in a row, which readers read as one";
        } else if (name[at] == ' ' && name[at + 1] == '-') {
            why = "a word of the name starts with '-', which readers take for an option";
        }
        at += length == 0 ? 1 : length;
    }
    if (!why.empty()) {
        return "";
    }
    // "-a.png" becomes "./-a.png". An empty name skips the loop and comes back empty with why
    // empty too, as name[0] is then the terminating null.
    return name[0] == '-' || name[0] == ' ' ? "./" + name : name;
}

bool isControl(char c) {
    // Compared unsigned: where char is signed, the bytes of a non-ASCII letter are negative and
    // would pass for controls.
    return std::uint8_t(c) < 0x20 || c == 0x7F;
}

bool hasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), isControl, ' ');
    return text;
}

}  // namespace cubesphere
