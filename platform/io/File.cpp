/*
 * Wraps a stdio stream for reading and writing one file, and offers attributes, copy, move and
 * remove by path through POSIX calls. Paths go through toRealPath first, and fromErrno folds most
 * system errors into result codes. A successful Construct sets m_fp, which Read, Write, Seek, Tell
 * and Flush need; close() drops it again. Read, Write and Seek share m_lastOp, so that a change
 * between reading and writing repositions the stream first.
 */
#include "platform/io/File.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/Directory.h"
#include "platform/io/internal/VirtualPath.h"

namespace Osp { namespace Io {

using namespace Osp::Base;

namespace {

// Several causes share a code: a missing file and a path that runs through a plain file both give
// E_FILE_NOT_FOUND. Errors not listed, such as a full disk, become E_IO.
result fromErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR: return E_FILE_NOT_FOUND;
    case EEXIST: return E_FILE_ALREADY_EXIST;
    case EACCES:
    case EPERM:
    case EROFS: return E_ILLEGAL_ACCESS;
    case EISDIR:
    case EINVAL:
    case ENAMETOOLONG: return E_INVALID_ARG;
    case ENOMEM: return E_OUT_OF_MEMORY;
    default: return E_IO;
    }
}

// A mode with "b" is refused; Construct appends that letter itself.
bool validMode(const std::string& m) { return m == "r" || m == "r+" || m == "w" || m == "w+" || m == "a" || m == "a+"; }

// The folder part of a device path, or empty when it has none.
String parentOf(const String& path)
{
    // For "/Home/a/b.txt" the last slash is at 7, giving "/Home/a". A slash at 0, as in "/Res",
    // counts as no parent.
    int slash = -1;
    if (path.LastIndexOf(u'/', path.GetLength() - 1, slash) != E_SUCCESS || slash <= 0) return String();
    return path.Mid(0, slash);
}

}  // namespace

File::~File() { close(); }

void File::close()
{
    // fclose also writes out what is still buffered. Clearing m_fp afterwards lets the destructor
    // follow an earlier close().
    if (m_fp) std::fclose(m_fp);
    m_fp = nullptr;
    m_lastOp = LastOp::NONE;
}

result File::Construct(const String& path, const char* openMode, bool createParentDirectories)
{
    // A null mode becomes empty text, which validMode refuses, so the caller gets E_INVALID_ARG.
    return Construct(path, String(openMode ? openMode : ""), createParentDirectories);
}

result File::Construct(const String& path, const String& openMode, bool createParentDirectories)
{
    // The old stream goes before anything is checked, so a failed Construct leaves the object
    // closed, not on its former file.
    close();
    std::string mode = openMode.ToLatin1();
    if (!validMode(mode)) return E_INVALID_ARG;
    std::string real;
    // An empty path ends here; parentOf, which starts searching at GetLength() - 1, relies on
    // that.
    if (!toRealPath(path, real)) return E_INVALID_ARG;
    if (createParentDirectories) {
        String parent = parentOf(path);
        if (!parent.IsEmpty() && !Directory::IsDirectoryExist(parent)) {
            result r = Directory::Create(parent, true);
            // The folder may have appeared between the check and Create, so "already exists" is as
            // good as success.
            if (r != E_SUCCESS && r != E_FILE_ALREADY_EXIST) return r;
        }
    }
    // open(2) first, so that a device or pipe is refused before anything waits
    // on it: a phone's file system holds only files and folders.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode == "r") flags |= O_RDONLY;
    else if (mode == "r+") flags |= O_RDWR;
    else if (mode == "w") flags |= O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == "w+") flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if (mode == "a") flags |= O_WRONLY | O_CREAT | O_APPEND;
    else flags |= O_RDWR | O_CREAT | O_APPEND;
    int fd = ::open(real.c_str(), flags, 0644);
    // ENXIO is what a non-blocking open for writing gives on a pipe without a reader; it is
    // reported like the other non-regular files below.
    if (fd < 0) return errno == ENXIO ? E_INVALID_ARG : fromErrno(errno);
    struct stat st;
    // fstat looks at the descriptor just opened, so the answer cannot concern another file put at
    // the same path meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return E_INVALID_ARG;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string m = mode + "b";
    // fdopen does not truncate, even for "w"; the flags given to open have done that. On success
    // the stream owns fd, and fclose closes both.
    std::FILE* fp = ::fdopen(fd, m.c_str());
    if (!fp) {
        ::close(fd);
        return E_OUT_OF_MEMORY;
    }
    m_fp = fp;
    return E_SUCCESS;
}

int File::Read(void* buffer, int length)
{
    if (!m_fp) {
        SetLastResult(E_INVALID_STATE);
        return 0;
    }
    if (!buffer || length <= 0) {
        SetLastResult(E_INVALID_ARG);
        return 0;
    }
    // Seeking by 0 keeps the position but meets the stdio rule for going from writing to reading.
    if (m_lastOp == LastOp::WRITE) std::fseek(m_fp, 0, SEEK_CUR);
    m_lastOp = LastOp::READ;
    size_t n = std::fread(buffer, 1, static_cast<size_t>(length), m_fp);
    // A short read still counts as success: with 10 bytes left and length 64, this call returns 10
    // and the next one 0 with E_END_OF_FILE.
    if (n == 0) {
        SetLastResult(std::ferror(m_fp) ? E_IO : E_END_OF_FILE);
        // ferror has to be asked before this wipes the flags. Clearing them lets a later Read try
        // again, for instance after the file has grown.
        std::clearerr(m_fp);
        return 0;
    }
    SetLastResult(E_SUCCESS);
    return static_cast<int>(n);
}

