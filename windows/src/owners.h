#pragma once
// Owners of the platform's resources: an interface pointer, a BSTR and a
// VARIANT, each released when its owner goes. They need nothing beyond the
// platform's own headers, so that the build's tools use them too.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <utility>

namespace tqmapper::server {

// A COM reference that releases itself.
template <class I>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(I* owned) noexcept : p_(owned) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(other.detach()) {}
  ComRef& operator=(ComRef&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() {
    if (p_) p_->Release();
  }
  I* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  I* operator->() const noexcept { return p_; }
  I** put() noexcept { return &p_; }
  I* detach() noexcept { return std::exchange(p_, nullptr); }

 private:
  I* p_ = nullptr;
};

// A BSTR that frees itself.
class BstrValue {
 public:
  BstrValue() = default;
  BstrValue(const BstrValue&) = delete;
  BstrValue& operator=(const BstrValue&) = delete;
  ~BstrValue() { SysFreeString(p_); }
  BSTR get() const noexcept { return p_; }
  // For an out-parameter: whatever was held goes first.
  BSTR* put() noexcept {
    SysFreeString(std::exchange(p_, nullptr));
    return &p_;
  }

 private:
  BSTR p_ = nullptr;
};

// A VARIANT that clears itself.
struct VariantValue : VARIANT {
  VariantValue() noexcept { VariantInit(this); }
  VariantValue(const VariantValue&) = delete;
  VariantValue& operator=(const VariantValue&) = delete;
  ~VariantValue() { VariantClear(this); }
};

}  // namespace tqmapper::server
