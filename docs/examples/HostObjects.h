// The few objects a host hands to the module, in their smallest form.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "OrvaMediaAPI.h"

namespace Host {

using OrvaPlayer::Common::IAttributes;

// IUnknown over one interface: a count, and QueryInterface answering IUnknown
// and `*Iid` (none for interfaces the module never queries for).
template <class Interface, const GUID* Iid = nullptr>
class Object : public Interface {
public:
    // The pointer handed out is always the Interface view of the object, also for IUnknown, so
    // repeated queries give the same identity.
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The test of Iid comes first because it may be null: then nothing is dereferenced and
        // only IUnknown is answered. The out-pointer was cleared above, so a refused query leaves
        // null.
        if (!IsEqualGUID(iid, __uuidof(IUnknown)) && !(Iid && IsEqualGUID(iid, *Iid))) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        // This reference belongs to the caller, who has to Release it.
        AddRef();
        return S_OK;
    }
    ULONG ORVA_CALL AddRef() override { return ++m_count; }
    ULONG ORVA_CALL Release() override {
        // The new count is kept in a local: once the decrement is done another thread may drop its
        // reference, and after the delete the member no longer exists.
        const ULONG count = --m_count;
        // Objects must come from plain new, since the last Release deletes them; one on the stack
        // would be deleted wrongly.
        if (count == 0) delete this;
        return count;
    }

protected:
    // Virtual so that the delete in Release runs the subclass destructor, and protected so that
    // outside code ends an object through Release.
    virtual ~Object() = default;

private:
    // Starts at 1: whoever calls new already owns a reference and must not add one for itself.
    std::atomic<ULONG> m_count{1};
};

// An attribute store with no items; subclasses answer the keys they have.
template <class Interface>
class EmptyAttributes : public Object<Interface> {
public:
    // The setters store nothing and say so with E_NOTIMPL, while the getters below report a
    // missing item with E_FAIL. Apart from GetUnknown, the getters leave the caller's variable as
    // it was.
    int32_t ORVA_CALL SetBool(REFGUID, bool) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetUINT32(REFGUID, uint32_t) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetUINT64(REFGUID, uint64_t) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetDouble(REFGUID, double) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetGUID(REFGUID, REFGUID) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetString(REFGUID, const wchar_t*) override { return E_NOTIMPL; }
    int32_t ORVA_CALL SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }
    int32_t ORVA_CALL GetBool(REFGUID, bool*) override { return E_FAIL; }
    int32_t ORVA_CALL GetUINT32(REFGUID, uint32_t*) override { return E_FAIL; }
    int32_t ORVA_CALL GetUINT64(REFGUID, uint64_t*) override { return E_FAIL; }
    int32_t ORVA_CALL GetDouble(REFGUID, double*) override { return E_FAIL; }
    int32_t ORVA_CALL GetUnknown(REFGUID, REFIID, void** value) override {
        // Cleared even on failure, so a caller that looks only at the pointer sees null.
        if (value) *value = nullptr;
        return E_FAIL;
    }
    int32_t ORVA_CALL GetGUID(REFGUID, GUID*) override { return E_FAIL; }
    int32_t ORVA_CALL GetString(REFGUID, wchar_t*, uint32_t, uint32_t*) override { return E_FAIL; }
    bool ORVA_CALL HasKey(REFGUID) override { return false; }
    int32_t ORVA_CALL DeleteItem(REFGUID) override { return E_FAIL; }
    // With no items there is nothing to remove, so this succeeds; CopyTo succeeds for the same
    // reason without touching its target.
    int32_t ORVA_CALL Clear() override { return S_OK; }
    uint32_t ORVA_CALL GetCount() override { return 0; }
    int32_t ORVA_CALL CopyTo(IAttributes*) override { return S_OK; }
};

