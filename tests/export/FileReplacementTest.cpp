// How cubesphere-export replaces a user's files where others can reach them: planted links in
// shared sticky folders, access control lists, other users' files, file systems without hard
// links or with strict names, paths near PATH_MAX, faults one after another, two runs and many
// threads at once. Each case is a fixture folder compared before and after the run, entry by
// entry: kind, bytes, mode, owner and group, access control list, extended attributes, link
// target. Cases of another user run the tool in a child that takes user nobody (65534), and
// need root; the FAT and exFAT cases mount an image with FUSE. Either is skipped with one line
// where it cannot be had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "FolderSnapshot.h"

namespace fs = std::filesystem;
using FolderSnapshot::Entry;
using FolderSnapshot::Snapshot;

namespace {

constexpr uid_t nobody = 65534;       // Debian's nobody, in group nogroup (65534)
constexpr uid_t someone = 1000;       // a third user, who owns files nobody may write
constexpr uid_t ownUser = uid_t(-1);  // the test's own user, whoever runs it

struct ToolRun {
    int status;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool haveCommand(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs command (the tool, or strace with the tool) in folder with umask 022, as user unless
// that is ownUser (the child drops to it before exec), and collects standard error.
ToolRun runAs(const fs::path& folder, const std::vector<std::string>& command, uid_t user) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {-1, "pipe failed"};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(pipeEnds[0]);
        umask(022);
        if (chdir(folder.c_str()) != 0 ||
            (user != ownUser &&
             (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) {
        err.append(buffer, std::size_t(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

// A FUSE file system on an image, mounted at folder/mnt while the object lives; skipped says
// why not when it could not be.
class FuseMount {
public:
    enum Kind { fat, exfat };
    FuseMount(Kind kind, const fs::path& folder) : mountPoint(folder / "mnt") {
        const char* tools[2][3] = {{"mkfs.fat", "fusefat", "fusermount"},
                                   {"mkfs.exfat", "mount.exfat-fuse", "losetup"}};
        for (const char* tool : tools[kind]) {
            if (!haveCommand(tool)) {
                skipped = std::string(tool) + " not found: run scripts/deps.sh test";
                return;
            }
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            skipped = "no /dev/fuse to mount FAT and exFAT images with";
            return;
        }
        fs::create_directories(mountPoint);
        const std::string image = (folder / "image").string();
        std::string command = "truncate -s 64M '" + image + "' && ";
        if (kind == fat) {
            command += "mkfs.fat '" + image + "' && fusefat -o rw+ '" + image + "' '" +
                       mountPoint.string() + "'";
        } else {
            // exfat-fuse mounts block devices only: the image through a loop device.
            loopFile = (folder / "loop").string();
            command += "mkfs.exfat '" + image + "' && losetup -f --show '" + image + "' >'" +
                       loopFile + "' && mount.exfat-fuse \"$(cat '" + loopFile + "')\" '" +
                       mountPoint.string() + "'";
        }
        if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) {
            skipped = std::string("cannot mount a ") + (kind == fat ? "FAT" : "exFAT") +
                      " image with FUSE here";
            return;
        }
        mounted = true;
    }
    ~FuseMount() {
        if (mounted) {
            std::system(("fusermount -u '" + mountPoint.string() + "'").c_str());
        }
        if (!loopFile.empty() && fs::exists(loopFile)) {
            std::system(("losetup -d \"$(cat '" + loopFile + "')\" 2>/dev/null").c_str());
        }
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    fs::path mountPoint;
    std::string skipped;
    std::string loopFile;
    bool mounted = false;
};

enum class Place { local, fat, exfat };

// The names the random part of a kept file's name is replaced with, in entries and messages.
std::string withoutRandom(const std::string& text) {
    return std::regex_replace(text, std::regex("\\.[0-9a-f]{8}\\.(old|tmp)"), ".<hex>.$1");
}

Snapshot takeWithoutRandom(const fs::path& folder) {
    Snapshot taken;
    for (const auto& [name, entry] : FolderSnapshot::take(folder)) {
        taken[withoutRandom(name)] = entry;
    }
    return taken;
}

Entry owned(Entry entry, uid_t owner, gid_t group) {
    entry.owner = owner;
    entry.group = group;
    return entry;
}

Entry withAcl(Entry entry, const std::string& acl, const std::string& attributes) {
    entry.acl = acl;
    entry.attributes = attributes;
    return entry;
}

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("FileReplacementTest." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
                std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        chmod(root.c_str(), 0755);  // nobody's runs pass through it
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

}  // namespace

TEST_F(FileReplacementTest, EachHostileCaseLeavesTheFolderAsPromised) {
    const std::string mtlFile = "ball.mtl";
    // Folders of 200 bytes and a name after the fixture folder's path (the 11th case's): 4,090
    // bytes, so that the temporary file's path would pass PATH_MAX.
    const std::size_t deepLength = 4090 - (root / "10" / "work").string().size() - 1;
    const std::string deepOutput = [deepLength] {
        std::string chain;
        for (int k = 0; chain.size() + 200 + 70 < deepLength; ++k) {
            chain += std::string(199, char('a' + k)) + "/";
        }
        return chain + std::string(deepLength - chain.size() - 4, 'b') + ".stl";
    }();
    // 83 euro signs (3 bytes each) and ".ply": 253 bytes, a name exFAT takes (87 UTF-16 units);
    // cut to the 242 bytes that leave room for ".<8 hex digits>.tmp", it would end inside a sign.
    std::string euros;
    for (int k = 0; k < 83; ++k) {
        euros += "\xe2\x82\xac";
    }
    const std::string longName = euros + ".ply";

    const Snapshot sharedWithSecret = {
        {"secret", FolderSnapshot::folder(0700)},
        {"secret/passwd", FolderSnapshot::file("root:x:0:0\n", 0600)},
        {"shared", FolderSnapshot::folder(01777)},
    };
    auto with = [](Snapshot snapshot, const std::string& name, const Entry& entry) {
        snapshot[name] = entry;
        return snapshot;
    };
    const std::string aclText = "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---";

    // changed: each entry that the run changes, and what it holds afterwards: "new" the bytes
    // of the file the same command writes in an empty folder (all else of the entry kept),
    // "was NAME" the whole entry NAME was before. Every other entry must stay as it was.
    // error: the tool's line without "cubesphere-export: " (empty: status 0), the random part
    // of a name written <hex>.
    // clang-format off
    const struct Case {
        const char* name;
        Snapshot fixture;
        std::vector<std::string> args;
        std::map<std::string, std::string> changed;
        std::string error;
        uid_t user = ownUser;
        Place place = Place::local;
        std::vector<std::string> faults = {};  // strace -e inject=... expressions
    } cases[] = {
        {"another user's link planted in a sticky shared folder is not followed",
         with(sharedWithSecret, "shared/ball.obj", owned(FolderSnapshot::link("../secret/passwd"), nobody, nobody)),
         {"-o", "shared/ball.obj"}, {},
         "cannot write shared/ball.obj: another user's symbolic link in a shared sticky folder is not followed"},
        {"the folder owner's link there is followed, the link and the file's mode kept",
         with(sharedWithSecret, "shared/ball.obj", FolderSnapshot::link("../secret/passwd")),
         {"-o", "shared/ball.obj"}, {{"secret/passwd", "new"}}, ""},
        {"the caller's own link there is followed",
         {{"mine", owned(FolderSnapshot::folder(0755), nobody, nobody)},
          {"mine/ball.obj", owned(FolderSnapshot::file("mine\n", 0640), nobody, nobody)},
          {"shared", FolderSnapshot::folder(01777)},
          {"shared/ball.obj", owned(FolderSnapshot::link("../mine/ball.obj"), nobody, nobody)}},
         {"-o", "shared/ball.obj"}, {{"mine/ball.obj", "new"}}, "", nobody},
        {"a link to a folder names no file to write",
         {{"d", FolderSnapshot::folder()}, {"ball.obj", FolderSnapshot::link("d/..")}},
         {"-o", "ball.obj"}, {}, "cannot write ball.obj: Is a directory"},
        {"the access control list and extended attributes carried, group bits the mask",
         {{"ball.obj", withAcl(FolderSnapshot::file("old\n", 0660), aclText, "user.origin=scan;")}},
         {"-o", "ball.obj"}, {{"ball.obj", "new"}}, ""},
        {"and so for the material replaced beside its OBJ",
         {{"ball.obj", FolderSnapshot::file("old\n", 0644)},
          {"ball.mtl", withAcl(FolderSnapshot::file("old\n", 0640), "u::rw-,u:nobody:r--,g::r--,m::r--,o::---", "user.a=1;user.b=2;")}},
         {"--material", "p.bmp", "-o", "ball.obj"}, {{"ball.obj", "new"}, {"ball.mtl", "new"}}, ""},
        {"another user's group-writable file in a sticky folder is refused before any work",
         {{"shared", FolderSnapshot::folder(01777)},
          {"shared/ball.glb", owned(FolderSnapshot::file("theirs\n", 0664), someone, nobody)}},
         {"-o", "shared/ball.glb"}, {},
         "cannot write shared/ball.glb: another user's file in a sticky folder, which only its owner can replace",
         nobody},
        {"in a folder that is not sticky it is replaced, the mode kept",
         {{"group", owned(FolderSnapshot::folder(0775), someone, nobody)},
          {"group/ball.ply", owned(FolderSnapshot::file("theirs\n", 0664), someone, nobody)}},
         {"-o", "group/ball.ply"}, {{"group/ball.ply", "new by nobody"}}, "", nobody},
        {"FAT has no hard links: the old file is copied aside until both are in place",
         {{"ball.obj", FolderSnapshot::file("old\n")}, {"ball.mtl", FolderSnapshot::file("old\n")}},
         {"--material", "p.bmp", "-o", "ball.obj"}, {{"ball.obj", "new"}, {"ball.mtl", "new"}}, "",
         ownUser, Place::fat},
        {"exFAT takes a 253-byte UTF-8 name, and so the temporary name cut on a character",
         {{longName, FolderSnapshot::file("old\n")}},
         {"-o", longName}, {{longName, "new"}}, "", ownUser, Place::exfat},
        {"a 4,090-byte path: the temporary file is named within its folder",
         {{deepOutput, FolderSnapshot::file("old\n")}},
         {"-o", "{dir}/" + deepOutput}, {{deepOutput, "new"}}, ""},
        {"an attribute that cannot be carried: the file is not replaced, nothing left behind",
         {{"ball.obj", withAcl(FolderSnapshot::file("old\n", 0640), "", "user.origin=scan;")}},
         {"-o", "ball.obj"}, {},
         "cannot write ball.obj: cannot carry its extended attribute user.origin to the new file: Operation not supported",
         ownUser, Place::local, {"fsetxattr:error=EOPNOTSUPP"}},
        {"the folder sync fails, then putting the old file back: it stays under its second name",
         {{"ball.obj", FolderSnapshot::file("old\n", 0640)}},
         {"-o", "ball.obj"}, {{"ball.obj", "new"}, {"ball.obj.<hex>.old", "was ball.obj"}},
         "cannot write ball.obj: Input/output error; the old ball.obj could not be put back and is kept as ball.obj.<hex>.old",
         ownUser, Place::local, {"fsync:error=EIO:when=2", "renameat:error=EIO:when=2"}},
        {"the folder sync fails: both files of the pair put back",
         {{"ball.obj", FolderSnapshot::file("old\n", 0640)}, {"ball.mtl", FolderSnapshot::file("old\n", 0600)}},
         {"--material", "p.bmp", "-o", "ball.obj"}, {},
         "cannot write ball.obj: Input/output error", ownUser, Place::local, {"fsync:error=EIO:when=3"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseRoot = root / std::to_string(&c - cases);
        fs::create_directories(caseRoot);
        chmod(caseRoot.c_str(), 0755);
        const bool otherUsers =
            c.user != ownUser || std::any_of(c.fixture.begin(), c.fixture.end(), [](const auto& e) {
                return e.second.owner != geteuid();
            });
        if (otherUsers && geteuid() != 0) {
            std::printf("skipped \"%s\": another user's case needs root\n", c.name);
            continue;
        }
        if (!c.faults.empty() && !haveCommand("strace")) {
            std::printf("skipped \"%s\": strace not found: run scripts/deps.sh test\n", c.name);
            continue;
        }
        std::optional<FuseMount> mount;
        fs::path folder = caseRoot / "work";
        if (c.place != Place::local) {
            mount.emplace(c.place == Place::fat ? FuseMount::fat : FuseMount::exfat, caseRoot);
            if (!mount->skipped.empty()) {
                std::printf("skipped \"%s\": %s\n", c.name, mount->skipped.c_str());
                continue;
            }
            folder = mount->mountPoint;
        }
        FolderSnapshot::make(folder, c.fixture);
        chmod(folder.c_str(), 0755);
        const Snapshot before = FolderSnapshot::take(folder);

        // The bytes the same command writes where nothing is in the way.
        const fs::path reference = caseRoot / "reference";
        std::vector<std::string> args = c.args;
        const std::string output = args.back();
        const std::string outputName = fs::path(output).filename().string();
        args.back() = outputName;
        fs::create_directories(reference);
        std::vector<std::string> command = {EXPORT_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        ASSERT_EQ(runAs(reference, command, ownUser).status, 0);

        command = {EXPORT_TOOL};
        if (!c.faults.empty()) {
            // strace and LeakSanitizer cannot both trace the tool: its build without sanitizers.
            command = {"strace", "-f", "-o", "/dev/null"};
            for (const std::string& fault : c.faults) {
                command.push_back("-e");
                command.push_back("inject=" + fault);
            }
            command.push_back(UNSANITIZED_EXPORT_TOOL);
        }
        for (std::string arg : c.args) {
            if (arg.rfind("{dir}/", 0) == 0) {
                arg = folder.string() + arg.substr(5);
                EXPECT_EQ(arg.size(), 4090u) << "the fixture folder moved: make deepLength match";
            }
            command.push_back(arg);
        }
        const ToolRun ran = runAs(folder, command, c.user);

        const std::string wantError = c.error.empty() ? "" : "cubesphere-export: " + c.error + "\n";
        EXPECT_EQ(withoutRandom(ran.err), wantError);
        EXPECT_EQ(ran.status, c.error.empty() ? 0 : 1) << ran.err;
        Snapshot want = before;
        for (const auto& [name, becomes] : c.changed) {
            if (becomes.rfind("was ", 0) == 0) {
                want[name] = before.at(becomes.substr(4));
                continue;
            }
            const bool material = fs::path(name).extension() == ".mtl";
            want[name].bytes = readFile(
                reference /
                (material ? fs::path(outputName).replace_extension(".mtl").string() : outputName));
            if (becomes == "new by nobody") {
                want[name].owner = nobody;  // only root keeps another user's ownership
            }
        }
        const Snapshot after = takeWithoutRandom(folder);
        EXPECT_EQ(after, want) << "have:" << after << "\nwant:" << want;
        mount.reset();
    }
}

namespace {

// The first line of a file: the comment that says which run wrote it.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// What a folder of OBJ and material pairs holds wrong: a leftover temporary or kept file, or
// an OBJ whose material another run wrote. Empty when nothing is.
std::string mixedOrLeftOver(const fs::path& folder) {
    std::string wrong;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path path = entry.path();
        const std::string ending = path.extension().string();
        if (ending != ".obj" && ending != ".mtl") {
            wrong += " left over: " + path.filename().string() + ";";
        } else if (ending == ".obj") {
            fs::path material = path;
            material.replace_extension(".mtl");
            // "# level 4" in both, or "# written by ..." with the run's own level.
            std::string objLine = firstLine(path);
            std::string mtlLine = firstLine(material);
            if (objLine != mtlLine) {
                wrong += " mixed: " + objLine + " beside " + mtlLine + ";";
            }
        }
    }
    return wrong;
}

}  // namespace

// A program that exports from six threads at once (twelve temporary files, an OBJ and its
// material each) is stopped by SIGTERM at varied moments: its handler's removeTemporaryFiles
// waits for the commits underway in every thread, so no pair is ever half replaced and nothing
// is left behind, whatever the moment.
TEST_F(FileReplacementTest, StopSignalDuringCommitsInOtherThreads) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path folder = root / std::to_string(round);
        fs::create_directories(folder);
        const std::string command =
            std::string("exec '") + THREADED_EXPORT + "' '" + folder.string() + "' 6";
        FILE* program = popen(command.c_str(), "r");
        ASSERT_NE(program, nullptr);
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof(line), program), nullptr) << "the program failed";
        usleep(useconds_t(20000 * round));
        // popen runs the program through a shell that exec replaces: the pid is the program's.
        const std::string find =
            "pgrep -n -f '^" + std::string(THREADED_EXPORT) + " " + folder.string() + " '";
        FILE* pids = popen(find.c_str(), "r");
        int pid = 0;
        ASSERT_EQ(std::fscanf(pids, "%d", &pid), 1);
        pclose(pids);
        kill(pid, SIGTERM);
        const int status = pclose(program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
        EXPECT_EQ(mixedOrLeftOver(folder), "");
    }
}

// Two runs replace the same OBJ and material at once, at levels 3 and 4: both succeed, and the
// pair is one run's, whichever finished last. In half the rounds the first run is slowed after
// each rename (its material in place, its OBJ not yet) and the second starts at a varied moment,
// so that some of its commits fall between the first one's two renames.
TEST_F(FileReplacementTest, TwoRunsRacingNeverMixTheirPairs) {
    const bool slowed = haveCommand("strace");
    if (!slowed) {
        std::printf("the slowed renames not tried: strace not found: run scripts/deps.sh test\n");
    }
    const fs::path folder = root / "race";
    fs::create_directories(folder);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool slow = slowed && round % 2 == 1;
        const std::string first =
            slow ? "strace -f -o /dev/null -e inject=rename,renameat:delay_exit=300000 '" +
                       std::string(UNSANITIZED_EXPORT_TOOL) + "'"
                 : "'" + std::string(EXPORT_TOOL) + "'";
        const std::string pause = slow ? "sleep 0." + std::to_string(round % 10) + "; " : "";
        const std::string command =
            "cd '" + folder.string() + "' && (" + first +
            " -s 3 --material p.bmp -o ball.obj & first=$!; " + pause + "'" + EXPORT_TOOL +
            "' -s 4 --material p.bmp -o ball.obj & second=$!; wait $first; a=$?; wait $second; "
            "[ $a = 0 ] && [ $? = 0 ]) >/dev/null 2>'" +
            (root / "err.txt").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(root / "err.txt");
        EXPECT_EQ(mixedOrLeftOver(folder), "");
    }
}
