#include "tests/support/VideoDeviceDouble.h"

#include "frame/ComPtr.h"
#include "tests/support/PlanarSurfaceDouble.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

// A common base with a virtual destructor, so that one list can own objects of unrelated interface
// types; the COM interfaces themselves have no virtual destructor to delete through.
class VideoDeviceDouble::Child {
public:
    virtual ~Child() = default;
};

namespace {

// One object handed out by the double: its own count, mirrored in the
// owner's; what it holds is dropped with its last reference.
template <class Interface>
class CountedChild : public VideoDeviceDouble::Child, public Interface {
public:
    // The object starts without a reference; HandOut adds the caller's. The owner must outlive it,
    // which holds because the owner stores it.
    explicit CountedChild(VideoDeviceDouble& owner) : m_owner(owner) {}

    // Answers exactly one specific interface besides the two general ones. A class whose interface
    // has a versioned base must override this, as EnumeratorDouble does.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ID3D11DeviceChild)) ||
            IsEqualIID(iid, __uuidof(Interface))) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Both counts move together: the owner's total is what a test checks for leaks, the own count
    // decides when Drop runs.
    ULONG STDMETHODCALLTYPE AddRef() override {
        ++m_owner.references;
        return ++m_count;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        --m_owner.references;
        const ULONG count = --m_count;
        // The object is not deleted at zero, since the owner's list still holds it. It only lets
        // go of its resources.
        if (count == 0) Drop();
        return count;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = nullptr; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

protected:
    // Nothing to let go by default; the views override this to release their texture.
    virtual void Drop() {}
    VideoDeviceDouble& m_owner;

private:
    ULONG m_count = 0;
};

// Answers capability questions from the owner's fields, so a test can change them even after the
// enumerator was created.
class EnumeratorDouble final : public CountedChild<ID3D11VideoProcessorEnumerator1> {
public:
    EnumeratorDouble(VideoDeviceDouble& owner, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content)
        : CountedChild(owner), m_content(content) {}

