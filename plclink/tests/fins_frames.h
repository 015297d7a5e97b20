#pragma once

// FINS answers as the receive tests feed them in.

#include <cstddef>
#include <vector>

namespace sumlet::test {

using Bytes = std::vector<unsigned char>;

// An answer of `bodyLength` bytes of `fill`: the head 0xAB, then the length in two bytes.
inline Bytes FinsFrame(std::size_t bodyLength, unsigned char fill) {
  Bytes frame{0xAB, static_cast<unsigned char>(bodyLength >> 8),
              static_cast<unsigned char>(bodyLength & 0xFF)};
  frame.insert(frame.end(), bodyLength, fill);
  return frame;
}

// A trailing marker frame proves that everything before it has been taken apart.
inline const Bytes kMarker{0xAB, 0x00, 0x01, 0xEE};

}  // namespace sumlet::test
