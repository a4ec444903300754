/*
 * Pins down how a Tokenizer walks through its text with one cursor that next(), rest() and split()
 * all move forward. The tables feed in a text and a delimiter set and compare the pieces; the
 * later tests mix calls on one object to show what moves the cursor, what rewinds it and what a
 * copy takes along. An empty string from next() means the end, which works because empty tokens
 * are never produced.
 */
#include "Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// Puts each token in quotes so that blanks inside it show up in a failure message: the tokens a
// and "b " print as { "a" "b " }.
std::string show(const Tokens& tokens) {
    std::string s = "{";
    for (const std::string& t : tokens) {
        s += " \"" + t + "\"";
    }
    return s + " }";
}

TEST(Tokenizer, DefaultSetIsTheSixWhitespaceCharacters) {
    // Compared as std::string because EXPECT_EQ on two C strings would compare their addresses,
    // not their characters.
    EXPECT_EQ(std::string(DEFAULT_DELIMITER), std::string(" \t\v\n\r\f"));
    Tokenizer tokenizer;
    tokenizer.setString("a\vb\fc\rd");
    EXPECT_EQ(tokenizer.split(), (Tokens{"a", "b", "c", "d"}));
}

// Every token of a fresh tokenizer, then one more next() that must stay empty.
TEST(Tokenizer, NextYieldsTheNonEmptyRunsBetweenDelimiters) {
    struct Case {
        const char* name;
        // A std::string with an explicit length can hold a zero byte: built from the bare literal,
        // "a\0b c" would end after the a.
        std::string text;
        std::string delimiter;
        Tokens want;
    };
    // clang-format off
    const Case cases[] = {
        {"empty text", "", DEFAULT_DELIMITER, {}},
        {"only delimiters", "   \n", DEFAULT_DELIMITER, {}},
        {"runs of mixed whitespace", " \t word1 \t\t  word2\t  ", DEFAULT_DELIMITER, {"word1", "word2"}},
        {"key and value", "xoffset=-1", "=", {"xoffset", "-1"}},
        {"two equals signs", "a==5", "=", {"a", "5"}},
        {"third piece kept as a token", "a=5=6", "=", {"a", "5", "6"}},
        {"leading equals sign", "=5", "=", {"5"}},
        {"no equals sign", "count", "=", {"count"}},
        {"lines, empty ones vanish", "\nfirst\n\nsecond\n", "\n", {"first", "second"}},
        {"CRLF lines keep the CR", "a b\r\nc\r\n", "\n", {"a b\r", "c\r"}},
        {"CR dropped by the default set", "a b\r", DEFAULT_DELIMITER, {"a", "b"}},
        {"empty set: one token", " a b ", "", {" a b "}},
        {"zero byte is ordinary", std::string("a\0b c", 5), " ", {std::string("a\0b", 3), "c"}},
        {"zero byte as delimiter", std::string("a\0b", 3), std::string("\0", 1), {"a", "b"}},
        {"bytes above 127", "\xe9t\xe9 x", " ", {"\xe9t\xe9", "x"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Tokenizer tokenizer(c.text, c.delimiter);
        Tokens have;
        // Ends at the first empty result. For "\nfirst\n\nsecond\n" the doubled newline does not
        // stop it early, since next() skips the whole run of delimiters.
        for (std::string token = tokenizer.next(); !token.empty(); token = tokenizer.next()) {
            have.push_back(token);
        }
        EXPECT_EQ(have, c.want) << c.name << ": have " << show(have) << ", want " << show(c.want);
        // The loop has already used up one empty result; these two calls check that the end state
        // lasts.
        EXPECT_EQ(tokenizer.next(), "") << c.name << ": next() after the end";
        EXPECT_EQ(tokenizer.next(), "") << c.name << ": next() twice after the end";
    }
}

TEST(Tokenizer, RestReturnsTheRemainderLessLeadingDelimiters) {
    struct Case {
        const char* name;
        std::string text;
        // How many tokens to take off the front before rest() is called; 0 tests it on an unread
        // text.
        int nextCalls;
        std::string want;
    };
    // clang-format off
    const Case cases[] = {
        {"after the kind word", "char id=32 x=51 y=73", 1, "id=32 x=51 y=73"},
        {"inner and trailing runs kept", "kind  a \t b  \n", 1, "a \t b  \n"},
        {"from the start", "  a b", 0, "a b"},
        {"empty text", "", 0, ""},
        {"only delimiters left", "a   ", 1, ""},
        {"used up", "a", 1, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        Tokenizer tokenizer(c.text, DEFAULT_DELIMITER);
        for (int i = 0; i < c.nextCalls; ++i) {
            // The token is dropped, as only the cursor's move counts. In the first case this
            // consumes "char", and rest() then skips the blank before "id=32".
            tokenizer.next();
        }
        std::string have = tokenizer.rest();
        EXPECT_EQ(have, c.want) << c.name << ": have \"" << have << "\", want \"" << c.want << "\"";
        // The first rest() moved the cursor to the end of the text, so neither call finds anything
        // more.
        EXPECT_EQ(tokenizer.rest(), "") << c.name << ": second rest()";
        EXPECT_EQ(tokenizer.next(), "") << c.name << ": next() after rest()";
    }
}

// Tokens already taken by next() do not come back in split(), which itself runs to the end and
// leaves nothing for a second call.
TEST(Tokenizer, SplitContinuesFromTheCursor) {
    Tokenizer tokenizer("one two three four", DEFAULT_DELIMITER);
    EXPECT_EQ(tokenizer.next(), "one");
    EXPECT_EQ(tokenizer.next(), "two");
    EXPECT_EQ(tokenizer.split(), (Tokens{"three", "four"}));
    EXPECT_EQ(tokenizer.split(), Tokens{});
}

TEST(Tokenizer, ReplacingTextOrDelimitersRewinds) {
    Tokenizer tokenizer("a=1 b=2", " ");
    EXPECT_EQ(tokenizer.next(), "a=1");
    // The cursor stood behind "a=1" here. Since the result below starts with "a" again, the change
    // of delimiters went back to the start of the text; without that, split() would begin at " b".
    tokenizer.setDelimiter("=");
    EXPECT_EQ(tokenizer.split(), (Tokens{"a", "1 b", "2"}));

    // Replaces the text alone: the "=" set earlier still applies and cuts "x=9" in two.
    tokenizer.setString("x=9");
    EXPECT_EQ(tokenizer.split(), (Tokens{"x", "9"}));

    // Replaces both at once, and again reading starts at the front.
    tokenizer.set("p q", " ");
    EXPECT_EQ(tokenizer.split(), (Tokens{"p", "q"}));
}

TEST(Tokenizer, CopyContinuesOnItsOwnText) {
    Tokenizer original("a b c", " ");
    original.next();
    // The copy takes the cursor as well as the text, so it goes on at "b". The new text given to
    // the original afterwards must not reach it, which would fail if both shared one buffer.
    Tokenizer copy = original;
    original.setString("x y z");
    EXPECT_EQ(copy.split(), (Tokens{"b", "c"}));
    EXPECT_EQ(original.split(), (Tokens{"x", "y", "z"}));
}

}  // namespace
