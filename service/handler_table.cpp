// Each feature adds its rows here, in catalog order.
#include "service/handlers.h"

#include "config/config_check.h"
#include "config/current_config.h"
#include "driver/capabilities.h"
#include "driver/parameter_store.h"
#include "features/rotation_caps.h"
#include "features/scaling_query.h"
#include "features/tv_standard.h"
#include "service/catalog.h"

#include <array>

namespace kelp::service {
namespace {

constexpr HandlerEntry kHandlerEntries[] = {
    {-1, Direction::Get, 0, nullptr},  // keeps the table non-empty
    {8, Direction::Get, 0, &config::GetDisplayConfig},
    {14, Direction::Get, 1, &features::GetScalingQuery},
    {34, Direction::Get, 0, &features::GetTvStandard},
    {41, Direction::Get, 0, &config::GetConfigCheck},
    {44, Direction::Get, 0, &driver::GetDisplayCapabilities},
    {60, Direction::Get, 0, &driver::GetDriverParameterBlock},
    {60, Direction::Put, 0, &driver::PutDriverParameterBlock},
    {73, Direction::Get, 0, &driver::GetDriverParameterBlobBlock},
    {73, Direction::Put, 0, &driver::PutDriverParameterBlobBlock},
    {105, Direction::Get, 0, &features::GetRotationCaps},
    {110, Direction::Get, 0, &config::GetDesktopPosition},
};

std::array<RowHandlers, kOperationCount> BuildTable() {
    std::array<RowHandlers, kOperationCount> table{};
    for (const HandlerEntry& entry : kHandlerEntries) {
        if (entry.row < 0 || entry.row >= static_cast<int>(kOperationCount) || entry.handler == nullptr) continue;
        auto& slots = entry.direction == Direction::Get ? table[entry.row].get : table[entry.row].put;
        slots[entry.variant] = entry.handler;
    }
    return table;
}

std::array<RowHandlers, kOperationCount>& Table() {
    static std::array<RowHandlers, kOperationCount> table = BuildTable();
    return table;
}

}  // namespace

const RowHandlers& HandlersForRow(int row) noexcept {
    static const RowHandlers none{};
    if (row < 0 || row >= static_cast<int>(kOperationCount)) return none;
    return Table()[row];
}

ScopedHandlerOverride::ScopedHandlerOverride(int row, const RowHandlers& handlers) : row_(row), saved_(Table().at(row)) {
    Table()[row] = handlers;
}

ScopedHandlerOverride::~ScopedHandlerOverride() { Table()[row_] = saved_; }

}  // namespace kelp::service
