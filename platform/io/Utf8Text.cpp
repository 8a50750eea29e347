#include "platform/io/Utf8Text.h"

#include <iterator>
#include <string>

#include <utf8cpp/utf8.h>

namespace Osp { namespace Io {

using namespace Osp::Base;

result textToUtf8(const String& text, ByteBuffer& bytes)
{
    std::string out;
    const std::u16string& s = text.Std();
    // utfcpp reports a lone surrogate by throwing; it stays inside this call.
    try {
        utf8::utf16to8(s.begin(), s.end(), std::back_inserter(out));
    } catch (const utf8::exception&) {
        return E_INVALID_ARG;
    }
    out.push_back('\0');
    return bytes.Construct(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int>(out.size()));
}

}}  // namespace Osp::Io
