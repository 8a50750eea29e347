#pragma once
// The remote's side of pairing by key: its key pair, made at first start and
// kept in the settings registry (a file of mode 0600), and the keys of the
// PCs it paired with, one registry entry per address, pinned on the first
// sealed confirmation. What the title shows while the owner compares codes.

#include "net/c4Client.h"
#include "platform/base/String.h"

class RemotePairing {
public:
    // Gives the client its key pair (made and saved when there is none) and
    // the lookup of pinned PC keys. Without the application nothing is set:
    // the client then speaks exactly as a phone without keys.
    static void setUp(c4Client& client);
    // After a sealed confirmation: pins the PC's key to its address.
    static void pin(const c4Client& client);
    // "compare with the PC: 123456" and any warning, or empty.
    static Osp::Base::String titleText(const c4Client& client);
};
