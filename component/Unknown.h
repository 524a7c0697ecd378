// Reference-counted interfaces: IUnknown, the ComPtr smart pointer and Object<>, the base
// for implementing objects.
//
// Every interface is a struct of pure virtual functions deriving from its base interface, with
//   static constexpr IID kIid = ...;   and   using Base = <base interface>;
// Objects are created and deleted inside the module that implements them; callers only
// AddRef and Release. Reference counts are thread-safe; everything else follows the object's
// own threading rules.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "component/Guid.h"
#include "component/HResult.h"

namespace com {

struct IUnknown {
    static constexpr IID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

    // On success stores an AddRef'd pointer to the interface `iid` in *object; on failure
    // stores nullptr and returns E_NOINTERFACE (E_POINTER for a null `object`).
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~IUnknown() = default;
};

// Owns one reference to a T.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference (AddRef); use Attach to adopt an existing one.
    explicit ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases the current pointer and gives the slot for an out-parameter.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // QueryInterface into another smart pointer.
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!out)
            return E_POINTER;
        if (!p_) {
            out->Reset();
            return E_POINTER;
        }
        return p_->QueryInterface(U::kIid, out->PutVoid());
    }

    // Hands out a new reference through a raw out-parameter.
    HRESULT CopyTo(T** out) const {
        if (!out)
            return E_POINTER;
        *out = p_;
        if (p_)
            p_->AddRef();
        return S_OK;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

  private:
    T* p_ = nullptr;
};

// Counts the live objects and server locks of one module, for DllCanUnloadNow.
// Each module keeps its own instance (a counter in libq5com would count every module).
class ModuleCounter {
  public:
    void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    bool CanUnload() const { return count_.load(std::memory_order_acquire) == 0; }
    long Count() const { return count_.load(std::memory_order_acquire); }

  private:
    std::atomic<long> count_{0};
};

namespace detail {
// Walks an interface and its bases (I, I::Base, ...) looking for `iid`.
template <class Self, class I>
bool FindInterface(Self* self, const IID& iid, void** object) {
    if constexpr (std::is_same_v<I, IUnknown>) {
        (void)self;
        (void)iid;
        (void)object;
        return false;
    } else {
        if (iid == I::kIid) {
            *object = static_cast<I*>(self);
            return true;
        }
        return FindInterface<I, typename I::Base>(static_cast<I*>(self), iid, object);
    }
}
}  // namespace detail

// Implements IUnknown for a class that implements the listed interfaces:
//   class Foo final : public com::Object<IDispatch, IConnectionPointContainer> { ... };
// A new object starts with one reference, owned by whoever created it (see MakeObject).
// Override QueryInterfaceExtra to answer further interfaces (tear-offs, members).
template <class... Interfaces>
class Object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0);
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  public:
    explicit Object(ModuleCounter* module = nullptr) : module_(module) {
        if (module_)
            module_->Lock();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::kIid) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!(detail::FindInterface<Object, Interfaces>(this, iid, object) || ...)) {
            return QueryInterfaceExtra(iid, object);
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    virtual ~Object() {
        if (module_)
            module_->Unlock();
    }
    // Must AddRef what it hands out.
    virtual HRESULT QueryInterfaceExtra(const IID& /*iid*/, void** /*object*/) { return E_NOINTERFACE; }

  private:
    std::atomic<uint32_t> refs_{1};
    ModuleCounter* module_;
};

// Creates an object and adopts its first reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>::Attach(new (std::nothrow) T(std::forward<Args>(args)...));
}

// QueryInterface with a typed result; a null source gives E_POINTER.
template <class T>
HRESULT QueryInterface(IUnknown* source, ComPtr<T>* out) {
    if (!out)
        return E_POINTER;
    out->Reset();
    if (!source)
        return E_POINTER;
    return source->QueryInterface(T::kIid, out->PutVoid());
}

}  // namespace com