// The stream: planar YUV 4:2:0 in system memory (FORMAT_VideoInfo, YV12).
class Yuv420MediaType final : public EmptyAttributes<OrvaMediaAPI::IMediaType> {
public:
    Yuv420MediaType(int32_t width, int32_t height) {
        m_format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        m_format.bmiHeader.biWidth = width;
        m_format.bmiHeader.biHeight = height;
        m_format.bmiHeader.biPlanes = 1;
        // Average bits per pixel: 8 for luma plus 4 for two quarter-size chroma planes. 320x180
        // gives 57600 + 2 * 14400 = 86400 bytes, which is 57600 * 12 / 8.
        m_format.bmiHeader.biBitCount = 12;
        m_type.subtype = OrvaMediaAPI::MEDIASUBTYPE_YV12;
        m_type.formattype = OrvaMediaAPI::FORMAT_VideoInfo;
        m_type.cbFormat = sizeof m_format;
        // Points into this same object, so the type record is good only while a reference to the
        // media type is held.
        m_type.pbFormat = reinterpret_cast<uint8_t*>(&m_format);
    }
    const OrvaMediaAPI::AM_MEDIA_TYPE* ORVA_CALL GetAMMediaType() override { return &m_type; }

private:
    OrvaMediaAPI::AM_MEDIA_TYPE m_type = {};
    OrvaMediaAPI::VIDEOINFOHEADER m_format = {};
};

// One decoded YUV 4:2:0 frame: IVideoFrame for the stamp and HDR10 record,
// IDecodedFrame (found by QueryInterface) for the decoder's record.
class Yuv420Frame final : public Object<OrvaMediaAPI::IDecodedFrame, &OrvaMediaAPI::IID_IDecodedFrame>,
                          public OrvaMediaAPI::IVideoFrame {
public:
    Yuv420Frame(int32_t width, int32_t height, uint64_t stamp) : m_stamp(stamp) {
        // Chroma sizes round up so that an odd last column or row keeps its sample: width 321
        // gives 161, width 320 gives 160.
        const int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const int32_t pitches[3] = {width, chromaWidth, chromaWidth};
        const int32_t rows[3] = {height, chromaHeight, chromaHeight};
        for (int i = 0; i < 3; ++i) {
            // Planes are packed, with pitch equal to row width. 16 for luma and 128 for chroma is
            // black in limited range, so an untouched frame is black.
            m_planes[i].assign(static_cast<size_t>(pitches[i]) * rows[i], i == 0 ? 16 : 128);
            // The record borrows the vector's storage; resizing a plane after this would leave the
            // pointer dangling.
            m_record.data[i] = m_planes[i].data();
            m_record.linesize[i] = pitches[i];
        }
        m_record.width = width;
        m_record.height = height;
        m_record.format = OrvaMediaAPI::AV_FRAME_FORMAT_YUV420P;
    }
    // Writable first luma byte; row y starts at y * width because rows have no padding.
    uint8_t* Luma() { return m_planes[0].data(); }

    // IUnknown, for both bases.
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        // Named explicitly because one override has to serve both bases. Only IUnknown and
        // IDecodedFrame are answered here, not IVideoFrame.
        return Object::QueryInterface(iid, object);
    }
    ULONG ORVA_CALL AddRef() override { return Object::AddRef(); }
    ULONG ORVA_CALL Release() override { return Object::Release(); }

    // Hands out the frame's own record, not a copy: it and its planes last only as long as the
    // frame does.
    int32_t ORVA_CALL GetAVFrame(OrvaMediaAPI::AVFrame** record) override {
        *record = &m_record;
        return 0;
    }
    uint64_t ORVA_CALL GetFrameStamp() override { return m_stamp; }
    // A slot returning a structure: MSVC's form, or the hidden pointer spelt out.
#if defined(_MSC_VER)
    OrvaMediaAPI::Hdr10MetaData ORVA_CALL GetHDR10MetaData() override { return OrvaMediaAPI::Hdr10MetaData{}; }
#else
    OrvaMediaAPI::Hdr10MetaData* ORVA_CALL GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) override {
        *result = OrvaMediaAPI::Hdr10MetaData{};  // valid = 0: an SDR frame
        return result;
    }
#endif

private:
    OrvaMediaAPI::AVFrame m_record = {};
    std::vector<uint8_t> m_planes[3];
    uint64_t m_stamp;
};

