// Tokenizer's members: replacing the text or the delimiters, and the scans next, rest and split.
#include "Tokenizer.h"

// Splits a string by moving a cursor over it: skip delimiters, then take bytes up to the next one.
// next does one such step, split repeats it until an empty token, and rest takes the whole
// remainder. All three move the same cursor, so mixed calls continue where the last one stopped.
Tokenizer::Tokenizer() : delimiterSet(DEFAULT_DELIMITER), cursor(0) {}

Tokenizer::Tokenizer(const std::string& str, const std::string& delimiter)
    : text(str), delimiterSet(delimiter), cursor(0) {}

void Tokenizer::set(const std::string& str, const std::string& delimiter) {
    text = str;
    delimiterSet = delimiter;
    cursor = 0;
}

void Tokenizer::setString(const std::string& str) {
    text = str;
    cursor = 0;
}

void Tokenizer::setDelimiter(const std::string& delimiter) {
    delimiterSet = delimiter;
    cursor = 0;
}

std::string Tokenizer::next() {
    if (text.empty()) {
        return std::string();
    }
    lastToken.clear();
    skipDelimiter();
    // Marks the token's start; if only delimiters were left, it equals the text's size and the
    // token is empty.
    std::size_t start = cursor;
    while (cursor < text.size() && !isDelimiter(text[cursor])) {
        ++cursor;
    }
    lastToken.assign(text, start, cursor - start);
    return lastToken;
}

std::string Tokenizer::rest() {
    if (text.empty()) {
        return std::string();
    }
    skipDelimiter();
    // Only delimiters were left, so the result is empty, just as next reports the end.
    if (cursor == text.size()) {
        lastToken.clear();
        return std::string();
    }
    lastToken.assign(text, cursor, std::string::npos);
    cursor = text.size();
    return lastToken;
}

std::vector<std::string> Tokenizer::split() {
    std::vector<std::string> tokens;
    for (std::string token = next(); !token.empty(); token = next()) {
        tokens.push_back(token);
    }
    return tokens;
}

void Tokenizer::skipDelimiter() {
    while (cursor < text.size() && isDelimiter(text[cursor])) {
        ++cursor;
    }
}

bool Tokenizer::isDelimiter(char c) const {
    return delimiterSet.find(c) != std::string::npos;
}
