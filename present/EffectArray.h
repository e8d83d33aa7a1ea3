// The host's ordered image effects. Entries may be null: removing an effect
// keeps the indices of the later ones. Used under the presenter's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "IImageEffect.h"
#include "IImageFrame.h"
#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

class EffectArray {
public:
    // The effects one paint runs, in array order.
    struct Run {
        struct Entry {
            ComPtr<IImageEffect> effect;
            uint32_t type;
        };
        std::vector<Entry> entries;
        // Some effect writes a second frame.
        bool needsTargetFrame = false;
    };

    // Largest index accepted; the array grows to index + 1.
    static constexpr int32_t kMaxIndex = 255;

    bool Contains(IImageEffect* effect) const;
    // An effect is held at this index.
    bool IsOccupied(int32_t index) const;
    // Room for a Put at `index`, so that the Put after an effect's Initialize
    // cannot fail. Throws std::bad_alloc as the vector does; nothing changes then.
    void Reserve(int32_t index);
    // A negative index appends; a larger one grows the array with null entries.
    void Put(int32_t index, ComPtr<IImageEffect> effect);
    // Empties the first entry holding the effect.
    void Remove(IImageEffect* effect);
    void Clear() { m_effects.clear(); }

    void OnDeviceLost();
    void OnDeviceReset();

    // The enabled entries, with a reference each.
    Run CollectEnabled() const;
    // Runs each entry still enabled. A filter writes `target`, after which the
    // two frames change places, so `output` always holds the newest picture.
    static void Process(const Run& run, ComPtr<IImageFrame>* output, ComPtr<IImageFrame>* target);

private:
    std::vector<ComPtr<IImageEffect>> m_effects;
};

}  // namespace OrvaMediaAPI::Impl
