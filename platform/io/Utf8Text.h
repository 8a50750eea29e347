#pragma once
// Text to UTF-8 bytes for files and paths.

#include "platform/base/ByteBuffer.h"
#include "platform/base/String.h"

namespace Osp { namespace Io {

// The UTF-8 form of text followed by one zero byte. A lone surrogate cannot be
// encoded: E_INVALID_ARG, and bytes is left untouched.
result textToUtf8(const Osp::Base::String& text, Osp::Base::ByteBuffer& bytes);

}}  // namespace Osp::Io
