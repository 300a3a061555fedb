#pragma once

// The kinds of host block the real-time tests drive the processing with: small, large, an odd size,
// and a host that changes its block size from one block to the next.

#include <vector>

namespace quen::testsupport
{

struct HostBlocks
{
    const char* name;       // the part of a case's name that tells the kind
    std::vector<int> sizes; // cycled through, one per block
};

inline const std::vector<HostBlocks>& hostBlockKinds()
{
    static const std::vector<HostBlocks> kinds{{"Blocks64", {64}},
                                               {"Blocks512", {512}},
                                               {"Blocks333", {333}},
                                               {"BlocksSwitching", {512, 333, 64, 256}}};
    return kinds;
}

} // namespace quen::testsupport
