// The frame decoder fed whatever a device might send, a byte at a time. Whatever the bytes,
// it holds no more than one block, stops taking bytes once a frame is complete or
// overflowed, and a complete frame's data, framed again with the check that came, decodes
// to the same data and check.
#include "link/block_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using wexon::CFrameDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFrameDecoder decoder;
    size_t i = 0;
    while (i < size) {
        const CFrameDecoder::State state = decoder.Feed(data[i++]);
        if (decoder.Size() > static_cast<size_t>(wexon::kMaxBlock))
            __builtin_trap();
        if (state != CFrameDecoder::State::complete && state != CFrameDecoder::State::overflow)
            continue;
        const size_t held = decoder.Size();
        // A finished frame takes no more bytes.
        if (i < size && (decoder.Feed(data[i]) != state || decoder.Size() != held))
            __builtin_trap();
        if (state == CFrameDecoder::State::complete) {
            uint8_t frame[wexon::kMaxFrame];
            const size_t n = wexon::EncodeFrame(decoder.Data(), held, decoder.Check(), frame);
            CFrameDecoder again;
            for (size_t k = 0; k < n; ++k)
                again.Feed(frame[k]);
            if (!again.Complete() || again.Size() != held || again.Check() != decoder.Check() ||
                std::memcmp(again.Data(), decoder.Data(), held) != 0 ||
                again.CheckMatches() != decoder.CheckMatches())
                __builtin_trap();
        }
        decoder.Reset(); // the next frame of the stream
    }
    return 0;
}
