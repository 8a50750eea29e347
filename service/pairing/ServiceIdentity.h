#pragma once
// The service's own key pair, one per user: a file `key` in the configuration
// folder (mode 0600 in the 0700 folder), made on first start. The secret is
// read and written here only; nothing prints it.

#include <string>

#include "platform/security/PairingKeys.h"

namespace zimsvc {

class ServiceIdentity {
public:
    // Reads `<folder>/key`, or makes and writes a new key pair when there is
    // none. False, with error(), when the file cannot be read or written, or
    // holds no key (it is then left as it is): the service runs without pairing.
    bool load(const std::string& folder);
    bool usable() const { return m_usable; }
    const Osp::Security::KeyPair& keys() const { return m_keys; }
    std::string publicText() const { return Osp::Security::PairingKeys::keyText(m_keys.publicKey); }
    const std::string& error() const { return m_error; }
    // A fresh key pair that is never written (tests, benchmarks).
    void makeEphemeral();

private:
    Osp::Security::KeyPair m_keys;
    bool m_usable = false;
    std::string m_error;
};

}  // namespace zimsvc
