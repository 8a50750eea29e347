/*
 * Wraps one platform file in calls that answer with bool, and adds static helpers that work on
 * paths alone. Opening or creating first closes the previous file and records the new path even if
 * the attempt then fails, which leaves no file open. Reading, writing and seeking use the open
 * handle and fail without one, while the length is looked up by the recorded path. Publishing
 * turns a private path into one in the media area and copies the file there, trying the card
 * before phone memory when asked to.
 */
#include "util/bFile.h"

#include <string>

#include "core/bShell.h"
#include "platform/base/ByteBuffer.h"
#include "platform/content/ContentManagerUtil.h"
#include "platform/content/OtherContentInfo.h"
#include "platform/io/Directory.h"
#include "platform/io/File.h"
#include "platform/io/Utf8Text.h"

using namespace Osp::Base;
using Osp::Content::ContentManagerUtil;
using Osp::Io::File;

namespace {

void traceResult(const String& text, result r) { bShell::trace(text, static_cast<unsigned long>(r)); }

String lowerCopy(const String& s)
{
    String lower;
    s.ToLowerCase(lower);
    return lower;
}

// Tries "_2" to "_998" before the first dot of publicPath (or at its end) until
// a copy succeeds; publicPath is back as it was when none does.
bool copyUnderFreeName(const String& from, String& publicPath)
{
    // For "song.tar.gz" the number goes before the first dot, giving "song_2.tar.gz".
    int dot = -1;
    if (publicPath.IndexOf(u'.', 0, dot) != E_SUCCESS || dot < 0) dot = publicPath.GetLength();
    for (int i = 2; i <= 998; ++i) {
        String suffix(u"_");
        suffix.Append(i);
        publicPath.Insert(suffix, dot);
        if (ContentManagerUtil::CopyToMediaDirectory(from, publicPath) == E_SUCCESS) return true;
        // Takes out exactly what was inserted, so that the next number starts from the original
        // name. Any failed copy leads here, not just a name already taken.
        publicPath.Remove(dot, suffix.GetLength());
    }
    return false;
}

}  // namespace

bFile::bFile() = default;

bFile::~bFile() { close(); }

bool bFile::open(const String& path)
{
    close();
    m_path = path;
    if (!File::IsFileExist(path)) return false;
    File* f = new File();
    // "r+" comes first so that the file can be written as well. "r" is the fallback for files that
    // may only be read; there open succeeds and a later write fails.
    if (f->Construct(path, "r+") != E_SUCCESS && f->Construct(path, "r") != E_SUCCESS) {
        delete f;
        return false;
    }
    m_file = f;
    return true;
}

bool bFile::create(const String& path, bool truncate)
{
    close();
    File* f = new File();
    m_path = path;
    // "r+" keeps the contents of an existing file. "w+" below creates a missing file and empties
    // an existing one.
    if (!truncate && f->Construct(path, "r+") == E_SUCCESS) {
        m_file = f;
        return true;
    }
    if (f->Construct(path, "w+") != E_SUCCESS) {
        delete f;
        return false;
    }
    m_file = f;
    return true;
}

void bFile::close()
{
    if (!m_file) return;
    m_file->Flush();
    delete m_file;
    // The null pointer makes a second close, or the destructor after a close, do nothing. m_path
    // stays, so len() still answers for the closed file.
    m_file = nullptr;
}

bool bFile::read(void* data, int len)
{
    if (!m_file) return false;
    // A short read counts as success and the number of bytes is not reported, so the rest of
    // `data` stays as the caller left it.
    return m_file->Read(data, len) > 0;
}

// Reads byte by byte up to a line feed and drops carriage returns wherever they stand. At the end
// of the file the text so far is still handed over, but with false: "ab\r\ncd" gives "ab" with
// true, then "cd" with false. A caller that stops at false without looking at `line` loses an
// unterminated last line.
bool bFile::readLine(String& line)
{
    line.Clear();
    if (!m_file) return false;
    std::u16string text;
    for (;;) {
        unsigned char byte = 0;
        if (m_file->Read(&byte, 1) != 1) {
            line = String(std::move(text));
            return false;
        }
        if (byte == 0x0A) break;
        if (byte == 0x0D) continue;
        text.push_back(static_cast<char16_t>(byte));
    }
    line = String(std::move(text));
    return true;
}

bool bFile::write(const void* data, int len)
{
    if (!m_file) return false;
    return m_file->Write(data, len) == E_SUCCESS;
}

bool bFile::write(const String& text)
{
    if (!m_file) return false;
    if (text.IsEmpty()) return true;
    std::string bytes = text.ToLatin1();
    return m_file->Write(bytes.data(), static_cast<int>(bytes.size())) == E_SUCCESS;
}

bool bFile::writeUTF8(const String& text)
{
    // Empty text succeeds here even when no file is open, unlike in write(), which checks for the
    // file first.
    if (text.IsEmpty()) return true;
    if (!m_file) return false;
    ByteBuffer buf;
    if (Osp::Io::textToUtf8(text, buf) != E_SUCCESS) return false;
    int n = buf.GetCapacity() - 1;  // without the closing zero
    if (n <= 0) return true;
    return m_file->Write(buf.GetPointer(), n) == E_SUCCESS;
}

bool bFile::seek(int position)
{
    if (!m_file) return false;
    return m_file->Seek(Osp::Io::FILESEEKPOSITION_BEGIN, position) == E_SUCCESS;
}

bool bFile::seekCurrent(int offset)
{
    if (!m_file) return false;
    return m_file->Seek(Osp::Io::FILESEEKPOSITION_CURRENT, offset) == E_SUCCESS;
}

