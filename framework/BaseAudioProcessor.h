#pragma once

// The abstract audio processor of the framework. Every processing unit derives from it; the host
// adapter and the user interface know processors only through it: channel formats in and out, a
// table of parameters addressed by index, block processing, latency, binary state, a name, a
// 16-byte identifier and an optional editor. Its property map (PropertyContainer) holds the
// processor's persistent settings.
//
//     class Gain : public BaseAudioProcessor
//     {
//     public:
//         Gain() { level.initialise("Level", "dB", {-24, 24}, 0, 1, linearScale); registerParameter(0, &level); }
//     private:
//         TypedProcessorParameter<float> level;
//     };
//
// Parameter operations check the index: getParameterRange, getParameterValue, setParameterValue,
// setParameterValueWithGesture and resetParameter throw std::out_of_range("Parameter index")
// outside the table; a null entry reads 0 and ignores writes. setParameterValue stores nothing and
// notifies nobody when the value differs from the current one by no more than half a unit of the
// parameter's last decimal, or is NaN or infinite; otherwise the parameter stores it (clamped or
// rounded) and, with notify, the listeners hear the value as it was requested.
//
// Threading: parameter values are atomic, so setParameterValue may run on the automation thread,
// the message thread or the audio thread while process reads them; notifications run on the thread
// that made the change. Listeners are added and removed on the message thread while notifications
// run elsewhere: once removeListener returns, that listener is never called again (ListenerList.h);
// notifying never blocks or allocates. setFormats, setMaximumBlockSize and reset are called outside
// processing.
// Allocation: notifications and parameter access do not allocate; the base single-block process
// makes a one-element vector.

#include "framework/ChannelFormat.h"
#include "framework/Guid.h"
#include "framework/ListenerList.h"
#include "framework/ProcessorParameter.h"
#include "framework/PropertyContainer.h"
#include "framework/Signal.h"
#include "framework/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quen::audio
{
class ProcessorUI;

// getLatencyInfo's result. latency is compensated by the host adapter and reported;
// additionalLatency is reported to the host on top, not compensated.
struct LatencyInfo
{
    std::int32_t reserved = 0;
    std::int32_t latency = 0;
    std::int32_t additionalLatency = 0;
    double reservedFactor = 1.0;
    std::int64_t reservedCount = 0;
};

class BaseAudioProcessor : public PropertyContainer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A parameter was set through setParameterValue with notify; value as requested (before
        // clamping), source as the caller passed it (null when the framework set the value).
        virtual void parameterChanged(int index, float value, const void* source);
        virtual void parameterGestureBegin(int index);
        virtual void parameterGestureEnd(int index);
        virtual void stateLoaded();
        virtual void formatsChanged(const ChannelFormat& input, const ChannelFormat& output);
    };

    static constexpr std::uint64_t defaultCustomDataTypeId = 0x96a005eb045dd0afull;

    BaseAudioProcessor() = default;
    ~BaseAudioProcessor() override;

    // Stores both formats and notifies, unless they match the current ones (sample rates and
    // speaker types; descriptions are not compared). Returns true.
    virtual bool setFormats(const ChannelFormat& input, const ChannelFormat& output);
    virtual void setMaximumBlockSize(int size);
    virtual LatencyInfo getLatencyInfo();
    virtual int getNumInputSignals();
    virtual int getNumOutputSignals();
    virtual bool supportsDifferentFormats();

    virtual void getParameterRange(int index, float& minimum, float& maximum);
    virtual bool hasParameter(int index);
    virtual float getParameterValue(int index);
    virtual void setParameterValue(int index, float value, const void* source, bool notify);
    // Gesture begin, setParameterValue with notify and a null source, gesture end; the parameter's
    // gesture flag is neither tested nor set.
    virtual void setParameterValueWithGesture(int index, float value);
    virtual void resetParameter(int index);
    // The record of a missing parameter when hasParameter(index) is false.
    virtual ParameterInfo getParameterInfo(int index);
    // Empty when hasParameter(index) is false; otherwise the parameter's text for value.
    virtual std::string getParameterText(int index, float value);
    virtual int getNumParameters();

    virtual void reset();
    virtual void flush();

    // The base passes its inputs through: outputs share the inputs' storage.
    virtual void process(const std::vector<Signal<>>& inputs, std::vector<Signal<>>& outputs, bool bypass);
    // The vector form with one input; the first output, or an empty block when there is none.
    virtual Signal<> process(const Signal<>& input, bool bypass);

    // The binary state of the processor's parameters and custom data.
    virtual bool saveState(std::shared_ptr<files::OutputStream> stream);
    virtual bool loadState(std::shared_ptr<files::InputStream> stream);

    virtual std::string getName();
    virtual Guid getUID();
    virtual bool hasUI();
    virtual ProcessorUI* createUI();

    const ChannelFormat& getInputFormat() const { return inputFormat; }
    const ChannelFormat& getOutputFormat() const { return outputFormat; }
    int getMaximumBlockSize() const { return maximumBlockSize; }
    std::uint64_t getCustomDataTypeId() const { return customDataTypeId; }

    // The same listener may be added twice and is then notified twice; removeListener removes
    // every occurrence and returns only when no call of it is in progress on another thread.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    using PropertyContainer::addListener;
    using PropertyContainer::removeListener;

    // False when there is no such parameter or it is already in a gesture; otherwise sets its
    // gesture flag, notifies and returns true.
    bool beginParameterGesture(int index);
    // Clears the gesture flag and notifies; an index without a parameter is ignored.
    void endParameterGesture(int index);
    void notifyFormatsChanged();
    // Tells every listener that a state or preset was loaded.
    void notifyStateLoaded();

protected:
    void propertyChanged(int id, const Variant& value) override;

    // For the constructors of concrete processors: grows the table to index + 1 entries (new
    // entries null) when needed and puts parameter at index. The parameter is not owned.
    void registerParameter(int index, ProcessorParameter* parameter);

    // The entry at index, or null; index must be inside the table.
    ProcessorParameter* checkedParameter(int index) const;

    std::uint64_t customDataTypeId = defaultCustomDataTypeId;
    ChannelFormat inputFormat;
    ChannelFormat outputFormat;
    int maximumBlockSize = -1;

private:
    template <typename Function>
    void notify(Function&& function)
    {
        listeners.call(std::forward<Function>(function));
    }

    std::vector<ProcessorParameter*> parameters;
    ListenerList<Listener> listeners;
};
} // namespace quen::audio
