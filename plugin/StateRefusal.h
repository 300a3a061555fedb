#pragma once

// A processor that refuses host states it cannot read counts them here, so that the VST3 client
// can answer the host's IComponent::setState with kResultFalse instead of kResultTrue (JUCE's
// setStateInformation returns nothing). The client reads the count before and after it hands a
// state on (see plugin/CMakeLists.txt); a processor without this interface is taken at its word.
//
// Threading: the message thread, like setStateInformation.

#include <cstdint>

namespace quen
{
class StateRefusal
{
public:
    virtual ~StateRefusal() = default;

    // How many states setStateInformation has refused (and so left everything as it was).
    virtual std::uint64_t refusedStates() const = 0;

    // The count of any processor: 0 for one that does not refuse.
    template <typename Processor>
    static std::uint64_t refusedStatesOf(const Processor* processor)
    {
        const auto* refusal = dynamic_cast<const StateRefusal*>(processor);
        return refusal != nullptr ? refusal->refusedStates() : 0;
    }
};
} // namespace quen