bool bFile::seekEnd()
{
    if (!m_file) return false;
    return m_file->Seek(Osp::Io::FILESEEKPOSITION_END, 0) == E_SUCCESS;
}

// 0 also stands for no open file and for a failed Tell, so it does not prove that the file is at
// its start.
int bFile::pos()
{
    if (!m_file) return 0;
    int p = m_file->Tell();
    return p < 0 ? 0 : p;
}

// Asks the file system by path, so it works without an open file. A failed lookup gives 0, where
// fileSize() gives -1.
long long bFile::len()
{
    Osp::Io::FileAttributes attr;
    if (File::GetAttributes(m_path, attr) != E_SUCCESS) return 0;
    return attr.GetFileSize();
}

// Compares the position with the size, so it is true right after the last byte was read, before
// any read fails. It is also false when no file is open or the size is unknown, so false does not
// promise more data.
bool bFile::isEOF()
{
    if (!m_file) return false;
    Osp::Io::FileAttributes attr;
    if (File::GetAttributes(m_path, attr) != E_SUCCESS) return false;
    long long position = static_cast<long long>(static_cast<int>(m_file->Tell()));
    return position >= attr.GetFileSize();
}

bool bFile::fileExist(const String& path) { return File::IsFileExist(path); }

long long bFile::fileSize(const String& path)
{
    Osp::Io::FileAttributes attr;
    if (File::GetAttributes(path, attr) != E_SUCCESS) return -1;
    return attr.GetFileSize();
}

// Targets in the share folder are copied directly, with the content manager as fallback; other
// targets go to the content manager at once. An existing target is treated differently by the two
// ways: the direct copy leaves the old file in place and still reports success, while the content
// manager's way removes it and copies again.
bool bFile::copy(const String& from, const String& to)
{
    String lowerTo = lowerCopy(to);
    bool copied = false;
    result r = E_FAILURE;
    if (lowerTo.StartsWith(String(u"/home/share"))) {
        result dir = Osp::Io::Directory::Create(String(u"/Home/Share"), true);
        traceResult(String(u" dir creation: "), dir);
        r = File::Copy(from, to, false);
        // Means that the direct copy was tried, not that it worked; `r` decides whether the
        // fallback runs.
        copied = true;
    }
    if (!copied || (r != E_SUCCESS && r != E_FILE_ALREADY_EXIST)) {
        r = ContentManagerUtil::CopyToMediaDirectory(from, to);
        if (r == E_FILE_ALREADY_EXIST) {
            result removed = File::Remove(to);
            traceResult(String(u"Remove "), removed);
            r = ContentManagerUtil::CopyToMediaDirectory(from, to);
        }
    }
    traceResult(lowerTo + String(u" - "), r);
    return r == E_SUCCESS || r == E_FILE_ALREADY_EXIST;
}

bool bFile::move(const String& from, const String& to) { return File::Move(from, to) == E_SUCCESS; }

bool bFile::remove(const String& path)
{
    if (path.IsEmpty()) return false;
    result r = File::Remove(path);
    traceResult(String(u"remove ") + path + String(u": "), r);
    return r == E_SUCCESS;
}

bool bFile::isPublic(const String& path)
{
    String lower = lowerCopy(path);
    return lower.StartsWith(String(u"/storagecard/media/")) || lower.StartsWith(String(u"/media/"));
}

// On success publicPath names the public file, which may be one that was there before: without
// `rename` an existing name counts as published and nothing is copied. A path that is already
// public is returned unchanged.
bool bFile::publish(const String& path, String& publicPath, bool toCard, bool rename)
{
    publicPath = path;
    if (isPublic(path)) return true;

    String lower = lowerCopy(path);
    int cut;
    // The share folder is tested first because "/home/" matches it too and would leave "/Share" in
    // the result. Each cut keeps the slash after the prefix: "/Home/Share/a.txt" loses 11
    // characters and becomes "/Storagecard/Media/Others/a.txt".
    if (lower.StartsWith(String(u"/home/share/"))) cut = 11;
    else if (lower.StartsWith(String(u"/home/"))) cut = 5;
    else if (lower.StartsWith(String(u"/res/"))) cut = 4;
    else return false;
    publicPath.Remove(0, cut);
    publicPath.Insert(String(u"/Storagecard/Media/Others"), 0);

    bool done = false;
    if (toCard) {
        result r = ContentManagerUtil::CopyToMediaDirectory(path, publicPath);
        if (r == E_SUCCESS) done = true;
        else if (r == E_FILE_ALREADY_EXIST && !rename) return true;
        else if (r == E_FILE_ALREADY_EXIST) done = copyUnderFreeName(path, publicPath);
    }
    if (!done) {
        // This cut relies on publicPath still starting with the card's prefix, which holds because
        // copyUnderFreeName restores the path when it fails.
        publicPath.Remove(0, 12);  // "/Storagecard": phone memory instead
        result r = ContentManagerUtil::CopyToMediaDirectory(path, publicPath);
        if (r == E_FILE_ALREADY_EXIST) {
            if (!rename) return true;
            if (!copyUnderFreeName(path, publicPath)) return false;
        } else if (r != E_SUCCESS) {
            return false;
        }
    }
    // Lets the media library know the file; what it makes of it is its business.
    Osp::Content::OtherContentInfo* info = new Osp::Content::OtherContentInfo();
    // The result is not checked, so a failed registration does not undo or fail a copy that is
    // already in place.
    info->Construct(publicPath, String(), false);
    delete info;
    return true;
}
