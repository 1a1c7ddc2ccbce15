// Writing a tree in place of its file, through a temporary file that is
// renamed over it once the whole text is on disk.
#include "in_place.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "encoding.h"
#include "output_sink.h"

namespace tovelin::cli {
namespace {

// The temporary file being written, which a signal that ends the program
// removes first; null when there is none.
std::atomic<const char*> removedOnSignal{nullptr};

void removeTemporaryAndEnd(int signal) {
    if (const char* path = removedOnSignal.load())
        ::unlink(path);
    std::raise(signal); // the default action again, as SA_RESETHAND restored it
}

// While it lives, a signal that would end the program removes the temporary
// file first, and a write past the file size limit fails with EFBIG instead
// of ending it. Signals that are ignored or handled already stay so.
class SignalGuard {
public:
    SignalGuard() {
        struct sigaction removing {};
        removing.sa_handler = removeTemporaryAndEnd;
        removing.sa_flags = SA_RESETHAND;
        sigemptyset(&removing.sa_mask);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU})
            takeOver(signal, removing);
        struct sigaction ignoring {};
        ignoring.sa_handler = SIG_IGN;
        sigemptyset(&ignoring.sa_mask);
        takeOver(SIGXFSZ, ignoring);
    }
    ~SignalGuard() {
        for (const auto& [signal, action] : replaced_)
            ::sigaction(signal, &action, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    void takeOver(int signal, const struct sigaction& action) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            return;
        if (::sigaction(signal, &action, nullptr) == 0)
            replaced_.emplace_back(signal, old);
    }

    std::vector<std::pair<int, struct sigaction>> replaced_;
};

// The name of a temporary file for the file called name: ".NAME.tovelin-"
// and six random characters, with NAME cut short where the whole would be
// longer than a file system takes (NAME_MAX).
std::string temporaryName(std::string name) {
    const std::string suffix = ".tovelin-XXXXXX";
    const std::size_t longest = NAME_MAX - 1 - suffix.size();
    if (name.size() > longest)
        name.resize(longest);
    return "." + name + suffix;
}

// A new file beside the one it is to replace; removed again unless it is
// moved over that one, also by a signal while a SignalGuard lives.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& beside) {
        const std::filesystem::path folder =
            beside.has_parent_path() ? beside.parent_path() : std::filesystem::path(".");
        path_ = (folder / temporaryName(beside.filename().string())).string();
        // No signal comes between the file's making and its registration.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &before);
        descriptor_ = mkstemp(&path_[0]);
        const int error = errno;
        exists_ = descriptor_ >= 0;
        if (exists_)
            removedOnSignal.store(path_.c_str());
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (!exists_)
            problem_ = "cannot create a temporary file in '" + folder.string() +
                       "': " + std::strerror(error);
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (exists_)
            ::unlink(path_.c_str());
        removedOnSignal.store(nullptr);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    // Why the file could not be made; empty when it was.
    const std::string& problem() const { return problem_; }

    // Flushes the file to disk and moves it over target. False, with the
    // reason in problem, when that fails.
    bool replace(const std::string& target) {
        const bool synced = ::fsync(descriptor_) == 0;
        const int closed = ::close(descriptor_);
        descriptor_ = -1;
        if (!synced || closed != 0 || std::rename(path_.c_str(), target.c_str()) != 0) {
            problem_ = "cannot replace '" + target + "': " + std::strerror(errno);
            return false;
        }
        exists_ = false;
        removedOnSignal.store(nullptr);
        return true;
    }

private:
    std::string path_;
    std::string problem_;
    int descriptor_ = -1;
    bool exists_ = false; // under path_, and to be removed
};

// Gives the temporary file the owner, group and permissions of the file at
// path, whose status is given, as far as the user may: only the superuser
// may give it another owner, and only a member a group. The owner first, as
// a change of it clears the set-user-ID and set-group-ID bits.
bool copyPermissions(const TemporaryFile& temporary, const struct stat& status,
                     const std::string& path, std::ostream& err) {
    if (::fchown(temporary.descriptor(), status.st_uid, status.st_gid) != 0 &&
        ::fchown(temporary.descriptor(), static_cast<uid_t>(-1), status.st_gid) != 0) {
        // The file stays the user's, in the user's group.
    }
    if (::fchmod(temporary.descriptor(), status.st_mode & 07777) != 0) {
        err << "tovelin: cannot give '" << temporary.path() << "' the permissions of '" << path
            << "': " << std::strerror(errno) << '\n';
        return false;
    }
    return true;
}

