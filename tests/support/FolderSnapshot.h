// What a folder holds, as the export tests compare it before and after a run: every entry below
// it by name, with its kind, its bytes (a file's contents, a link's target) and its mode. Links
// are not followed. A fixture is written from the same description.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace FolderSnapshot {

enum class Kind { file, folder, link };

struct Entry {
    Kind kind = Kind::file;
    std::string bytes;  // a file's contents or a link's target; empty for a folder
    unsigned int mode = 0644;

    bool operator==(const Entry& other) const {
        return kind == other.kind && bytes == other.bytes && mode == other.mode;
    }
    bool operator!=(const Entry& other) const { return !(*this == other); }
};

using Snapshot = std::map<std::string, Entry>;

inline std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    const char* kinds[] = {"file", "folder", "link"};
    out << kinds[int(entry.kind)] << " " << std::oct << entry.mode << std::dec << " ";
    if (entry.bytes.size() > 60) {
        return out << entry.bytes.size() << " bytes";
    }
    return out << '"' << entry.bytes << '"';
}

inline std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
    for (const auto& [name, entry] : snapshot) {
        out << "\n  " << name << ": " << entry;
    }
    return out;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Snapshot take(const std::filesystem::path& folder) {
    Snapshot snapshot;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::filesystem::path path = item.path();
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            continue;
        }
        Entry entry;
        entry.mode = status.st_mode & 07777;
        if (S_ISLNK(status.st_mode)) {
            entry.kind = Kind::link;
            entry.bytes = std::filesystem::read_symlink(path).string();
        } else if (S_ISDIR(status.st_mode)) {
            entry.kind = Kind::folder;
        } else {
            entry.bytes = readBytes(path);
        }
        snapshot[path.lexically_relative(folder).string()] = entry;
    }
    return snapshot;
}

// Makes the entries in folder (folders before what they hold: the map's order gives that).
inline void make(const std::filesystem::path& folder, const Snapshot& entries) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, entry] : entries) {
        const std::filesystem::path path = folder / name;
        if (entry.kind == Kind::folder) {
            std::filesystem::create_directory(path);
        } else if (entry.kind == Kind::link) {
            std::filesystem::create_symlink(entry.bytes, path);
            continue;
        } else {
            std::ofstream(path, std::ios::binary) << entry.bytes;
        }
        chmod(path.c_str(), entry.mode);
    }
}

inline Entry file(const std::string& bytes, unsigned int mode = 0644) {
    return {Kind::file, bytes, mode};
}
inline Entry folder(unsigned int mode = 0755) {
    return {Kind::folder, "", mode};
}
inline Entry link(const std::string& target) {
    return {Kind::link, target, 0777};
}

}  // namespace FolderSnapshot
