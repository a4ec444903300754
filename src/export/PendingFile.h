// How an export replaces the user's files (not installed): each output is written under a fresh
// name beside its target and put in the target's place only when it is whole, so that a failed
// or stopped run leaves every file as it was.
// A PendingFile is one output: open creates the temporary file (exclusively, with the old file's
// mode and owner, or 0666 less the umask for a new one) and registers it for the stop signals
// (TemporaryFiles.h); out() writes into it; finish syncs it to the disk. commitAll then puts a
// set of them in place together. A file never committed is removed by the destructor. Messages
// name the path as it was given, quoted by shellQuote.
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
    // (a dangling link names the file to create); false with the message when it cannot be made
    // or the path names a folder or anything else that is not a regular file.
    bool open(std::string& error);

    // After open: where the contents go.
    BlockWriter& out() { return *writer; }

    // Writes what is left, syncs the file to the disk and closes it; false with the message when
    // any of that failed.
    bool finish(std::string& error);

    // Replaces the old file by the new one, keeping the old one under a second name (a hard
    // link, or a copy where the file system has none) until release, so that undo can put it
    // back; on failure nothing has changed.
    bool commit(std::string& error);

    // After commit: the old file back in its place, or the new one removed where there was none.
    void undo();

    // Removes the old file's second name; the replacement cannot be undone after this.
    void release();

    // The folder the file is renamed in, links followed.
    std::string getFolder() const;

private:
    void discard();
    bool keepOld(std::string& error);
    bool copyOld(std::string& error);

    std::string given;      // as given
    std::string path;       // as messages show it
    std::string file;       // the file it names, links followed
    std::string temporary;  // the new contents until commit
    std::string kept;       // the old file's second name between commit and release
    struct stat old {};
    bool exists = false;
    bool committed = false;
    int descriptor = -1;
    int slot = -1;
    std::optional<BlockWriter> writer;
};

// Puts every file in its place, or none: each replaced in turn, then their folders synced; on
// any failure the ones already replaced are put back as they were. shown is the path that a
// failure to sync names.
bool commitAll(PendingFile* const* files, int count, std::string& error, const std::string& shown);

}  // namespace cubesphere

#endif
