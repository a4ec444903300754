#include "PendingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "TemporaryFiles.h"
#include "TextSafety.h"

namespace cubesphere {

namespace {

constexpr int maxLinkHops = 40;  // as the kernel's own limit (ELOOP)
constexpr const char* accessListName = "system.posix_acl_access";

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// "a/b/c" -> "a/b" and "c", "c" -> "" and "c", "/c" -> "/" and "c".
void splitPath(const std::string& path, std::string& folder, std::string& last) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    last = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's protected_symlinks rule, which it applies only to the links it follows itself
// (and only where the system turns it on): in a sticky world-writable folder, a link is
// followed only when it is the caller's or the folder owner's, so that nobody can plant one
// there that sends another user's write to a file of the planter's choosing.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// Opens the folder that holds the file path names and finds the file's name in it, following
// the symbolic links of the last part as mayFollow allows, so that writing through a link
// replaces the file it names and keeps the link (a dangling link names the file to create). The
// kernel resolves every folder on the way, each relative to the one before, so no path grows
// past PATH_MAX however many links there are.
bool findFile(const std::string& given, const std::string& shown, int& folder,
              std::string& folderShown, std::string& name, std::string& error) {
    std::string part;
    splitPath(given, part, name);
    folderShown = part.empty() ? "." : part;
    folder = ::open(folderShown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = errno;
    for (int hop = 0; folder >= 0; ++hop) {
        if (name.empty() || name == "." || name == "..") {
            error = describeErrno("cannot write", shown, EISDIR);
            return false;
        }
        struct stat link;
        struct stat here;
        if (fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode)) {
            return true;  // a file, a new name or a failure that the next step reports
        }
        if (hop == maxLinkHops) {
            error = describeErrno("cannot write", shown, ELOOP);
            return false;
        }
        if (fstat(folder, &here) != 0 || !mayFollow(link, here)) {
            error = "cannot write " + shown +
                    ": another user's symbolic link in a shared sticky folder is not followed";
            return false;
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(folder, name.c_str(), target, sizeof(target));
        if (length < 0 || length == ssize_t(sizeof(target))) {
            error = describeErrno("cannot write", shown, length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        splitPath(std::string(target, std::size_t(length)), part, name);
        if (!part.empty()) {
            const int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            failure = errno;
            ::close(folder);
            folder = next;
            folderShown = part[0] == '/' ? part : folderShown + "/" + part;
        }
    }
    error = describeErrno("cannot write", shown, failure);
    return false;
}

// A name beside the file, unused at the time it is made: the file's name cut to leave room for
// ".<8 hex digits>.<ending>" within the folder's file-name limit. The cut falls before a
// character, not inside one: file systems that check their names' UTF-8 (exFAT among them)
// refuse half a character. At most three continuation bytes are stepped over, a character's
// most; a longer run of them is no UTF-8 to keep whole.
std::string besideName(const std::string& name, const char* ending, unsigned int number,
                       long limit) {
    char suffix[32];
    const int suffixLength = std::snprintf(suffix, sizeof(suffix), ".%08x.%s", number, ending);
    std::size_t keep = std::min(name.size(), std::size_t(std::max(1L, limit - suffixLength)));
    for (int back = 0; back < 3 && keep > 1 && keep < name.size() &&
                       (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80;
         ++back) {
        --keep;
    }
    return name.substr(0, keep) + suffix;
}

// The names of a file's extended attributes, each ending in '\0'; none where the file system
// keeps none.
bool listAttributes(int file, std::vector<char>& names) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = flistxattr(file, nullptr, 0);
        if (size <= 0) {
            names.clear();
            return size == 0 || errno == ENOTSUP || errno == ENOSYS;
        }
        names.resize(std::size_t(size));
        const ssize_t got = flistxattr(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

bool hasName(const std::vector<char>& names, const char* wanted) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        if (std::strcmp(&names[at], wanted) == 0) {
            return true;
        }
    }
    return false;
}

std::string describeAttribute(const char* attribute) {
    return std::strcmp(attribute, accessListName) == 0
               ? "access control list"
               : "extended attribute " + shellQuote(attribute);
}

// Gives the new file the old one's attributes: the extended attributes it got from its folder
// (a default access control list) that the old one lacks removed, the owner (root only; anyone
// else keeps the mode only: the owner first, since a change of owner clears the set-ID bits),
// the mode, then every extended attribute of the old file, its access control list among them
// (the kernel sets the group bits from its mask, as they were). False with the reason when an
// extended attribute cannot be listed, read or set.
bool carryAttributes(int from, const struct stat& old, int to, std::string& reason) {
    std::vector<char> oldNames;
    std::vector<char> newNames;
    if (!listAttributes(from, oldNames) || !listAttributes(to, newNames)) {
        reason = std::string("cannot list its extended attributes: ") + std::strerror(errno);
        return false;
    }
    for (std::size_t at = 0; at < newNames.size(); at += std::strlen(&newNames[at]) + 1) {
        if (!hasName(oldNames, &newNames[at]) && fremovexattr(to, &newNames[at]) != 0) {
            reason = "cannot remove the " + describeAttribute(&newNames[at]) +
                     " the new file got from its folder: " + std::strerror(errno);
            return false;
        }
    }
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(to, old.st_uid, old.st_gid) != 0) {
        const int ignored = fchown(to, uid_t(-1), old.st_gid);  // a group of the caller's
        (void)ignored;
    }
    // Some file systems keep no modes (FAT on FUSE answers ENOSYS): the file gets theirs.
    const int ignored = fchmod(to, old.st_mode & 07777);
    (void)ignored;
    std::vector<char> value;
    for (std::size_t at = 0; at < oldNames.size(); at += std::strlen(&oldNames[at]) + 1) {
        const char* attribute = &oldNames[at];
        ssize_t size = fgetxattr(from, attribute, nullptr, 0);
        if (size >= 0) {
            value.resize(std::size_t(size));
            size = fgetxattr(from, attribute, value.data(), value.size());
        }
        if (size < 0 || fsetxattr(to, attribute, value.data(), std::size_t(size), 0) != 0) {
            reason = "cannot carry its " + describeAttribute(attribute) +
                     " to the new file: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

PendingFile::PendingFile(const std::string& path) : given(path), path(shellQuote(path)) {}

PendingFile::~PendingFile() {
    undo();
    discard();
    release();
    if (folder >= 0) {
        ::close(folder);
    }
}

bool PendingFile::open(std::string& error) {
    if (!findFile(given, path, folder, folderShown, name, error)) {
        return false;
    }
    struct stat found;
    exists = fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        error = describeErrno("cannot write", path, errno);
        return false;
    }
    int from = -1;
    if (exists) {
        if (S_ISDIR(found.st_mode)) {
            error = describeErrno("cannot write", path, EISDIR);
            return false;
        }
        if (!S_ISREG(found.st_mode)) {
            error = "cannot write " + path + ": not a regular file";
            return false;
        }
        // The rename would fail (EPERM) after the work, and the old file's second name, being
        // the other user's, could not be removed.
        struct stat here;
        if (fstat(folder, &here) == 0 && (here.st_mode & S_ISVTX) != 0 && geteuid() != 0 &&
            found.st_uid != geteuid() && here.st_uid != geteuid()) {
            error = "cannot write " + path +
                    ": another user's file in a sticky folder, which only its owner can replace";
            return false;
        }
        // The attributes of the file opened: another run may have replaced the one looked at,
        // and its replacement is then the one whose attributes go on.
        from = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (from < 0 && errno == ENOENT) {
            exists = false;
        } else if (from < 0) {
            error = describeErrno("cannot read the attributes of", path, errno);
            return false;
        } else if (fstat(from, &old) != 0 || !S_ISREG(old.st_mode)) {
            error = "cannot write " + path + ": not a regular file";
            ::close(from);
            return false;
        }
    }
    std::random_device random;
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    int failure = 0;
    {
        SignalHold hold;
        for (int attempt = 0; attempt < 16 && descriptor < 0 && failure == 0; ++attempt) {
            temporary = besideName(name, "tmp", unsigned(random()), limit > 0 ? limit : NAME_MAX);
            descriptor = openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno != EEXIST) {
                failure = errno;
            }
        }
        if (descriptor < 0) {
            temporary.clear();
            failure = failure != 0 ? failure : EEXIST;
        } else {
            slot = publishTemporary(temporary, folder);
        }
    }
    bool opened = descriptor >= 0;
    if (descriptor < 0) {
        error = describeErrno("cannot write", path, failure);
    } else if (exists) {
        std::string reason;
        if (!carryAttributes(from, old, descriptor, reason)) {
            error = "cannot write " + path + ": " + reason;
            opened = false;
        }
    }
    if (from >= 0) {
        ::close(from);
    }
    if (!opened) {
        return false;  // the destructor removes the temporary file
    }
    writer.emplace(descriptor);
    return true;
}

bool PendingFile::finish(std::string& error) {
    writer->flush();
    int failure = writer->getError();
    if (failure == 0 && fsync(descriptor) != 0) {
        failure = errno;
    }
    if (::close(descriptor) != 0 && failure == 0 && errno != EINTR) {
        failure = errno;
    }
    descriptor = -1;
    if (failure != 0) {
        error = describeErrno("cannot write", path, failure);
        return false;
    }
    return true;
}

bool PendingFile::commit(std::string& error) {
    // Looked at again: another program may have created, replaced or removed it since open.
    struct stat now;
    exists = fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(now.st_mode)) {
        error = describeErrno("cannot write", path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(now.st_mode)) {
        error = "cannot write " + path + ": not a regular file";
        return false;
    }
    if (exists && !keepOld(error)) {
        return false;
    }
    if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        error = describeErrno("cannot write", path, errno);
        release();
        return false;
    }
    withdrawTemporary(slot);
    temporary.clear();
    committed = true;
    return true;
}

bool PendingFile::undo() {
    if (!committed) {
        return true;
    }
    committed = false;
    if (kept.empty()) {
        return unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    if (renameat(folder, kept.c_str(), folder, name.c_str()) == 0) {
        kept.clear();
        return true;
    }
    // The only copy of the old file now: release must not remove it.
    stranded = kept;
    kept.clear();
    return false;
}

void PendingFile::release() {
    if (!kept.empty()) {
        unlinkat(folder, kept.c_str(), 0);
        kept.clear();
    }
    committed = false;
}

void PendingFile::discard() {
    SignalHold hold;
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (!temporary.empty()) {
        unlinkat(folder, temporary.c_str(), 0);
        temporary.clear();
    }
    withdrawTemporary(slot);
}

bool PendingFile::keepOld(std::string& error) {
    std::random_device random;
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    for (int attempt = 0; attempt < 16; ++attempt) {
        kept = besideName(name, "old", unsigned(random()), limit > 0 ? limit : NAME_MAX);
        if (linkat(folder, name.c_str(), folder, kept.c_str(), 0) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int failure = errno;
    kept.clear();
    if (failure == ENOENT) {
        exists = false;  // gone since commit looked: nothing to keep
        return true;
    }
    if (failure == EPERM || failure == EOPNOTSUPP || failure == EMLINK || failure == EXDEV ||
        failure == ENOSYS) {
        return copyOld(error);
    }
    error = describeErrno("cannot keep the old file", path, failure);
    return false;
}

// For file systems without hard links: the old file's bytes and attributes under a second name.
bool PendingFile::copyOld(std::string& error) {
    const int in = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int outFile = -1;
    std::random_device random;
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    for (int attempt = 0; attempt < 16 && in >= 0 && outFile < 0; ++attempt) {
        kept = besideName(name, "old", unsigned(random()), limit > 0 ? limit : NAME_MAX);
        outFile = openat(folder, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600);
        if (outFile < 0 && errno != EEXIST) {
            break;
        }
    }
    int failure = in < 0 || outFile < 0 ? errno : 0;
    if (outFile < 0) {
        kept.clear();
    }
    char buffer[65536];
    while (failure == 0) {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failure = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && failure == 0;) {
            const ssize_t put = write(outFile, buffer + done, std::size_t(got - done));
            if (put < 0 && errno != EINTR) {
                failure = errno;
            } else if (put > 0) {
                done += put;
            }
        }
    }
    std::string reason;
    struct stat now;
    if (failure == 0 && fstat(in, &now) != 0) {
        failure = errno;
    }
    if (failure == 0 && !carryAttributes(in, now, outFile, reason)) {
        failure = EPERM;
    }
    if (failure == 0 && fsync(outFile) != 0) {
        failure = errno;
    }
    if (in >= 0) {
        ::close(in);
    }
    if (outFile >= 0) {
        ::close(outFile);
    }
    if (failure != 0) {
        release();
        error = "cannot keep the old file " + path + ": " +
                (reason.empty() ? std::string(std::strerror(failure)) : reason);
        return false;
    }
    return true;
}

std::string PendingFile::show(const std::string& file) const {
    if (folderShown == ".") {
        return shellQuote(file);
    }
    return shellQuote(folderShown + (folderShown.back() == '/' ? "" : "/") + file);
}

bool commitAll(PendingFile* const* files, int count, std::string& error, const std::string& shown) {
    // Each folder locked once (a second descriptor of it would wait for the first), in one order
    // (device, inode) that every export takes, so that two never wait for each other. flock
    // holds between descriptors, so threads of one program wait as well; where a file system
    // has no locks, its files are replaced unlocked.
    std::vector<std::tuple<dev_t, ino_t, int>> folders;
    for (int k = 0; k < count; ++k) {
        struct stat status;
        if (fstat(files[k]->folder, &status) == 0) {
            folders.emplace_back(status.st_dev, status.st_ino, files[k]->folder);
        }
    }
    std::sort(folders.begin(), folders.end());
    std::vector<int> locked;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        if (k > 0 && std::get<0>(folders[k]) == std::get<0>(folders[k - 1]) &&
            std::get<1>(folders[k]) == std::get<1>(folders[k - 1])) {
            continue;
        }
        const int descriptor = std::get<2>(folders[k]);
        int result;
        do {
            result = flock(descriptor, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            locked.push_back(descriptor);
        }
    }

    bool replaced = false;
    {
        SignalHold hold;
        int done = 0;
        while (done < count && files[done]->commit(error)) {
            ++done;
        }
        int failure = 0;
        for (int k = 0; done == count && k < count && failure == 0; ++k) {
            // Some file systems cannot sync a folder (EINVAL); their renames are as durable as
            // they get.
            if (fsync(files[k]->folder) != 0 && errno != EINVAL) {
                failure = errno;
            }
        }
        if (failure != 0) {
            error = describeErrno("cannot write", shown, failure);
        }
        replaced = done == count && failure == 0;
        for (int k = done - 1; !replaced && k >= 0; --k) {
            PendingFile& file = *files[k];
            if (!file.undo()) {
                error += file.stranded.empty()
                             ? "; the new " + file.path + " could not be removed"
                             : "; the old " + file.path + " could not be put back and is kept as " +
                                   file.show(file.stranded);
            }
        }
        for (int k = 0; replaced && k < count; ++k) {
            files[k]->release();
        }
    }
    for (int descriptor : locked) {
        flock(descriptor, LOCK_UN);
    }
    return replaced;
}

}  // namespace cubesphere
