/*
 * Maps result codes to fixed message texts and keeps a last result for each thread. The two parts
 * are independent: looking up a message neither reads nor changes the last result.
 */
#include "platform/base/Result.h"

namespace Osp { namespace Base {

// The texts are string literals that live as long as the program, so a caller may keep the pointer
// and must not free it.
const char* GetErrorMessage(result r)
{
    switch (r) {
    case E_SUCCESS: return "Success.";
    case E_FAILURE: return "The method failed.";
    case E_INVALID_ARG: return "An invalid argument was given.";
    case E_OUT_OF_MEMORY: return "Not enough memory.";
    case E_INVALID_STATE: return "The object is not in a state for this call.";
    case E_OUT_OF_RANGE: return "A value is out of range.";
    case E_OBJ_NOT_FOUND: return "The object was not found.";
    case E_NUM_FORMAT: return "The text is not a number.";
    case E_INVALID_FORMAT: return "The format is invalid.";
    case E_SYSTEM: return "A system error occurred.";
    case E_UNSUPPORTED_OPERATION: return "The operation is not supported.";
    case E_TIMEOUT: return "The operation timed out.";
    case E_MAX_EXCEEDED: return "A limit was exceeded.";
    case E_WOULD_BLOCK: return "The operation would block.";
    case E_NOT_ACTIVATED: return "The service is not activated.";
    case E_ILLEGAL_ACCESS: return "Access is not allowed.";
    case E_IO: return "An input or output error occurred.";
    case E_FILE_NOT_FOUND: return "The file was not found.";
    case E_END_OF_FILE: return "The end of the file was reached.";
    case E_UNSUPPORTED_FORMAT: return "The format is not supported.";
    case E_DECODING_FAILED: return "Decoding failed.";
    case E_ENCODING_FAILED: return "Encoding failed.";
    case E_IMAGE_TOO_LARGE: return "The image is too large.";
    case E_FILE_ALREADY_EXIST: return "The file already exists.";
    case E_NETWORK_UNAVAILABLE: return "The network is not available.";
    case E_SOCKET_CLOSED: return "The socket is closed.";
    case E_CONNECTION_FAILED: return "The connection failed.";
    // A result is a plain unsigned long, so values outside the enumeration can arrive; they get a
    // text too, and the return is never null.
    default: return "Unknown result.";
    }
}

// A failure recorded on one thread is invisible to the others.
static thread_local result t_lastResult = E_SUCCESS;

// Reading does not reset the value; an old failure stays until the same thread calls SetLastResult
// again.
result GetLastResult() { return t_lastResult; }
void SetLastResult(result r) { t_lastResult = r; }

}}  // namespace Osp::Base
