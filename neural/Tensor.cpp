/*
 * Gives tensors their memory and shape, and builds them from a stream. A new shape is counted in
 * 64 bits before it is stored, and the floats live in a reference-counted block that copies of a
 * tensor share. Writers detach from the other holders first, by taking a private copy. Reading
 * checks the claimed size against the bytes left, then allocates, then fills the block.
 */
#include "neural/Tensor.h"

#include "framework/IppCalls.h"
#include "framework/Streams.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace quen::neural
{
namespace
{
// The element count of a shape, in 64 bits; -1 when a dimension is negative, and INT_MAX + 1 as
// soon as the product passes INT_MAX.
std::int64_t countElements(std::span<const int> shape)
{
    if (shape.empty())
        return 0;
    std::int64_t n = 1;
    for (const int d : shape)
        if (d < 0)
            return -1;
    for (const int d : shape)
    {
        // Both factors are at most INT_MAX here, so the 64-bit product cannot overflow before the
        // test: 70000 x 70000 gives 4900000000, which is above INT_MAX and ends the count.
        n *= d;
        if (n > INT_MAX)
            return std::int64_t{INT_MAX} + 1;
    }
    return n;
}

int checkedCount(std::span<const int> shape)
{
    const std::int64_t n = countElements(shape);
    if (n < 0)
        throw std::length_error("Tensor: negative dimension");
    if (n > INT_MAX)
        throw std::length_error("Tensor: too many elements");
    return static_cast<int>(n);
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("tensor: " + what); }
} // namespace

template <typename T>
TensorData<T>::TensorData(int n)
    : count(n),
      data(n > 0 ? reinterpret_cast<T*>(ippsMalloc_8u_L(std::int64_t{n} * std::int64_t{sizeof(T)})) : nullptr)
{
    if (n > 0 && data == nullptr)
        throw std::bad_alloc();
}

template <typename T>
TensorData<T>::~TensorData()
{
    ippsFree(data);
}

// The members are defined in this source file, so other files can link only against the float
// version made here.
template class TensorData<float>;

Tensor::Tensor(std::span<const int> newShape)
{
    setShape(newShape);
    if (numElements > 0)
        storage = std::make_shared<TensorData<float>>(numElements);
}

void Tensor::setShape(std::span<const int> newShape)
{
    // The count comes first because it may throw, and the old shape must then still stand.
    const int n = checkedCount(newShape);
    if (newShape.size() <= inlineRank)
    {
        std::copy(newShape.begin(), newShape.end(), inlineDims.begin());
        heapDims.clear();
    }
    else
    {
        heapDims.assign(newShape.begin(), newShape.end());
    }
    // The rank decides whether dims() reads the inline array or the vector, so it changes only
    // after the dimensions are in place.
    rank = static_cast<int>(newShape.size());
    numElements = n;
}

void Tensor::reshape(std::span<const int> newShape)
{
    const int n = checkedCount(newShape);
    // Growing replaces the block without copying, so this tensor loses its old contents while
    // other holders keep theirs.
    if (n > 0 && (storage == nullptr || storage->count < n))
        storage = std::make_shared<TensorData<float>>(n);
    setShape(newShape);
}

void Tensor::makeUnique()
{
    if (storage == nullptr || storage.use_count() <= 1)
        return;
    auto copy = std::make_shared<TensorData<float>>(storage->count);
    ipp::copy(storage->data, copy->data, storage->count);
    storage = std::move(copy);
}

void Tensor::zero()
{
    // Detaching comes first, or the other holders would see their values cleared.
    makeUnique();
    if (numElements > 0)
        ipp::zero(storage->data, numElements);
}

Tensor Tensor::read(files::InputStream& stream)
{
    std::int8_t rank = 0;
    if (!stream.readValue(rank))
        fail("the stream ends before the dimension count");
    if (rank < 0)
        fail("negative dimension count");

    std::vector<int> dims(static_cast<std::size_t>(rank));
    for (int& d : dims)
    {
        std::int32_t value = 0;
        if (!stream.readValue(value))
            fail("the stream ends inside the dimensions");
        if (value < 0)
            fail("negative dimension " + std::to_string(value));
        d = value;
    }

    const std::int64_t n = countElements(dims);
    if (n > INT_MAX)
        fail("more elements than a tensor can hold");

    Tensor result;
    if (n > 0)
    {
        // The elements must be in the stream before anything of their size is allocated.
        const std::int64_t bytes = n * std::int64_t{sizeof(float)};
        if (bytes > stream.getRemaining())
            fail("the stream ends before the " + std::to_string(n) + " elements");
        result = Tensor(dims);
        auto* destination = reinterpret_cast<char*>(result.data());
        for (std::int64_t done = 0; done < bytes;)
        {
            // The chunk length is an int while a tensor may need nearly 8 GiB, so at most 1 GiB is
            // read at a time: 2.5 GiB takes three reads.
            const int chunk = static_cast<int>(std::min<std::int64_t>(bytes - done, 1 << 30));
            if (!stream.readFully(destination + done, chunk))
                fail("the stream ends inside the elements");
            done += chunk;
        }
    }
    else
    {
        result.setShape(dims);
    }
    return result;
}
} // namespace quen::neural
