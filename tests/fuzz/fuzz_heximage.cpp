// The HEX loader, the decoder of the firmware file the user brings: any bytes
// must load or fail with a progress line, and never reach outside the image.

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "firmware/heximage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HexImage hex;
    const HexImage::Result result = hex.parse(buffer);
    // A loaded image has no failure line; a failure always has one.
    if (hex.image().size() != int(HexImage::ImageSize) || result.ok() != result.message.isEmpty())
        std::abort();
    return 0;
}
