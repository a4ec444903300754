// Feeds arbitrary bytes to the font descriptor reader and to the tokenizer under it, without GL.
// A zero byte ends the descriptor early, as it would in the program; the tokenizer sees every
// byte. Besides the sanitizers' checks, the tokenizer's own promise is checked: tokens are
// never empty and never hold a delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BitmapFontData.h"
#include "Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    BitmapFontData font;
    font.parseDescriptor(bytes.c_str());
    font.initUVs();
    font.setScale(1.5f, 1);
    font.getTextWidth(bytes.c_str());

    // The first byte picks how many of the following bytes form the delimiter set.
    std::size_t setLength = size == 0 ? 0 : data[0] % 4;
    std::string delimiter = bytes.substr(size == 0 ? 0 : 1, setLength);
    Tokenizer tokenizer(bytes, delimiter);
    tokenizer.next();
    for (const std::string& token : tokenizer.split()) {
        if (token.empty() || token.find_first_of(delimiter) != std::string::npos) {
            std::abort();
        }
    }
    tokenizer.setDelimiter(DEFAULT_DELIMITER);
    tokenizer.next();
    tokenizer.rest();
    return 0;
}
