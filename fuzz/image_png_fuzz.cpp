// Arbitrary bytes through the PNG decoder.
#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zimfuzz::decodeImage(Osp::Media::IMG_FORMAT_PNG, data, size);
}
