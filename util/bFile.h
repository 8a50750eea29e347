#pragma once
// The framework's file: at most one open platform file and the path it was
// opened with. Lines are single-byte text; static helpers copy, move and
// remove files and publish them to the public media area.

#include "platform/base/String.h"

namespace Osp { namespace Io {
class File;
}}  // namespace Osp::Io

class bFile {
public:
    bFile();
    virtual ~bFile();
    bFile(const bFile&) = delete;
    bFile& operator=(const bFile&) = delete;

    bool open(const Osp::Base::String& path);  // existing files only
    bool create(const Osp::Base::String& path, bool truncate);
    void close();

    bool read(void* data, int len);          // true when at least one byte was read
    bool readLine(Osp::Base::String& line);  // one character per byte; false without a line feed
    bool write(const void* data, int len);
    bool write(const Osp::Base::String& text);  // low 8 bits of each character
    bool writeUTF8(const Osp::Base::String& text);
    bool seek(int position);
    bool seekCurrent(int offset);
    bool seekEnd();
    int pos();
    long long len();
    bool isEOF();

    bool isOpen() const { return m_file != nullptr; }
    const Osp::Base::String& path() const { return m_path; }

    static bool fileExist(const Osp::Base::String& path);
    static long long fileSize(const Osp::Base::String& path);  // -1 when unknown
    static bool copy(const Osp::Base::String& from, const Osp::Base::String& to);
    static bool move(const Osp::Base::String& from, const Osp::Base::String& to);
    static bool remove(const Osp::Base::String& path);
    static bool isPublic(const Osp::Base::String& path);
    static bool publish(const Osp::Base::String& path, Osp::Base::String& publicPath, bool toCard, bool rename);

    Osp::Io::File* m_file = nullptr;
    Osp::Base::String m_path;
};
