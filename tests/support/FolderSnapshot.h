// What a folder holds, as the export tests compare it before and after a run: every entry below
// it by name, with its kind, its bytes (a file's contents, a link's target), its mode, its owner
// and group, its access control list (libacl's short text, empty for none beyond the mode) and
// its user.* extended attributes. Links are not followed. A fixture is written from the same
// description (an owner other than the test's own needs root).
// Programs that include it link libacl (Debian's libacl1-dev).
#pragma once

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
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
    uid_t owner = geteuid();
    gid_t group = getegid();
    std::string acl;         // e.g. "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---"
    std::string attributes;  // "user.a=1;user.b=2;", sorted by name

    bool operator==(const Entry& other) const {
        return kind == other.kind && bytes == other.bytes && mode == other.mode &&
               owner == other.owner && group == other.group && acl == other.acl &&
               attributes == other.attributes;
    }
    bool operator!=(const Entry& other) const { return !(*this == other); }
};

using Snapshot = std::map<std::string, Entry>;

inline std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    const char* kinds[] = {"file", "folder", "link"};
    out << kinds[int(entry.kind)] << " " << std::oct << entry.mode << std::dec << " " << entry.owner
        << ":" << entry.group << " ";
    if (!entry.acl.empty()) {
        out << "acl " << entry.acl << " ";
    }
    if (!entry.attributes.empty()) {
        out << "xattr " << entry.attributes << " ";
    }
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

// The access control list beyond the mode, in libacl's short text; empty for none (or where
// the file system keeps none).
inline std::string readAcl(const std::filesystem::path& path) {
    if (acl_extended_file_nofollow(path.c_str()) != 1) {
        return "";
    }
    std::string text;
    if (acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS)) {
        if (char* words = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE)) {
            text = words;
            acl_free(words);
        }
        acl_free(acl);
    }
    return text;
}

inline std::string readAttributes(const std::filesystem::path& path) {
    char names[4096];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof(names));
    std::map<std::string, std::string> found;
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        char value[1024];
        const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value, sizeof(value));
        if (name.rfind("user.", 0) == 0 && length >= 0) {
            found[name] = std::string(value, std::size_t(length));
        }
    }
    std::string text;
    for (const auto& [name, value] : found) {
        text += name + "=" + value + ";";
    }
    return text;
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
        entry.owner = status.st_uid;
        entry.group = status.st_gid;
        if (!S_ISLNK(status.st_mode)) {
            entry.acl = readAcl(path);
            entry.attributes = readAttributes(path);
        }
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

// Makes the entries in folder (folders before what they hold: the map's order gives that; a
// folder not listed is made as umask allows).
inline void make(const std::filesystem::path& folder, const Snapshot& entries) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, entry] : entries) {
        const std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        if (entry.kind == Kind::folder) {
            std::filesystem::create_directory(path);
        } else if (entry.kind == Kind::link) {
            std::filesystem::create_symlink(entry.bytes, path);
        } else {
            std::ofstream(path, std::ios::binary) << entry.bytes;
        }
        // The owner before the mode, since a change of owner clears the set-ID bits; the mode
        // before the list, whose mask becomes the group bits.
        if (entry.owner != geteuid() || entry.group != getegid()) {
            const int ignored = lchown(path.c_str(), entry.owner, entry.group);
            (void)ignored;
        }
        if (entry.kind == Kind::link) {
            continue;
        }
        chmod(path.c_str(), entry.mode);
        if (!entry.acl.empty()) {
            if (acl_t acl = acl_from_text(entry.acl.c_str())) {
                acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
                acl_free(acl);
            }
        }
        for (std::size_t at = 0; at < entry.attributes.size();) {
            const std::size_t equals = entry.attributes.find('=', at);
            const std::size_t end = entry.attributes.find(';', equals);
            const std::string value = entry.attributes.substr(equals + 1, end - equals - 1);
            setxattr(path.c_str(), entry.attributes.substr(at, equals - at).c_str(), value.data(),
                     value.size(), 0);
            at = end + 1;
        }
    }
}

inline Entry entry(Kind kind, const std::string& bytes, unsigned int mode) {
    Entry made;
    made.kind = kind;
    made.bytes = bytes;
    made.mode = mode;
    return made;
}
inline Entry file(const std::string& bytes, unsigned int mode = 0644) {
    return entry(Kind::file, bytes, mode);
}
inline Entry folder(unsigned int mode = 0755) {
    return entry(Kind::folder, "", mode);
}
inline Entry link(const std::string& target) {
    return entry(Kind::link, target, 0777);
}

}  // namespace FolderSnapshot
