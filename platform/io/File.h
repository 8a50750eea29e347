#pragma once
// Files of the device, opened by mode like stdio ("r", "r+", "w", "w+", "a",
// "a+"). Paths are device paths (see VirtualPath.h). Failures are result codes.

#include <cstdio>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Io {

enum FileSeekPosition {
    FILESEEKPOSITION_BEGIN = 0,
    FILESEEKPOSITION_CURRENT = 1,
    FILESEEKPOSITION_END = 2,
};

class FileAttributes : public Osp::Base::Object {
public:
    long long GetFileSize() const { return m_size; }
    bool IsDirectory() const { return m_directory; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    friend class File;
    long long m_size = 0;
    bool m_directory = false;
    bool m_readOnly = false;
};

class File : public Osp::Base::Object {
public:
    File() = default;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path in openMode. A directory cannot be opened. Missing parent
    // folders are made first when createParentDirectories is set.
    result Construct(const Osp::Base::String& path, const Osp::Base::String& openMode,
                     bool createParentDirectories = false);
    result Construct(const Osp::Base::String& path, const char* openMode, bool createParentDirectories = false);

    // Up to length bytes; returns the count, 0 at the end or on failure (the
    // last result says which: E_END_OF_FILE, E_INVALID_STATE, E_IO).
    int Read(void* buffer, int length);
    result Write(const void* buffer, int length);
    result Seek(FileSeekPosition from, long offset);
    int Tell() const;  // -1 when not open
    result Flush();

    static bool IsFileExist(const Osp::Base::String& path);
    static result GetAttributes(const Osp::Base::String& path, FileAttributes& attributes);
    // E_FILE_ALREADY_EXIST when dst exists and failIfExist is set.
    static result Copy(const Osp::Base::String& src, const Osp::Base::String& dst, bool failIfExist);
    static result Move(const Osp::Base::String& oldPath, const Osp::Base::String& newPath);
    static result Remove(const Osp::Base::String& path);
    // The host file behind a device path (UTF-8), for messages; the path as
    // given when it maps to none.
    static std::string GetHostPath(const Osp::Base::String& path);

private:
    void close();
    std::FILE* m_fp = nullptr;
    // stdio needs a seek between a read and a write on the same stream.
    enum class LastOp { NONE, READ, WRITE } m_lastOp = LastOp::NONE;
};

}}  // namespace Osp::Io
