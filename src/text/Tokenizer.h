// Tokenizer: a small string splitter for the font descriptor reader (BitmapFontData). It keeps
// its own copy of a text and a set of delimiter bytes and hands out the text's tokens one at a
// time; a token is a maximal run of bytes that are not delimiters, so runs of delimiters never
// yield empty tokens and an empty result always means the text is used up.
//
// Data model: `text`, `lastToken` and `delimiterSet` are owned std::strings, so a zero byte inside
// a text is an ordinary character unless the set holds one. `cursor` is a byte offset into `text`
// (0 ... text.size()), which keeps copies independent: a copy continues at the same offset of its
// own text. Every operation that replaces `text` or `delimiterSet` moves `cursor` back to 0.
#ifndef TOKENIZER_H
#define TOKENIZER_H

#include <cstddef>
#include <string>
#include <vector>

// Space, horizontal tab, vertical tab, line feed, carriage return, form feed. A constant array
// rather than a std::string, so that a Tokenizer built during static initialisation in another
// unit never reads it before it exists.
constexpr char DEFAULT_DELIMITER[] = " \t\v\n\r\f";

class Tokenizer {
public:
    Tokenizer();
    Tokenizer(const std::string& str, const std::string& delimiter);

    void set(const std::string& str, const std::string& delimiter);
    void setString(const std::string& str);
    // Scanning starts again at the first character of the current text.
    void setDelimiter(const std::string& delimiter);

    // Returns an empty string once the text is used up, and on every later call.
    std::string next();
    // Everything after the cursor less its leading delimiters; inner and trailing delimiters are
    // kept. Moves the cursor to the end.
    std::string rest();
    // The remaining tokens from the cursor on; it does not rewind.
    std::vector<std::string> split();

private:
    // Private: only the scanning above uses them.
    void skipDelimiter();
    bool isDelimiter(char c) const;

    std::string text;
    std::string lastToken;
    std::string delimiterSet;
    std::size_t cursor;
};

#endif
