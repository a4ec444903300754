#include "PendingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "TemporaryFiles.h"
#include "TextSafety.h"

namespace cubesphere {

namespace {

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// The file a path names once symbolic links in its last part are followed, so that writing
// through a link replaces the file it names and keeps the link; a dangling link names the file
// to create. Folders in the path may be links: the file is renamed within its real folder.
bool followLinks(const std::string& path, std::string& file, int& error) {
    file = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = readlink(file.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size()) {
            error = length < 0 ? errno : EIO;
            return false;
        }
        target.resize(std::size_t(length));
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        file = target[0] == '/' || folder.empty() ? target : (folder / target).string();
    }
    error = ELOOP;
    return false;
}

std::string folderOf(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A name beside the file, unused at the time it is made: the file's name cut to leave room
// for ".<8 hex digits>.<ending>" within the folder's file-name limit.
std::string besideName(const std::string& file, const char* ending, unsigned int number) {
    const std::filesystem::path path(file);
    const std::string folder = folderOf(file);
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = NAME_MAX;
    }
    char suffix[32];
    const int suffixLength = std::snprintf(suffix, sizeof(suffix), ".%08x.%s", number, ending);
    std::string name = path.filename().string();
    name.resize(std::min(name.size(), std::size_t(std::max(1L, limit - suffixLength))));
    return (path.parent_path() / (name + suffix)).string();
}

bool syncFolder(const std::string& folder, int& error) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL); their renames are as durable as they get.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    error = synced ? 0 : errno;
    close(descriptor);
    return synced;
}

}  // namespace

PendingFile::PendingFile(const std::string& path) : given(path), path(shellQuote(path)) {}

PendingFile::~PendingFile() {
    undo();
    discard();
    release();
}

bool PendingFile::open(std::string& error) {
    int failure = 0;
    if (!followLinks(given, file, failure)) {
        error = describeErrno("cannot write", path, failure);
        return false;
    }
    if (stat(file.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            error = describeErrno("cannot write", path, EISDIR);
            return false;
        }
        if (!S_ISREG(old.st_mode)) {
            error = "cannot write " + path + ": not a regular file";
            return false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        error = describeErrno("cannot write", path, errno);
        return false;
    }
    std::random_device random;
    SignalHold hold;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = besideName(file, "tmp", unsigned(random()));
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        failure = errno;
        if (descriptor < 0 && failure != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        temporary.clear();
        error = describeErrno("cannot write", path, failure);
        return false;
    }
    slot = publishTemporary(temporary);
    if (exists) {
        // Root writing another user's file keeps its owner; anyone else cannot, and keeps the
        // mode only. The owner first: a change of owner clears the set-ID bits.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            const int ignored = fchown(descriptor, old.st_uid, old.st_gid);
            (void)ignored;
        }
        fchmod(descriptor, old.st_mode & 07777);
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
    if (exists && !keepOld(error)) {
        return false;
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = describeErrno("cannot write", path, errno);
        release();
        return false;
    }
    withdrawTemporary(slot);
    temporary.clear();
    committed = true;
    return true;
}

void PendingFile::undo() {
    if (!committed) {
        return;
    }
    if (!kept.empty()) {
        if (std::rename(kept.c_str(), file.c_str()) == 0) {
            kept.clear();
        }
    } else {
        unlink(file.c_str());
    }
    committed = false;
}

void PendingFile::release() {
    if (!kept.empty()) {
        unlink(kept.c_str());
        kept.clear();
    }
    committed = false;
}

std::string PendingFile::getFolder() const {
    return folderOf(file);
}

void PendingFile::discard() {
    SignalHold hold;
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    withdrawTemporary(slot);
}

bool PendingFile::keepOld(std::string& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        kept = besideName(file, "old", unsigned(random()));
        if (link(file.c_str(), kept.c_str()) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    kept.clear();
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
        return copyOld(error);
    }
    error = describeErrno("cannot keep the old file", path, errno);
    return false;
}

// For file systems without hard links: the old file's bytes and mode under a second name.
bool PendingFile::copyOld(std::string& error) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int outFile = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && in >= 0 && outFile < 0; ++attempt) {
        kept = besideName(file, "old", unsigned(random()));
        outFile = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (failure == 0 && (fchmod(outFile, old.st_mode & 07777) != 0 || fsync(outFile) != 0)) {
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
        error = describeErrno("cannot keep the old file", path, failure);
        return false;
    }
    return true;
}

bool commitAll(PendingFile* const* files, int count, std::string& error, const std::string& shown) {
    SignalHold hold;
    int done = 0;
    while (done < count && files[done]->commit(error)) {
        ++done;
    }
    int failure = 0;
    if (done == count) {
        for (int k = 0; k < count && failure == 0; ++k) {
            syncFolder(files[k]->getFolder(), failure);
        }
        if (failure != 0) {
            error = describeErrno("cannot write", shown, failure);
        }
    }
    if (done < count || failure != 0) {
        for (int k = done - 1; k >= 0; --k) {
            files[k]->undo();
        }
        return false;
    }
    for (int k = 0; k < count; ++k) {
        files[k]->release();
    }
    return true;
}

}  // namespace cubesphere
