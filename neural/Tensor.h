#pragma once

// The value that flows between the layers of the neural network and the form in which the model
// file stores every weight array: a shape plus a block of floats that copies share.
//
//     Tensor t({1, 513, 1});           // one frame of 513 bins, one channel; contents undefined
//     Tensor queued = t;               // shares t's storage
//     t.makeUnique();                  // t gets a private copy; queued keeps its values
//     t.data()[0] = 1.0f;
//
// Element order is row-major (the last dimension varies fastest). Activations have the shape
// {frames, bins, channels}. A writer calls makeUnique (or zero) first, so a tensor handed on and
// kept elsewhere never changes under its holder. reshape keeps storage that is large enough, so a
// layer whose input shape does not change allocates only once.
//
// Every shape is checked when it is set: dimensions are >= 0 and the element count, computed in
// 64 bits, fits an int (std::length_error otherwise), so getNumElements is always exact.
//
// Threading: not thread-safe; a tensor and the storage it writes belong to one thread at a time
// (the storage's use count is atomic, so shares may be released anywhere).
// Allocation: the shape constructor, reshape beyond the capacity, makeUnique of shared storage and
// read allocate; everything else does not. Shapes of up to four dimensions live inside the tensor,
// so copying a tensor of activations allocates nothing.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace quen::files
{
class InputStream;
}

namespace quen::neural
{
// The storage of a tensor: count floats from the 64-byte aligned allocator, released with it.
template <typename T>
class TensorData
{
public:
    // Throws std::bad_alloc when the memory cannot be had; count 0 holds no memory.
    explicit TensorData(int count);
    ~TensorData();
    TensorData(const TensorData&) = delete;
    TensorData& operator=(const TensorData&) = delete;

    const int count; // the capacity in values
    T* const data;   // null when count is 0
};

class Tensor
{
public:
    // No storage, empty shape.
    Tensor() = default;

    // New storage of exactly the element count; contents undefined.
    explicit Tensor(std::span<const int> shape);
    Tensor(std::initializer_list<int> dimensions) : Tensor(std::span<const int>(dimensions.begin(), dimensions.size())) {}

    // Sets the shape. Keeps the storage (contents untouched, even when shared) when it exists and
    // holds at least the new element count; otherwise new storage of exactly that count.
    void reshape(std::span<const int> newShape);
    void reshape(std::initializer_list<int> newShape) { reshape(std::span<const int>(newShape.begin(), newShape.size())); }

    // Copy on write: shared storage is replaced by a private copy of its whole capacity.
    void makeUnique();

    // makeUnique, then sets the elements of the shape to 0.
    void zero();

    // The product of the dimensions; 0 for an empty shape.
    int getNumElements() const { return numElements; }

    // The dimensions, outermost first.
    std::span<const int> getShape() const { return {dims(), static_cast<std::size_t>(rank)}; }
    int getRank() const { return rank; }
    // Dimension i, or 0 when the tensor has fewer dimensions.
    int dim(int i) const { return i >= 0 && i < rank ? dims()[i] : 0; }

    bool hasStorage() const { return storage != nullptr; }
    int getCapacity() const { return storage != nullptr ? storage->count : 0; }
    long getStorageUseCount() const { return storage.use_count(); }
    bool sharesStorageWith(const Tensor& other) const { return storage != nullptr && storage == other.storage; }

    // The elements. data() does not make the storage private: writers call makeUnique first.
    const float* data() const { return storage != nullptr ? storage->data : nullptr; }
    float* data() { return storage != nullptr ? storage->data : nullptr; }

    // Reads the serialised form: int8 dimension count r, r int32 dimensions, then the float32
    // elements (only when r > 0 and no dimension is 0). The stream is outside input: a negative
    // count or dimension, an element count beyond an int, or fewer bytes left than the elements
    // need throws std::runtime_error before anything of the claimed size is allocated.
    static Tensor read(files::InputStream& stream);

private:
    static constexpr int inlineRank = 4;

    void setShape(std::span<const int> newShape);
    const int* dims() const { return rank <= inlineRank ? inlineDims.data() : heapDims.data(); }

    std::shared_ptr<TensorData<float>> storage;
    std::array<int, inlineRank> inlineDims{};
    std::vector<int> heapDims; // the dimensions of a tensor of more than inlineRank of them
    int rank = 0;
    int numElements = 0;
};
} // namespace quen::neural
