// Small COM helpers for the WebView2 declarations: an owning interface pointer and the handler
// objects we hand to WebView2.
#pragma once

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "webhost/webview2/webview2_abi.h"

namespace kelm::webhost::wv2 {

// Owns one reference of a COM interface; releases it when it goes.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }

  // Takes a new reference to a borrowed pointer.
  static Ref share(T* borrowed) {
    if (borrowed) {
      borrowed->lpVtbl->AddRef(borrowed);
    }
    return Ref(borrowed);
  }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      p->lpVtbl->Release(p);
    }
  }
  T* get() const { return p_; }
  // For out-parameters that hand over a reference.
  T** put() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A handler object for one of the handler interfaces: reference counted as COM wants (WebView2 keeps
// handlers until they complete, are removed or the controller closes), answering QueryInterface for
// IUnknown and its own interface, and calling a function on Invoke.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // A new handler holding one reference, the caller's.
  static Ref<Interface> make(Function function) { return Ref<Interface>(new Handler(std::move(function))); }

 private:
  explicit Handler(Function function) : function_(std::move(function)) { this->lpVtbl = &kVtbl; }

  static Handler* self(Interface* object) { return static_cast<Handler*>(object); }

  static HRESULT STDMETHODCALLTYPE queryInterface(Interface* object, REFIID iid, void** out) {
    if (!out) {
      return E_POINTER;
    }
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, Interface::kIid)) {
      addRef(object);
      *out = object;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE addRef(Interface* object) { return ++self(object)->refs_; }
  static ULONG STDMETHODCALLTYPE release(Interface* object) {
    const ULONG left = --self(object)->refs_;
    if (left == 0) {
      delete self(object);
    }
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Interface* object, Args... args) { return self(object)->function_(args...); }

  static constexpr typename Interface::Vtbl kVtbl = {&queryInterface, &addRef, &release, &invoke};

  std::atomic<ULONG> refs_{1};
  Function function_;
};

}  // namespace kelm::webhost::wv2