// What SetInputFrame takes: the presenter activates only the newest source,
// at paint time.
class FrameSource final : public Object<OrvaMediaAPI::IImageFrameSource> {
public:
    // Takes its own reference, so the caller may release the image right after creating the
    // source.
    explicit FrameSource(OrvaMediaAPI::IImageFrame* frame) : m_frame(frame) { m_frame->AddRef(); }
    int32_t ORVA_CALL Activate(OrvaMediaAPI::IImageFrame** frame) override {
        // One reference per activation goes to the caller; the source keeps its own until it is
        // destroyed, so it can be activated again.
        m_frame->AddRef();
        *frame = m_frame;
        return 0;
    }

private:
    ~FrameSource() override { m_frame->Release(); }
    OrvaMediaAPI::IImageFrame* m_frame;
};

// Repaint requests. The presenter calls it after releasing its lock, from
// whichever thread changed a setting; this host just notes it.
class InvalidateSink final : public Object<OrvaMediaAPI::IInvalidateSink, &OrvaMediaAPI::IID_IInvalidateSink> {
public:
    int32_t ORVA_CALL Invalidate(uint32_t) override {
        // Several requests before the next TakePending merge into one, and the argument is
        // ignored. The flag is atomic because calls may come from different threads.
        m_pending = true;
        return 0;
    }
    // Reads and clears in one step, so a request arriving at the same moment is either returned
    // now or kept for the next call.
    bool TakePending() { return m_pending.exchange(false); }

private:
    std::atomic<bool> m_pending{false};
};

// Refuses every service, yet lets the context answer a query for IHostServices with a real object.
class NoHostServices final : public Object<OrvaMediaAPI::IHostServices, &OrvaMediaAPI::IID_IHostServices> {
public:
    int32_t ORVA_CALL GetService(REFGUID, REFIID, void** object) override {
        *object = nullptr;
        return OrvaMediaAPI::ERR_NO_DEVICE;
    }
};

// The presenter's context: under VIDEO_DEVICE_SERVICE it finds the repaint
// sink, the host services and the video device.
class PresentationContext final : public Object<OrvaMediaAPI::IPresentationContext> {
public:
    // Both references are held until the destructor, so the caller can release the device and sink
    // independently of the context.
    PresentationContext(OrvaMediaAPI::IVideoDevice* device, InvalidateSink* sink) : m_device(device), m_sink(sink) {
        m_device->AddRef();
        m_sink->AddRef();
    }
    int32_t ORVA_CALL Reserved3() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved4() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved5() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved6() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved7() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved8() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved9() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL GetService(REFGUID service, REFIID iid, void** object) override {
        *object = nullptr;
        IUnknown* found = nullptr;
        if (IsEqualGUID(service, OrvaMediaAPI::VIDEO_DEVICE_SERVICE)) {
            // Each match is stored as IUnknown and handed out at that address, which relies on
            // IUnknown being at the start of the requested interface.
            if (IsEqualGUID(iid, OrvaMediaAPI::IID_IVideoDevice)) found = m_device;
            if (IsEqualGUID(iid, OrvaMediaAPI::IID_IInvalidateSink)) found = m_sink;
            if (IsEqualGUID(iid, OrvaMediaAPI::IID_IHostServices)) found = m_services;
        }
        // An unknown service and an unknown interface end alike: null in the out-pointer and
        // ERR_NO_DEVICE.
        if (!found) return OrvaMediaAPI::ERR_NO_DEVICE;
        found->AddRef();
        *object = found;
        return 0;
    }

private:
    ~PresentationContext() override {
        m_device->Release();
        m_sink->Release();
        m_services->Release();
    }
    OrvaMediaAPI::IVideoDevice* m_device;
    InvalidateSink* m_sink;
    // Created with the count of 1 that the destructor releases, hence no AddRef in the
    // constructor.
    NoHostServices* m_services = new NoHostServices();
};

// The player's video window; the swap chain follows its client area.
inline HWND CreateVideoWindow(const wchar_t* title, int width, int height) {
    WNDCLASSW windowClass = {};
    // The default procedure destroys the window on WM_CLOSE but posts no quit message, so a
    // message loop is not told that the window has gone.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"VideoWindow";
    RegisterClassW(&windowClass);  // fails harmlessly the second time
    // Width and height are the outer size: borders and title bar are taken from it, so the client
    // area is smaller than the numbers passed. The result is null when creation fails.
    return CreateWindowExW(0, L"VideoWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

}  // namespace Host
