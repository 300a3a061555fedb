#pragma once

// Builders of the framings in which a VST3 host hands a JUCE plug-in its state, for the tests and
// the state fuzzer: JUCE's private-data tail after the plug-in's chunk, the "CcnK" bank record, the
// "VstW" header, and a VST3 preset file whose "Comp" entry holds a component state. Each builder
// takes its sizes and offsets as arguments, so that a test can make them lie.
//
//   auto chunk = frames::withPrivateTail(ours, frames::bypassTree(false));
//   auto state = frames::vstW(frames::bank(chunk));          // what the VST3 client writes
//   frames::putBigEndian32(state, frames::vstWBytes + frames::bankContentSizeOffset, -1);
//
// Threading: pure functions. Allocation: each returns a new byte vector. No JUCE.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quen::hosting::frames
{
using Bytes = std::vector<unsigned char>;

constexpr std::size_t vstWBytes = 16;              // "VstW", length 8, version 1, bypass
constexpr std::size_t bankBytes = 160;             // the bank record before the chunk
constexpr std::size_t bankContentSizeOffset = 156; // within the bank record
constexpr std::size_t presetHeaderBytes = 48;      // "VST3", version, class id, list offset
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

inline void putBigEndian32(Bytes& bytes, std::size_t offset, std::int64_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline void putLittleEndian32(Bytes& bytes, std::size_t offset, std::int64_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<unsigned char>(v >> (8 * i));
}

inline void putLittleEndian64(Bytes& bytes, std::size_t offset, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value >> (8 * i));
}

// (Byte by byte: g++ 12 at -O3 reports bogus bounds on vector::insert of a range.)
inline void append(Bytes& to, const Bytes& from)
{
    to.reserve(to.size() + from.size());
    for (unsigned char byte : from)
        to.push_back(byte);
}

inline void appendText(Bytes& to, const std::string& text, bool terminated)
{
    for (char c : text)
        to.push_back(static_cast<unsigned char>(c));
    if (terminated)
        to.push_back(0);
}

// JUCE's private data: a value tree "JUCEPrivateData" with one boolean property "Bypass".
inline Bytes bypassTree(bool bypassed)
{
    Bytes tree;
    appendText(tree, privateDataIdentifier, true);
    append(tree, {1, 1});                                 // one property
    appendText(tree, "Bypass", true);
    append(tree, {1, 1, static_cast<unsigned char>(bypassed ? 2 : 3)}); // a boolean
    tree.push_back(0);                                    // no children
    return tree;
}

// The plug-in's chunk, then the 64-bit zero, the tree, its size (treeSize, normally the tree's
// length) and the identifier.
inline Bytes withPrivateTail(const Bytes& chunk, const Bytes& tree, std::uint64_t treeSize)
{
    Bytes out = chunk;
    out.resize(out.size() + 8, 0);
    append(out, tree);
    const std::size_t sizeAt = out.size();
    out.resize(out.size() + 8);
    putLittleEndian64(out, sizeAt, treeSize);
    appendText(out, privateDataIdentifier, false);
    return out;
}

inline Bytes withPrivateTail(const Bytes& chunk, const Bytes& tree)
{
    return withPrivateTail(chunk, tree, tree.size());
}

// The bank record: "CcnK", byte size, "FBCh", version 2, ids, the content size, then the chunk.
inline Bytes bank(const Bytes& chunk, std::int64_t contentSize)
{
    Bytes out(bankBytes, 0);
    std::memcpy(out.data(), "CcnK", 4);
    putBigEndian32(out, 4, static_cast<std::int64_t>(bankBytes - 8 + chunk.size()));
    std::memcpy(out.data() + 8, "FBCh", 4);
    putBigEndian32(out, 12, 2);
    putBigEndian32(out, bankContentSizeOffset, contentSize);
    append(out, chunk);
    return out;
}

inline Bytes bank(const Bytes& chunk)
{
    return bank(chunk, static_cast<std::int64_t>(chunk.size()));
}

// The "VstW" header (lengthField counts the bytes after it: version and bypass) before the bank.
inline Bytes vstW(const Bytes& bankRecord, std::int64_t lengthField = 8)
{
    Bytes out(vstWBytes, 0);
    std::memcpy(out.data(), "VstW", 4);
    putBigEndian32(out, 4, lengthField);
    putBigEndian32(out, 8, 1);
    append(out, bankRecord);
    return out;
}

// A VST3 preset file: the header, the component state, and a chunk list with one "Comp" entry.
// listOffset, entryCount, compOffset and compSize default to the true values when negative.
struct PresetFileLayout
{
    std::int64_t listOffset = -1;
    std::int64_t entryCount = -1;
    std::int64_t compOffset = -1;
    std::int64_t compSize = -1;
};

inline Bytes presetFile(const Bytes& componentState, const PresetFileLayout& layout = {})
{
    Bytes out(presetHeaderBytes, 0);
    std::memcpy(out.data(), "VST3", 4);
    putLittleEndian32(out, 4, 1);
    std::memset(out.data() + 8, '0', 32); // the class id in ASCII
    append(out, componentState);
    const std::size_t list = out.size();
    appendText(out, "List", false);
    out.resize(out.size() + 4 + 20, 0);
    putLittleEndian32(out, list + 4, layout.entryCount < 0 ? 1 : layout.entryCount);
    std::memcpy(out.data() + list + 8, "Comp", 4);
    putLittleEndian64(out, list + 12, static_cast<std::uint64_t>(layout.compOffset < 0 ? presetHeaderBytes : layout.compOffset));
    putLittleEndian64(out, list + 20, static_cast<std::uint64_t>(layout.compSize < 0 ? componentState.size() : layout.compSize));
    putLittleEndian64(out, 40, static_cast<std::uint64_t>(layout.listOffset < 0 ? list : layout.listOffset));
    return out;
}

// The plug-in's own bytes of a chunk that ends in JUCE's private-data tail (the chunk as it is when
// its tail does not add up).
inline Bytes withoutPrivateTail(const Bytes& chunk)
{
    const std::size_t trailer = 8 + std::strlen(privateDataIdentifier);
    if (chunk.size() < trailer + 8)
        return chunk;
    std::uint64_t treeSize = 0;
    for (int i = 7; i >= 0; --i)
        treeSize = (treeSize << 8) | chunk[chunk.size() - trailer + static_cast<std::size_t>(i)];
    if (treeSize > chunk.size() - trailer - 8)
        return chunk;
    return Bytes(chunk.begin(), chunk.end() - static_cast<std::ptrdiff_t>(trailer + 8 + treeSize));
}

// The plug-in's chunk (with JUCE's tail) inside a component state that the VST3 client wrote.
inline Bytes chunkOf(const Bytes& componentState)
{
    const std::size_t start = vstWBytes + bankBytes;
    return componentState.size() < start ? Bytes() : Bytes(componentState.begin() + static_cast<std::ptrdiff_t>(start), componentState.end());
}
} // namespace quen::hosting::frames