// Says to err what of the owner and group in before the file at path, now
// replaced, did not keep.
void reportOwnerChange(const std::string& path, const struct stat& before, std::ostream& err) {
    struct stat after {};
    if (::stat(path.c_str(), &after) != 0)
        return;
    if (after.st_uid != before.st_uid)
        err << "tovelin: '" << path << "' now belongs to user " << after.st_uid << ", not "
            << before.st_uid << ": only the superuser may give a file to another user\n";
    if (after.st_gid != before.st_gid)
        err << "tovelin: '" << path << "' now has group " << after.st_gid << ", not "
            << before.st_gid << ": only a member of a group may give a file to it\n";
}

// Writes the output into the temporary file.
bool writeInto(const TemporaryFile& temporary, const WriteOutput& write,
               const PrintOptions& options, bool byteOrderMark, std::ostream& err) {
    FileSink sink(temporary.descriptor(), options.lineBreak);
    try {
        if (byteOrderMark)
            sink.writeRaw(utf8ByteOrderMark);
        write(sink);
    } catch (const WriteFailed& failure) {
        reportWriteFailure(err, "'" + temporary.path() + "'", failure.error, options.newline);
        return false;
    }
    return true;
}

// Whether the user may write the file at path, whose status is given: a
// file without write permission is not replaced, though its folder would
// let a new file take its name. Otherwise says why not to err.
bool checkWritable(const std::string& path, const struct stat& status, std::ostream& err) {
    const char* problem = nullptr;
    if ((status.st_mode & 0222) == 0)
        problem = "it is read-only";
    else if (::access(path.c_str(), W_OK) != 0)
        problem = std::strerror(errno);
    if (problem)
        err << "tovelin: cannot format '" << path << "' in place: " << problem << '\n';
    return !problem;
}

// Whether path is a link to the file open as standard input, as /dev/stdin
// is when the input comes from a file: the name means standard input, which
// is not formatted in place.
bool leadsToStandardInput(const std::string& path, const struct stat& status) {
    struct stat link {};
    struct stat input {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
           ::fstat(STDIN_FILENO, &input) == 0 && input.st_dev == status.st_dev &&
           input.st_ino == status.st_ino;
}

// The file that replacing path replaces: the one a link leads to, else
// path as it stands, which may be longer than a resolved name may be.
std::filesystem::path fileToReplace(const std::string& path, std::error_code& failed) {
    if (std::filesystem::is_symlink(path, failed))
        return std::filesystem::canonical(path, failed);
    return path;
}

} // namespace

bool checkInPlaceTarget(const std::string& path, std::ostream& err) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return true; // reading it says why not
    std::string problem;
    if (leadsToStandardInput(path, status)) {
        problem = "it is standard input";
    } else if (!S_ISREG(status.st_mode)) {
        problem = "it is not a regular file";
    } else if (status.st_nlink > 1) {
        // A new file renamed over this name would leave the others the old
        // text.
        problem = "it has " + std::to_string(status.st_nlink) +
                  " names (hard links), and the others would keep the old text";
    } else {
        return true;
    }
    err << "tovelin: cannot format '" << path << "' in place: " << problem << '\n';
    return false;
}

bool formatInPlace(const std::string& path, const WriteOutput& write, const PrintOptions& options,
                   bool byteOrderMark, std::ostream& err) {
    std::error_code failed;
    const std::filesystem::path target = fileToReplace(path, failed);
    if (failed) {
        err << "tovelin: cannot format '" << path << "' in place: " << failed.message() << '\n';
        return false;
    }
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        err << "tovelin: cannot read '" << path << "': " << std::strerror(errno) << '\n';
        return false;
    }
    const SignalGuard guard;
    TemporaryFile temporary(target);
    if (!temporary.problem().empty()) {
        err << "tovelin: " << temporary.problem() << '\n';
        return false;
    }
    if (!checkWritable(path, status, err) || !copyPermissions(temporary, status, path, err) ||
        !writeInto(temporary, write, options, byteOrderMark, err))
        return false;
    if (!temporary.replace(target.string())) {
        err << "tovelin: " << temporary.problem() << '\n';
        return false;
    }
    reportOwnerChange(path, status, err);
    return true;
}

} // namespace tovelin::cli
