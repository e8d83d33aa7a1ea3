// Minimal counted reference for COM-style interfaces: the one place where
// AddRef and Release are paired.
#pragma once

#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace OrvaMediaAPI::Impl {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference to `p`.
    ComPtr(T* p) : m_p(p) { AddRefIfSet(); }
    ComPtr(const ComPtr& other) : m_p(other.m_p) { AddRefIfSet(); }
    ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class U>
    ComPtr(const ComPtr<U>& other) : m_p(other.Get()) { AddRefIfSet(); }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Gives up the reference without releasing it.
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Reset() {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Releases what is held and gives the address for an out-parameter.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &m_p;
    }
    T** GetAddressOf() { return &m_p; }
    // For APIs that take an array of pointers without changing them.
    T* const* GetAddressOfConst() const { return &m_p; }

    // Stores a new reference in `out` (which must not hold one).
    void CopyTo(T** out) const {
        *out = m_p;
        if (m_p) m_p->AddRef();
    }

    template <class U>
    HRESULT As(ComPtr<U>* other) const {
        return m_p ? m_p->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other->ReleaseAndGetAddressOf()))
                   : E_POINTER;
    }
    HRESULT As(REFIID iid, void** out) const { return m_p ? m_p->QueryInterface(iid, out) : E_POINTER; }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator!=(const ComPtr& a, const ComPtr& b) { return a.m_p != b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }
    friend bool operator!=(const ComPtr& a, std::nullptr_t) { return a.m_p != nullptr; }

private:
    void AddRefIfSet() {
        if (m_p) m_p->AddRef();
    }

    T* m_p = nullptr;
};

}  // namespace OrvaMediaAPI::Impl