result File::Write(const void* buffer, int length)
{
    if (!m_fp) return E_INVALID_STATE;
    // A null buffer is accepted with length 0, which then succeeds without touching the stream.
    if (length < 0 || (!buffer && length > 0)) return E_INVALID_ARG;
    if (length == 0) return E_SUCCESS;
    if (m_lastOp == LastOp::READ) std::fseek(m_fp, 0, SEEK_CUR);
    m_lastOp = LastOp::WRITE;
    size_t n = std::fwrite(buffer, 1, static_cast<size_t>(length), m_fp);
    if (n != static_cast<size_t>(length)) {
        std::clearerr(m_fp);
        return E_IO;
    }
    return E_SUCCESS;
}

result File::Seek(FileSeekPosition from, long offset)
{
    if (!m_fp) return E_INVALID_STATE;
    int whence = SEEK_SET;
    switch (from) {
    case FILESEEKPOSITION_BEGIN: whence = SEEK_SET; break;
    case FILESEEKPOSITION_CURRENT: whence = SEEK_CUR; break;
    case FILESEEKPOSITION_END: whence = SEEK_END; break;
    default: return E_INVALID_ARG;
    }
    if (std::fseek(m_fp, offset, whence) != 0) return E_OUT_OF_RANGE;
    // A successful fseek already allows either direction next. After a failed one m_lastOp stays,
    // so the next switch still does its own seek.
    m_lastOp = LastOp::NONE;
    return E_SUCCESS;
}

int File::Tell() const
{
    if (!m_fp) return -1;
    long p = std::ftell(m_fp);
    return p < 0 ? -1 : static_cast<int>(p);
}

result File::Flush()
{
    if (!m_fp) return E_INVALID_STATE;
    return std::fflush(m_fp) == 0 ? E_SUCCESS : E_IO;
}

std::string File::GetHostPath(const String& path)
{
    std::string real;
    return toRealPath(path, real) ? real : path.ToUtf8();
}

bool File::IsFileExist(const String& path)
{
    std::string real;
    if (!toRealPath(path, real)) return false;
    struct stat st;
    // A folder counts as existing too, since just the success of stat is looked at.
    return ::stat(real.c_str(), &st) == 0;
}

result File::GetAttributes(const String& path, FileAttributes& attributes)
{
    std::string real;
    if (!toRealPath(path, real)) return E_INVALID_ARG;
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return fromErrno(errno);
    attributes.m_size = static_cast<long long>(st.st_size);
    attributes.m_directory = S_ISDIR(st.st_mode);
    attributes.m_readOnly = ::access(real.c_str(), W_OK) != 0;
    return E_SUCCESS;
}

result File::Copy(const String& src, const String& dst, bool failIfExist)
{
    std::string from, to;
    if (!toRealPath(src, from) || !toRealPath(dst, to)) return E_INVALID_ARG;
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return fromErrno(errno);
    // Checked before the open, because opening a pipe for reading could block.
    if (!S_ISREG(st.st_mode)) return E_INVALID_ARG;
    struct stat dt;
    if (::stat(to.c_str(), &dt) == 0) {
        if (failIfExist) return E_FILE_ALREADY_EXIST;
        if (!S_ISREG(dt.st_mode)) return E_INVALID_ARG;
        // Copying a file onto itself would truncate it before it is read.
        if (dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) return E_SUCCESS;
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fromErrno(errno);
    // O_EXCL makes the open itself fail if dst was created after the stat above, so failIfExist
    // holds in that case too.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExist ? O_EXCL : 0);
    int out = ::open(to.c_str(), flags, 0644);
    if (out < 0) {
        // close may change errno, so the cause is kept first.
        int e = errno;
        ::close(in);
        return fromErrno(e);
    }
    result r = E_SUCCESS;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r = E_IO;
            break;
        }
        if (n == 0) break;
        ssize_t off = 0;
        while (off < n) {
            // write may take less than asked: if it takes 40000 of 65536 bytes, the next round
            // sends the remaining 25536 from offset 40000.
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                r = E_IO;
                break;
            }
            off += w;
        }
        if (r != E_SUCCESS) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close. An earlier error keeps its place in
    // r.
    if (::close(out) != 0 && r == E_SUCCESS) r = E_IO;
    return r;
}

result File::Move(const String& oldPath, const String& newPath)
{
    std::string from, to;
    if (!toRealPath(oldPath, from) || !toRealPath(newPath, to)) return E_INVALID_ARG;
    // rename replaces a file already at newPath. It cannot cross file systems; that failure comes
    // back as E_IO.
    if (::rename(from.c_str(), to.c_str()) != 0) return fromErrno(errno);
    return E_SUCCESS;
}

result File::Remove(const String& path)
{
    std::string real;
    if (!toRealPath(path, real)) return E_INVALID_ARG;
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return fromErrno(errno);
    if (S_ISDIR(st.st_mode)) return E_INVALID_ARG;
    if (::unlink(real.c_str()) != 0) return fromErrno(errno);
    return E_SUCCESS;
}

}}  // namespace Osp::Io
