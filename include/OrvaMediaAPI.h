// Everything a host needs to drive the renderer module.
//
// Slots that return structures (GetSize, GetHDR10MetaData) are declared with
// ORVA_STRUCT_GETTER so that MSVC and GCC builds agree on their layout.
#pragma once

#include "OrvaBase.h"
#include "OrvaResultCodes.h"

#include "IAttributes.h"
#include "ILogger.h"
#include "ILoggerProvider.h"
#include "IMemoryBuffer.h"
#include "OrvaCommon.h"

#include "DecoderFrameRecord.h"
#include "Hdr10MetaData.h"
#include "ExtendedColorInfo.h"
#include "MediaTypeRecords.h"
#include "OrvaAttributeKeys.h"
#include "OrvaServiceIds.h"

#include "IVideoDeviceEventCallback.h"
#include "ICardType.h"
#include "IVideoDevice.h"
#include "IImageFrame.h"
#include "IImageFactory.h"
#include "ICanvas.h"
#include "ICanvasChain.h"
#include "IMediaType.h"
#include "IDecodedFrame.h"
#include "IVideoFrame.h"
#include "IVideoFrameProcesser.h"
#include "IImageFrameSource.h"
#include "IInvalidateSink.h"
#include "IHostServices.h"
#include "IHdrNotify.h"
#include "IAutoEnhanceCallback.h"
#include "IPresentationContext.h"
#include "IPresentLayer.h"
#include "IImagePresenter.h"
#include "IImageCompositor.h"
#include "IImageEffect.h"
#include "IImageFilterEffect.h"
#include "IImageAdjustColor.h"

#include "VideoDeviceFactory.h"

namespace OrvaMediaAPI::Detail {

// A plain interface is its table pointer alone (single inheritance, no data)
// with no virtual destructor: its table is the same for MSVC and GCC.
template <class... Interfaces>
constexpr bool kPlainInterfaces = ((sizeof(Interfaces) == sizeof(void*) && !__has_virtual_destructor(Interfaces)) && ...);

static_assert(kPlainInterfaces<OrvaPlayer::Common::IAttributes, OrvaPlayer::Common::ILoggerProvider,
                               OrvaPlayer::Common::IMemoryBuffer, OrvaPlayer::Common::IMemoryBufferFactory,
                               IVideoDeviceEventCallback, ICardType, IVideoDevice, IImageFrame, IImageFactory,
                               ICanvas, ICanvasChain, IMediaType, IDecodedFrame, IVideoFrame, IVideoFrameProcesser,
                               IImageFrameSource, IInvalidateSink, IHostServices, IHdrNotify, IAutoEnhanceCallback,
                               IPresentationContext, IPresentLayer, IImagePresenter, IImageCompositor, IImageEffect,
                               IImageFilterEffect, IImageAdjustColor, VideoDeviceFactory>,
              "every interface is one table pointer with no virtual destructor");

}  // namespace OrvaMediaAPI::Detail
