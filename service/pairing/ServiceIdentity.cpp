/*
 * Loads the service's key pair from disk, or makes and stores one on first start. m_usable turns
 * true only once the keys are read or fully written, and callers check it through usable() before
 * using keys().
 */
#include "service/pairing/ServiceIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zimsvc {

using Osp::Security::PairingKeys;

void ServiceIdentity::makeEphemeral()
{
    m_usable = PairingKeys::ready();
    if (m_usable) m_keys = PairingKeys::newKeyPair();
}

bool ServiceIdentity::load(const std::string& folder)
{
    // Cleared first, so each early return leaves the identity unusable, even after an earlier
    // successful load.
    m_usable = false;
    m_error.clear();
    if (!PairingKeys::ready()) {
        m_error = "libsodium could not start";
        return false;
    }
    const std::string path = folder + "/key";
    std::ifstream in(path);
    if (in) {
        std::string line;
        std::getline(in, line);
        if (!PairingKeys::fromSecretText(line, m_keys)) {
            m_error = path + " holds no key (left as it is; pairing is off)";
            return false;
        }
        m_usable = true;
        return true;
    }
    // Only a missing file leads to a new key; another failure, such as denied permission, must not
    // replace an existing one.
    if (errno != ENOENT) {
        m_error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // True only when the folder was created now, so an existing folder keeps its mode.
    if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
    m_keys = PairingKeys::newKeyPair();
    // Made 0600 from the start and renamed into place whole.
    const std::string tmp = path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = PairingKeys::secretText(m_keys) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close() runs even after a short write, so the descriptor is released; the rename runs only
    // when both succeeded.
    if (::close(fd) != 0 || !written || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        m_error = "cannot write " + path;
        return false;
    }
    m_usable = true;
    return true;
}

}  // namespace zimsvc
