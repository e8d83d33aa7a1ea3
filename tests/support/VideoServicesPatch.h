// Puts the video doubles in place for one test: every Direct3D device of the
// process answers ID3D11VideoDevice with a VideoDeviceDouble and every
// immediate context answers ID3D11VideoContext with its VideoContext(), and
// NV12/P010 textures (which Wine cannot make) become PlanarSurfaceDoubles:
// CreateTexture2D makes them, CreateShaderResourceView gives plane views,
// Map/Unmap, CopySubresourceRegion and CopyResource work on their memory.
// Real resources pass through untouched. One at a time per process; make it
// before the objects under test and drop it after them.
//
//   VideoDeviceDouble video;
//   video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
//   VideoServicesPatch patch(&video);
//   ... build the converter, convert, look at video.VideoContext().blts ...
#pragma once

#include <d3d11.h>

#include <deque>
#include <memory>
#include <vector>

#include "frame/ComPtr.h"
#include "tests/support/PlanarSurfaceDouble.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

struct SurfaceCopy {
    PlanarSurfaceDouble* source;  // identity only
    UINT sourceSubresource;
    PlanarSurfaceDouble* destination;
    UINT destinationSubresource;
    bool hasBox;
    D3D11_BOX box;
    UINT x, y;
};

class VideoServicesPatch {
public:
    // `video` null: devices and contexts refuse the video interfaces
    // (E_NOINTERFACE), whatever the platform has.
    explicit VideoServicesPatch(VideoDeviceDouble* video);
    VideoServicesPatch(const VideoServicesPatch&) = delete;
    VideoServicesPatch& operator=(const VideoServicesPatch&) = delete;
    ~VideoServicesPatch();

    bool Ready() const { return m_device && m_context; }

    // false: refuse that interface (E_NOINTERFACE) whatever the platform has.
    void AnswerVideoDevice(bool answer) { m_answerDevice = answer; }
    void AnswerVideoContext(bool answer) { m_answerContext = answer; }

    // Results of the coming planar texture creations, plane views and maps,
    // in order (S_OK once empty).
    std::deque<HRESULT> surfaceResults;
    std::deque<HRESULT> planeViewResults;
    std::deque<HRESULT> mapResults;

    // Copies between surfaces, as asked for. A copy whose region lies outside
    // either surface, or between a surface and a real texture, is dropped (as
    // a driver drops it) and counted in rejectedCopies; an empty region
    // copies nothing.
    std::vector<SurfaceCopy> copies;
    int rejectedCopies = 0;
    int surfacesCreated = 0;
    int planeViewsCreated = 0;

private:
    friend struct VideoServicesHooks;

    VideoDeviceDouble* m_video;
    bool m_answerDevice = true;
    bool m_answerContext = true;
    OrvaMediaAPI::Impl::ComPtr<ID3D11Device> m_device;
    OrvaMediaAPI::Impl::ComPtr<ID3D11DeviceContext> m_context;
    std::unique_ptr<VtablePatch> m_deviceQuery, m_createTexture, m_createView;
    std::unique_ptr<VtablePatch> m_contextQuery, m_map, m_unmap, m_copyRegion, m_copyResource;
};

}  // namespace OrvaTest
