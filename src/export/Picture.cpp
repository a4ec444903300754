#include "Picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Bmp.h"
#include "TextSafety.h"

namespace cubesphere {

namespace {

// The BMP header's fields that bound the read and choose the channels, at their offsets.
constexpr std::size_t headerBytes = 70;  // up to the end of the four masks, as the reader reads
constexpr std::size_t offsetField = 10;
constexpr std::size_t infoSizeField = 14;
constexpr std::size_t widthField = 18;
constexpr std::size_t heightField = 22;
constexpr std::size_t bitCountField = 28;
constexpr std::size_t compressionField = 30;
constexpr std::size_t masksField = 54;  // red, green, blue, alpha
constexpr std::uint32_t compressionBitFields = 3;
// BITMAPV3INFOHEADER (56 bytes) and its successors hold the alpha mask; the 40-byte
// BITMAPINFOHEADER is followed by three masks only, and the four bytes after them are the colour
// table or the pixels.
constexpr std::uint32_t infoSizeWithAlpha = 56;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Reads up to size bytes at offset; fewer only at the end of the file. -1 with errno on failure.
long long readAt(int fd, unsigned char* bytes, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, bytes + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
    }
    return static_cast<long long>(done);
}

// What the reader can use of a file that starts with these bytes: the header, and of the pixel
// area no more than the largest picture the header can describe needs (four bytes a pixel byte
// and four a row bound both the stored rows and the reader's longest RLE8 stream), so that a
// file padded to gigabytes costs what its picture does. The reader's checks that depend on the
// file's size (the pixel data offset, the length of the pixel area) come out as on the whole file.
std::uint64_t usefulSize(const unsigned char* header, std::size_t size) {
    if (size < headerBytes) {
        return headerBytes;  // the file is no longer
    }
    const std::int64_t offset = std::max<std::int64_t>(0, std::int32_t(le32(header + offsetField)));
    const std::int64_t storedHeight = std::int32_t(le32(header + heightField));
    const std::int64_t width =
        std::clamp<std::int64_t>(std::int32_t(le32(header + widthField)), 0, Image::Bmp::maxSide);
    const std::int64_t height = std::min<std::int64_t>(
        storedHeight < 0 ? -storedHeight : storedHeight, Image::Bmp::maxSide);
    const std::int64_t bits =
        std::max(0, int(std::int16_t(header[bitCountField] | header[bitCountField + 1] << 8)));
    const std::int64_t pixelBytes = std::min(width * height * bits / 8, Image::Bmp::maxPixelBytes);
    return std::uint64_t(
        std::max<std::int64_t>(headerBytes, offset + 4 * pixelBytes + 4 * height + 4));
}

const char* describeKind(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "a special file";
}

// The file's bytes that the reader can use, or false and the reason.
bool readBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& reason) {
    // The kind is checked before the open, which a device may act on, and again on what was
    // opened, since the path may name something else by then.
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    Descriptor file;
    if (S_ISREG(status.st_mode)) {
        file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file.fd < 0 || fstat(file.fd, &status) != 0) {
            reason = std::strerror(errno);
            return false;
        }
    }
    if (!S_ISREG(status.st_mode)) {
        reason = std::string("it is ") + describeKind(status.st_mode) + ", not a BMP file";
        return false;
    }
    unsigned char header[headerBytes];
    const long long got = readAt(file.fd, header, sizeof(header), 0);
    if (got < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const std::uint64_t size =
        std::min(std::uint64_t(status.st_size), usefulSize(header, std::size_t(got)));
    bytes.resize(std::size_t(size));
    const long long all = readAt(file.fd, bytes.data(), bytes.size(), 0);
    if (all < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bytes.resize(std::size_t(all));  // shorter if the file shrank meanwhile
    return true;
}

// A colour channel as its mask gives it: a run of `width` bits from bit `shift` on.
struct Channel {
    unsigned shift = 0;
    unsigned width = 0;
};

// False for a mask whose bits are not one run of at most 8.
bool findChannel(std::uint32_t mask, Channel& channel) {
    channel = {};
    if (mask == 0) {
        return true;
    }
    while ((mask >> channel.shift & 1) == 0) {
        ++channel.shift;
    }
    const std::uint32_t run = mask >> channel.shift;
    if ((run & (run + 1)) != 0 || run > 0xFF) {
        return false;
    }
    while (run >> channel.width != 0) {
        ++channel.width;
    }
    return true;
}

// The channel's value scaled from its width to 8 bits; 0 for a channel without a mask.
unsigned char channelValue(std::uint32_t pixel, const Channel& channel) {
    if (channel.width == 0) {
        return 0;
    }
    const std::uint32_t largest = (1u << channel.width) - 1;
    const std::uint32_t value = pixel >> channel.shift & largest;
    return static_cast<unsigned char>((value * 255 + largest / 2) / largest);
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", unsigned(value));
    return text;
}

// The pixels of a BI_BITFIELDS picture, each a little-endian number of bitCount / 8 bytes, its
// channels where the masks say.
bool applyMasks(const Image::Bmp& bmp, const unsigned char* header, Picture& picture,
                std::string& reason) {
    const int bytesPerPixel = bmp.getBitCount() / 8;
    std::uint32_t masks[4];
    for (int k = 0; k < 4; ++k) {
        masks[k] = le32(header + masksField + 4 * k);
    }
    if (le32(header + infoSizeField) < infoSizeWithAlpha) {
        masks[3] = 0;
    }
    Channel channels[4];
    bool valid = true;
    std::uint32_t seen = 0;
    for (int k = 0; k < 4; ++k) {
        valid = valid && findChannel(masks[k], channels[k]) && (seen & masks[k]) == 0 &&
                (bytesPerPixel == 4 || masks[k] >> (8 * bytesPerPixel) == 0);
        seen |= masks[k];
    }
    if (!valid) {
        reason = "its BI_BITFIELDS masks are not separate runs of at most 8 bits within its " +
                 std::to_string(bmp.getBitCount()) + " bits (red " + hex(masks[0]) + ", green " +
                 hex(masks[1]) + ", blue " + hex(masks[2]) + ", alpha " + hex(masks[3]) + ")";
        return false;
    }
    picture.channels = masks[3] != 0 ? 4 : 3;
    const std::size_t count = std::size_t(bmp.getWidth()) * std::size_t(bmp.getHeight());
    picture.pixels.resize(count * std::size_t(picture.channels));
    const unsigned char* in = bmp.getData();
    unsigned char* out = picture.pixels.data();
    for (std::size_t p = 0; p < count; ++p, in += bytesPerPixel) {
        std::uint32_t pixel = 0;
        for (int k = 0; k < bytesPerPixel; ++k) {
            pixel |= std::uint32_t(in[k]) << (8 * k);
        }
        for (int k = 0; k < picture.channels; ++k) {
            *out++ = channelValue(pixel, channels[k]);
        }
    }
    return true;
}

// The picture's rows as PNG takes them, or false and the reason it cannot be embedded.
bool convert(const Image::Bmp& bmp, const unsigned char* header, Picture& picture,
             std::string& reason) {
    const int bits = bmp.getBitCount();
    if (bits != 8 && bits != 24 && bits != 32) {
        reason = "a " + std::to_string(bits) + "-bit BMP (8, 24 and 32 bits go into glTF)";
        return false;
    }
    picture.width = bmp.getWidth();
    picture.height = bmp.getHeight();
    if (le32(header + compressionField) == compressionBitFields) {
        return applyMasks(bmp, header, picture, reason);
    }
    const std::size_t count = std::size_t(bmp.getWidth()) * std::size_t(bmp.getHeight());
    if (bits == 8) {
        picture.channels = 1;
        picture.pixels.assign(bmp.getData(), bmp.getData() + count);
        return true;
    }
    // The red-first copy, without the unused fourth byte of 32-bit pixels.
    picture.channels = 3;
    picture.pixels.resize(3 * count);
    const unsigned char* in = bmp.getDataRGB();
    for (std::size_t p = 0; p < count; ++p, in += bits / 8) {
        std::copy(in, in + 3, &picture.pixels[3 * p]);
    }
    return true;
}

}  // namespace

bool readPicture(const std::string& path, Picture& picture, std::string& error) {
    const std::string cannotRead = "cannot read the picture " + shellQuote(path) + ": ";
    std::vector<unsigned char> bytes;
    std::string reason;
    Image::Bmp bmp;
    try {
        if (!readBytes(path, bytes, reason)) {
            error = cannotRead + reason;
            return false;
        }
        if (!bmp.read(bytes.data(), bytes.size())) {
            error = cannotRead + bmp.getError();
            return false;
        }
        unsigned char header[headerBytes] = {};
        std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), sizeof(header)), header);
        std::vector<unsigned char>().swap(bytes);
        if (!convert(bmp, header, picture, reason)) {
            error = "cannot embed the picture " + shellQuote(path) + ": " + reason;
            return false;
        }
    } catch (const std::bad_alloc&) {
        // The file's bytes, the reader's two copies or the rows: all are the picture's.
        error = cannotRead + "Not enough memory for the BMP picture.";
        return false;
    }
    return true;
}

}  // namespace cubesphere
