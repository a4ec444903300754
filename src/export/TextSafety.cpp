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
            std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(c));
            quoted += escape;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "'";
}

bool isControl(char c) {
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
