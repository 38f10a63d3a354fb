#pragma once
// Single-precision vector of the Born Jacobian, residual and solver: storage aligned to 32
// bytes and rounded up to a multiple of eight elements with the extra elements zero, so that
// the plain loops below vectorise without a remainder.
#include "numerics/NumTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace born
{

class FloatVector
{
  public:
    static constexpr std::size_t Alignment = 32;
    static constexpr std::size_t Block = 8;

    FloatVector() = default;
    explicit FloatVector(int size) { Resize(size); }
    FloatVector(const FloatVector &o) { *this = o; }
    FloatVector &operator=(const FloatVector &o)
    {
        if (this != &o) {
            Resize(o.size_);
            std::copy(o.data_.get(), o.data_.get() + o.padded_, data_.get());
        }
        return *this;
    }
    FloatVector(FloatVector &&) noexcept = default;
    FloatVector &operator=(FloatVector &&) noexcept = default;

    // Sets the length; every element (the padding included) becomes 0.
    void Resize(int size)
    {
        if (size < 0)
            throw RangeError("float vector: negative length");
        const std::size_t padded = (static_cast<std::size_t>(size) + Block - 1) / Block * Block;
        if (padded != padded_ || !data_) {
            data_.reset(padded ? static_cast<float *>(
                                     ::operator new[](padded * sizeof(float), std::align_val_t(Alignment)))
                               : nullptr);
            padded_ = padded;
        }
        size_ = size;
        Zero();
    }
    int Size() const { return size_; }

    float Get(int i) const { return data_[check(i)]; }
    void Set(int i, float v) { data_[check(i)] = v; }
    float *Data() { return data_.get(); }
    const float *Data() const { return data_.get(); }

    void Zero() { std::fill(data_.get(), data_.get() + padded_, 0.0f); }
    // this += other; this *= other (element-wise).
    void Add(const FloatVector &o)
    {
        same(o);
        float *__restrict y = Data();
        const float *__restrict x = o.Data();
        for (std::size_t i = 0; i < padded_; ++i)
            y[i] += x[i];
    }
    void Multiply(const FloatVector &o)
    {
        same(o);
        float *__restrict y = Data();
        const float *__restrict x = o.Data();
        for (std::size_t i = 0; i < padded_; ++i)
            y[i] *= x[i];
    }
    // this := this + a * x
    void AddScaled(float a, const FloatVector &o)
    {
        same(o);
        float *__restrict y = Data();
        const float *__restrict x = o.Data();
        for (std::size_t i = 0; i < padded_; ++i)
            y[i] += a * x[i];
    }
    // this := a * this
    void Scale(float a)
    {
        float *__restrict y = Data();
        for (std::size_t i = 0; i < padded_; ++i)
            y[i] *= a;
    }
    // Sum of products in eight single-precision lanes.
    float Dot(const FloatVector &o) const
    {
        same(o);
        // The lanes as two named quads, which stay in registers (an array of eight would live
        // in memory at -O2); lane k is element k % 4 of quad k / 4.
        using Quad = float __attribute__((vector_size(16)));
        const float *__restrict a = Data();
        const float *__restrict b = o.Data();
        Quad l0 = {}, l1 = {};
        for (std::size_t i = 0; i < padded_; i += Block) {
            Quad a0, a1, b0, b1;
            __builtin_memcpy(&a0, a + i, sizeof a0);
            __builtin_memcpy(&a1, a + i + 4, sizeof a1);
            __builtin_memcpy(&b0, b + i, sizeof b0);
            __builtin_memcpy(&b1, b + i + 4, sizeof b1);
            l0 += a0 * b0;
            l1 += a1 * b1;
        }
        float s = 0.0f;
        for (int k = 0; k < 4; ++k)
            s += l0[k];
        for (int k = 0; k < 4; ++k)
            s += l1[k];
        return s;
    }

  private:
    struct Free {
        void operator()(float *p) const { ::operator delete[](p, std::align_val_t(Alignment)); }
    };
    int check(int i) const
    {
        if (i < 0 || i >= size_)
            throw RangeError("float vector: index out of range");
        return i;
    }
    void same(const FloatVector &o) const
    {
        if (o.size_ != size_)
            throw RangeError("float vector: lengths differ");
    }
    std::unique_ptr<float[], Free> data_;
    std::size_t padded_ = 0;
    int size_ = 0;
};

} // namespace born