    // Replaces the inherited version, which would answer the newer interface unconditionally and
    // would not know the older ID3D11VideoProcessorEnumerator.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        const bool first = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ID3D11DeviceChild)) ||
                           IsEqualIID(iid, __uuidof(ID3D11VideoProcessorEnumerator));
        // With the flag off the object passes for an older runtime: the query for the newer
        // interface fails although the class implements it.
        if (first || (m_owner.offersColorSpace1 && IsEqualIID(iid, __uuidof(ID3D11VideoProcessorEnumerator1)))) {
            AddRef();
            *object = static_cast<ID3D11VideoProcessorEnumerator1*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE CheckVideoProcessorFormatConversion(DXGI_FORMAT inputFormat, DXGI_COLOR_SPACE_TYPE input,
                                                                  DXGI_FORMAT outputFormat, DXGI_COLOR_SPACE_TYPE output,
                                                                  WINBOOL* supported) override {
        // The question is recorded whatever the answer. The call itself succeeds, so a lack of
        // support is reported through the flag and not through the result.
        m_owner.conversionChecks.push_back({inputFormat, input, outputFormat, output});
        *supported = m_owner.conversionSupported;
        return S_OK;
    }

    // CreateVideoProcessor reads the description back through this method to pass it on to the
    // processor.
    HRESULT STDMETHODCALLTYPE GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc) override {
        *desc = m_content;
        return S_OK;
    }
    // Writes no flags, so the caller must check the result first.
    HRESULT STDMETHODCALLTYPE CheckVideoProcessorFormat(DXGI_FORMAT, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS* caps) override {
        *caps = {};
        caps->FeatureCaps = m_owner.featureCaps;
        // One group of rate conversion capabilities, which is why
        // GetVideoProcessorRateConversionCaps below accepts index 0 only; the two have to change
        // together.
        caps->RateConversionCapsCount = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVideoProcessorRateConversionCaps(UINT index,
                                                                  D3D11_VIDEO_PROCESSOR_RATE_CONVERSION_CAPS* caps) override {
        if (index != 0) return E_INVALIDARG;
        *caps = {};
        // Only the processor capabilities are filled in; frame counts and the other fields stay 0.
        // ProcessorDouble reports the same field, so both agree.
        caps->ProcessorCaps = m_owner.processorCaps;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVideoProcessorCustomRate(UINT, UINT, D3D11_VIDEO_PROCESSOR_CUSTOM_RATE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetVideoProcessorFilterRange(D3D11_VIDEO_PROCESSOR_FILTER,
                                                           D3D11_VIDEO_PROCESSOR_FILTER_RANGE*) override {
        return E_NOTIMPL;
    }

    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& Content() const { return m_content; }

private:
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC m_content;
};

// Keeps a copy of the content description and no reference to its enumerator, so the enumerator
// can be released first. Its address is also the key of the context's stream state.
class ProcessorDouble final : public CountedChild<ID3D11VideoProcessor> {
public:
    ProcessorDouble(VideoDeviceDouble& owner, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content)
        : CountedChild(owner), m_content(content) {}

    void STDMETHODCALLTYPE GetContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc) override { *desc = m_content; }
    void STDMETHODCALLTYPE GetRateConversionCaps(D3D11_VIDEO_PROCESSOR_RATE_CONVERSION_CAPS* caps) override {
        *caps = {};
        caps->ProcessorCaps = m_owner.processorCaps;
    }

private:
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC m_content;
};

// One template for input and output views, which differ only in interface and description. It
// keeps its resource referenced until the last reference to the view goes.
template <class Interface, class Desc>
class ViewDouble final : public CountedChild<Interface> {
public:
    ViewDouble(VideoDeviceDouble& owner, ID3D11Resource* resource, const Desc& desc)
        : CountedChild<Interface>(owner), m_resource(resource), m_desc(desc) {}

    // VideoProcessorBlt finds its input and output through this, so a view has to be alive during
    // the blit.
    void STDMETHODCALLTYPE GetResource(ID3D11Resource** resource) override { m_resource.CopyTo(resource); }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override { *desc = m_desc; }

private:
    // The view object stays in the owner's list, so waiting for its destructor would keep the
    // texture alive until the device goes.
    void Drop() override { m_resource = nullptr; }

    ComPtr<ID3D11Resource> m_resource;
    Desc m_desc;
};

using InputViewDouble = ViewDouble<ID3D11VideoProcessorInputView, D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC>;
using OutputViewDouble = ViewDouble<ID3D11VideoProcessorOutputView, D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC>;

// Takes the next prepared result. With E_FAIL and S_OK queued the first call fails, the second
// succeeds, and so do all later ones because the queue is empty.
HRESULT NextResult(std::deque<HRESULT>& results) {
    if (results.empty()) return S_OK;
    const HRESULT hr = results.front();
    results.pop_front();
    return hr;
}

}  // namespace

// The context only stores the reference here, so it does not matter that the device is still being
// built.
VideoDeviceDouble::VideoDeviceDouble() : m_context(*this) {}

// The last step of each Create method: the caller receives one reference, and the device keeps
// ownership of the memory.
template <class Made, class Interface>
HRESULT VideoDeviceDouble::HandOut(std::unique_ptr<Made> made, Interface** out) {
    made->AddRef();
    *out = made.get();
    // The raw pointer has to be taken before this line, as the move leaves made empty. The object
    // itself does not move, so the caller's pointer stays valid.
    m_children.push_back(std::move(made));
    return S_OK;
}
// Defined here and not in the header because destroying the stored objects needs the full
// definition of Child.
VideoDeviceDouble::~VideoDeviceDouble() = default;

// Only the device interface is answered; a query for the video context fails here, as the context
// is an object of its own.
HRESULT VideoDeviceDouble::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ID3D11VideoDevice))) {
        AddRef();
        *object = static_cast<ID3D11VideoDevice*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT VideoDeviceDouble::CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc,
                                                          ID3D11VideoProcessorEnumerator** enumerator) {
    // Counted before the arguments are checked, so invalid calls are included.
    ++enumeratorCalls;
    if (!desc || !enumerator) return E_INVALIDARG;
    lastContent = *desc;
    *enumerator = nullptr;
    // The description has been kept in lastContent by now, so a test can inspect it even when it
    // makes the creation fail.
    if (FAILED(enumeratorResult)) return enumeratorResult;
    return HandOut(std::make_unique<EnumeratorDouble>(*this, *desc), enumerator);
}

