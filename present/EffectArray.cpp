/*
 * Keeps the effects in a vector whose positions are the host's indices, with null entries as gaps
 * that each walk skips. A paint first takes a snapshot with CollectEnabled, which tells the
 * pipeline whether a second frame must be prepared, and then hands that snapshot to Process.
 * Process works on the caller's own frame pointers, so their swaps outlast the call.
 */
#include "present/EffectArray.h"

#include <algorithm>
#include <utility>

#include "IImageFilterEffect.h"

namespace OrvaMediaAPI::Impl {

bool EffectArray::Contains(IImageEffect* effect) const {
    return std::any_of(m_effects.begin(), m_effects.end(),
                       [effect](const ComPtr<IImageEffect>& entry) { return entry.Get() == effect; });
}

bool EffectArray::IsOccupied(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(m_effects.size()) && m_effects[static_cast<size_t>(index)];
}

void EffectArray::Reserve(int32_t index) {
    const size_t needed =
        index < 0 ? m_effects.size() + 1 : std::max(m_effects.size(), static_cast<size_t>(index) + 1);
    // Doubling keeps repeated appends from reallocating each time: with 4 entries in a capacity of
    // 4, an append needs 5 and reserves 8.
    if (needed > m_effects.capacity()) m_effects.reserve(std::max(needed, m_effects.capacity() * 2));
}

void EffectArray::Put(int32_t index, ComPtr<IImageEffect> effect) {
    if (index < 0) {
        m_effects.push_back(std::move(effect));
        return;
    }
    // Index 5 on an array of 2 grows it to 6, leaving entries 2 to 4 null.
    if (static_cast<size_t>(index) >= m_effects.size()) m_effects.resize(static_cast<size_t>(index) + 1);
    m_effects[static_cast<size_t>(index)] = std::move(effect);
}

void EffectArray::Remove(IImageEffect* effect) {
    // The null test keeps a null argument from matching a gap.
    auto found = std::find_if(m_effects.begin(), m_effects.end(),
                              [effect](const ComPtr<IImageEffect>& entry) { return effect && entry.Get() == effect; });
    if (found != m_effects.end()) found->Reset();
}

void EffectArray::OnDeviceLost() {
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (effect) effect->OnDeviceLost();
    }
}

void EffectArray::OnDeviceReset() {
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (effect) effect->OnDeviceReset();
    }
}

EffectArray::Run EffectArray::CollectEnabled() const {
    Run run;
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (!effect || !effect->IsEnabled()) continue;
        // The type is read once and stored, so Process acts on the same value that decided
        // needsTargetFrame.
        const uint32_t type = effect->GetEffectType();
        run.needsTargetFrame = run.needsTargetFrame || type == IMAGE_EFFECT_TYPE_FILTER;
        run.entries.push_back(Run::Entry{effect, type});
    }
    return run;
}

void EffectArray::Process(const Run& run, ComPtr<IImageFrame>* output, ComPtr<IImageFrame>* target) {
    for (const Run::Entry& entry : run.entries) {
        // An effect may have been disabled since the snapshot was taken.
        if (!entry.effect->IsEnabled()) continue;
        // Entries of other types stay in the run, so it counts as non-empty, but are not executed.
        if (entry.type != IMAGE_EFFECT_TYPE_FILTER && entry.type != IMAGE_EFFECT_TYPE_IN_PLACE) continue;
        ComPtr<IImageFilterEffect> filter;
        if (FAILED(entry.effect->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(filter.GetAddressOf()))) ||
            !filter) {
            continue;
        }
        if (entry.type == IMAGE_EFFECT_TYPE_FILTER) {
            // A failed effect leaves the target unwritten: keep the picture
            // it was given, so nothing undefined reaches the screen.
            if (filter->Process(output->Get(), target->Get()) >= 0) std::swap(*output, *target);
        } else {
            // In-place effects get no second frame.
            filter->Process(output->Get(), nullptr);
        }
    }
}

}  // namespace OrvaMediaAPI::Impl
