/*
 * init runs once and resolves each table row's parameter ID to the tree's atomic value. readParams
 * then walks the same tables by position every block and passes each loaded value to that row's
 * feed. The cache arrays therefore follow the table order, row for row.
 */
#include "plugin/ParamCache.h"

#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"

namespace vl
{

void ParamCache::init (juce::AudioProcessorValueTreeState& tree)
{
    const auto globalTable = globalRows();
    for (size_t i = 0; i < globalTable.size() && i < globals.size(); ++i)
        globals[i] = tree.getRawParameterValue (globalTable[i].part);
    const auto laneTable = laneRows();
    for (int lane = 0; lane < 8; ++lane)
        for (size_t j = 0; j < laneTable.size() && j < lanes[(size_t) lane].size(); ++j)
            lanes[(size_t) lane][j] = tree.getRawParameterValue (lid (lane, laneTable[j].part));
}

void readParams (const ParamCache& cache, EngineParams& p)
{
    const auto globalTable = globalRows();
    // Global rows without a feed are skipped here. guldmin, for example, is read directly by
    // keepRecorderSized.
    for (size_t i = 0; i < cache.globals.size(); ++i)
        if (const auto* slot = cache.globals[i]; slot != nullptr && globalTable[i].feed != nullptr)
            globalTable[i].feed (p, slot->load (std::memory_order_relaxed));

    const auto laneTable = laneRows();
    for (size_t lane = 0; lane < cache.lanes.size(); ++lane)
        for (size_t j = 0; j < laneTable.size(); ++j)
            if (const auto* slot = cache.lanes[lane][j]; slot != nullptr)
                laneTable[j].feedLane (p.lanes[lane], slot->load (std::memory_order_relaxed));
}

} // namespace vl