HRESULT VideoDeviceDouble::CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT index,
                                                ID3D11VideoProcessor** processor) {
    // Recorded first, so the index is known even if the call faults or fails below.
    processorIndexes.push_back(index);
    if (processorFaults) {
        // Writes through a null pointer to raise an access violation inside the call. The volatile
        // qualifiers keep the compiler from reasoning the write away.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (!enumerator || !processor) return E_INVALIDARG;
    *processor = nullptr;
    if (FAILED(processorResult)) return processorResult;
    // The processor inherits the description of its enumerator, asked through the interface; it
    // stays all zeros if the enumerator does not fill it in.
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    enumerator->GetVideoProcessorContentDesc(&content);
    return HandOut(std::make_unique<ProcessorDouble>(*this, content), processor);
}

HRESULT VideoDeviceDouble::CreateVideoProcessorInputView(ID3D11Resource* resource,
                                                         ID3D11VideoProcessorEnumerator* enumerator,
                                                         const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc,
                                                         ID3D11VideoProcessorInputView** view) {
    if (!view) return E_POINTER;
    *view = nullptr;
    if (!desc || !enumerator) return E_INVALIDARG;
    // Recorded once the pointers are present, whether or not the view is then created, so a test
    // sees each description that was tried.
    inputViews.push_back(*desc);
    // The prepared result is used up before the resource is examined, so a prepared S_OK can still
    // end in E_INVALIDARG.
    const HRESULT hr = NextResult(inputViewResults);
    if (FAILED(hr)) return hr;
    // The processor reads planar surfaces (the stand-ins for NV12 and P010).
    PlanarSurfaceDouble* surface = PlanarSurfaceDouble::From(resource);
    // The mip level and slice must exist in the surface: with ArraySize 4, slices 0 to 3 pass and
    // 4 is refused.
    if (!surface || desc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D ||
        desc->Texture2D.MipSlice >= surface->Desc().MipLevels || desc->Texture2D.ArraySlice >= surface->Desc().ArraySize)
        return E_INVALIDARG;
    return HandOut(std::make_unique<InputViewDouble>(*this, resource, *desc), view);
}

HRESULT VideoDeviceDouble::CreateVideoProcessorOutputView(ID3D11Resource* resource,
                                                          ID3D11VideoProcessorEnumerator* enumerator,
                                                          const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc,
                                                          ID3D11VideoProcessorOutputView** view) {
    if (!view) return E_POINTER;
    *view = nullptr;
    if (!desc || !enumerator || !resource) return E_INVALIDARG;
    // Missing pointers return above this line and so are neither recorded nor charged against
    // outputViewResults.
    outputViews.push_back(*desc);
    const HRESULT hr = NextResult(outputViewResults);
    if (FAILED(hr)) return hr;
    // The output is a real render target.
    ComPtr<ID3D11Texture2D> texture;
    // Planar doubles are turned away before the query for a texture interface, so an input surface
    // cannot be used as a target by mistake.
    if (PlanarSurfaceDouble::From(resource) || FAILED(ComPtr<ID3D11Resource>(resource).As(&texture)))
        return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC textureDesc = {};
    texture->GetDesc(&textureDesc);
    // A texture created without the render target flag is refused, as is a mip level it does not
    // have.
    if (!(textureDesc.BindFlags & D3D11_BIND_RENDER_TARGET) || desc->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D ||
        desc->Texture2D.MipSlice >= textureDesc.MipLevels)
        return E_INVALIDARG;
    return HandOut(std::make_unique<OutputViewDouble>(*this, resource, *desc), view);
}

HRESULT VideoDeviceDouble::GetVideoDecoderProfile(UINT index, GUID* profile) {
    // Counts each query, failed ones included, so a test can see how far an enumeration went.
    ++profileCalls;
    // A negative failProfileAt disables this. With 2, indexes 0 and 1 are answered and 2 and above
    // return E_FAIL, even past the end of the list.
    if (failProfileAt >= 0 && static_cast<int>(index) >= failProfileAt) return E_FAIL;
    // Past the last profile the answer is E_INVALIDARG and the GUID is left unwritten; with an
    // empty list this already happens at index 0.
    if (index >= profiles.size()) return E_INVALIDARG;
    *profile = profiles[index];
    return S_OK;
}

}  // namespace OrvaTest
