// How an export replaces the user's files (not installed): each output is written under a fresh
// name beside its target and put in the target's place only when it is whole, so that a failed
// or stopped run leaves every file as it was.
// A PendingFile is one output: open finds the file (its folder held open, so that every later
// step names the file within that folder and no path is resolved twice), creates the temporary
// file exclusively with the old file's attributes (mode, owner where allowed, extended
// attributes and so the access control list; 0666 less the umask for a new file) and registers
// it for the stop signals (TemporaryFiles.h); out() writes into it; finish syncs it to the disk.
// commitAll then puts a set of them in place together. A file never committed is removed by the
// destructor. Messages name the path as it was given, quoted by shellQuote.
#ifndef CUBESPHERE_PENDING_FILE_H
#define CUBESPHERE_PENDING_FILE_H

#include <sys/stat.h>

#include <optional>
#include <string>

#include "BlockWriter.h"

namespace cubesphere {

class PendingFile {
public:
    explicit PendingFile(const std::string& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary file beside the file path names, symbolic links in its last part followed
    // as the kernel's protected_symlinks rule allows (a dangling link names the file to create);
    // false with the message when it cannot be made, when the path names a folder or anything
    // else that is not a regular file, when the folder is sticky and the file another user's
    // (neither could replace it), or when its attributes cannot be carried.
    bool open(std::string& error);

    // After open: where the contents go.
    BlockWriter& out() { return *writer; }

    // Writes what is left, syncs the file to the disk and closes it; false with the message when
    // any of that failed.
    bool finish(std::string& error);

private:
    friend bool commitAll(PendingFile* const* files, int count, std::string& error,
                          const std::string& shown);

    bool commit(std::string& error);
    bool undo();
    void release();
    void discard();
    bool keepOld(std::string& error);
    bool copyOld(std::string& error);
    std::string show(const std::string& name) const;

    std::string given;        // as given
    std::string path;         // as messages show it
    int folder = -1;          // the folder the file is in once links are followed
    std::string folderShown;  // that folder's path, for messages
    std::string name;         // the file's name in that folder
    std::string temporary;    // the new contents until commit
    std::string kept;         // the old file's second name between commit and release
    std::string stranded;     // the old file's second name when putting it back failed
    struct stat old {};
    bool exists = false;
    bool committed = false;
    int descriptor = -1;
    int slot = -1;
    std::optional<BlockWriter> writer;
};

// Puts every file in its place, or none: with the folders locked against other exports (so that
// two runs replacing the same files never mix theirs), each replaced in turn, then the folders
// synced; on any failure the ones already replaced are put back as they were. The old files are
// kept under a second name (a hard link, or a copy where the file system has none) until all are
// in place; one that cannot be put back stays under that name, and the message says where.
// shown is the path that a failure to sync names.
bool commitAll(PendingFile* const* files, int count, std::string& error, const std::string& shown);

}  // namespace cubesphere

#endif
