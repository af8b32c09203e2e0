#pragma once

#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321). A context can also be seeded from a stored
// digest so that a fingerprint continues over bytes appended later.
struct Md5Context {
    uint32_t state[4];
    uint32_t count[2]; // bytes fed, low half first
    unsigned char buffer[64];
};

void md5Init(Md5Context* context);
// state = the 16 digest bytes as four little-endian words; count 0; buffer kept.
void md5InitFromDigest(Md5Context* context, const unsigned char digest[16]);
void md5Update(Md5Context* context, const void* data, size_t length);
void md5Transform(uint32_t state[4], const unsigned char block[64]);
// Pads, writes the 16-byte digest and zeroes the whole context.
void md5Final(unsigned char digest[16], Md5Context* context);
