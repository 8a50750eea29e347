#pragma once
// Result codes of the platform layer. Every failure is a value of this type,
// never an exception.

namespace Osp { namespace Base {

typedef unsigned long result;

enum : unsigned long {
    E_SUCCESS = 0x00000000UL,
    E_FAILURE = 0x80000000UL,  // generic failure
    E_INVALID_ARG = 0x80000001UL,
    E_OUT_OF_MEMORY = 0x80000002UL,
    E_INVALID_STATE = 0x80000003UL,
    E_OUT_OF_RANGE = 0x80000004UL,
    E_OBJ_NOT_FOUND = 0x80000005UL,
    E_NUM_FORMAT = 0x80000006UL,
    E_INVALID_FORMAT = 0x80000007UL,
    E_SYSTEM = 0x80000008UL,
    E_UNSUPPORTED_OPERATION = 0x80000009UL,
    E_TIMEOUT = 0x8000000AUL,
    E_MAX_EXCEEDED = 0x8000000BUL,
    E_WOULD_BLOCK = 0x8000000CUL,
    E_NOT_ACTIVATED = 0x8000000DUL,
    E_ILLEGAL_ACCESS = 0x8000000EUL,
    E_IO = 0xA0000600UL,
    E_FILE_NOT_FOUND = 0xA0000601UL,
    E_END_OF_FILE = 0xA0000602UL,
    E_UNSUPPORTED_FORMAT = 0xA0000603UL,
    E_DECODING_FAILED = 0xA0000604UL,
    E_ENCODING_FAILED = 0xA0000605UL,
    E_IMAGE_TOO_LARGE = 0xA0000606UL,
    E_FILE_ALREADY_EXIST = 0xA0000642UL,  // destination file already exists
    E_NETWORK_UNAVAILABLE = 0xB0000001UL,
    E_SOCKET_CLOSED = 0xB0000002UL,
    E_CONNECTION_FAILED = 0xB0000003UL,
};

inline bool IsFailed(result r) { return r != E_SUCCESS; }

// The platform's message text for a result code ("Success." for E_SUCCESS).
const char* GetErrorMessage(result r);

// Per-thread last result, for calls that hand back a pointer.
result GetLastResult();
void SetLastResult(result r);

}}  // namespace Osp::Base

using Osp::Base::IsFailed;
using Osp::Base::result;
