// Writing a tree in place of its file, through a temporary file that is
// renamed over it once the whole text is on disk.
#include "in_place.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "encoding.h"
#include "output_sink.h"

namespace tovelin::cli {
namespace {

// A new file beside the one it is to replace; removed again unless it is
// moved over that one.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& beside) {
        const std::filesystem::path folder =
            beside.has_parent_path() ? beside.parent_path() : std::filesystem::path(".");
        path_ = (folder / ("." + beside.filename().string() + ".tovelin-XXXXXX")).string();
        descriptor_ = mkstemp(&path_[0]);
        exists_ = descriptor_ >= 0;
        if (!exists_)
            problem_ = "cannot create a temporary file in '" + folder.string() +
                       "': " + std::strerror(errno);
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (exists_)
            ::unlink(path_.c_str());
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
        return true;
    }

private:
    std::string path_;
    std::string problem_;
    int descriptor_ = -1;
    bool exists_ = false; // under path_, and to be removed
};

// Gives the temporary file the permissions of the file at path, whose
// status is given. Only the superuser may give it the old one's owner too;
// for anyone else it stays theirs, with the old one's permissions.
bool copyPermissions(const TemporaryFile& temporary, const struct stat& status,
                     const std::string& path, std::ostream& err) {
    if (::fchmod(temporary.descriptor(), status.st_mode & 07777) != 0) {
        err << "tovelin: cannot give '" << temporary.path() << "' the permissions of '" << path
            << "': " << std::strerror(errno) << '\n';
        return false;
    }
    if (::fchown(temporary.descriptor(), status.st_uid, status.st_gid) != 0) {
    }
    return true;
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

} // namespace

bool checkInPlaceTarget(const std::string& path, std::ostream& err) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return true; // reading it says why not
    std::string problem;
    if (!S_ISREG(status.st_mode)) {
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
    const std::filesystem::path target = std::filesystem::canonical(path, failed); // through links
    if (failed) {
        err << "tovelin: cannot format '" << path << "' in place: " << failed.message() << '\n';
        return false;
    }
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        err << "tovelin: cannot read '" << path << "': " << std::strerror(errno) << '\n';
        return false;
    }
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
    return true;
}

} // namespace tovelin::cli
