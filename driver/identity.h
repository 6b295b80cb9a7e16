// Which display device the object works on and what adapter and driver
// stand behind it: catalog rows 1 to 4, 24, 27, 29, 82, 83 and 86.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::driver {

// The names a current display device may carry when no device stands
// behind it.
inline constexpr char kUnknownDevice[] = "Unknown Device";

// The adapter models IsListedAdapterModel recognises, exactly as the
// driver names them.
inline constexpr char16_t kListedAdapterModels[][48] = {
    u"Corvane(R) Meridian(TM) Graphics 6100",
    u"Corvane(R) Meridian(TM) Pro Graphics 6200",
};

// The adapter family code of a platform number and variant byte of escape
// 61; 0 for a platform number the family table does not know.
std::uint32_t AdapterFamilyCode(std::uint32_t platformNumber, std::uint8_t variant) noexcept;

// Whether the adapter's name (row 86) is one of the listed models; false
// when the driver cannot be asked.
bool IsListedAdapterModel(const Context& ctx);

Result GetCurrentDeviceName(const Context& ctx, OVO_CURRENT_DEVICE_NAME_DATA& block);
Result PutCurrentDeviceName(const Context& ctx, OVO_CURRENT_DEVICE_NAME_DATA& block);
Result GetDriverUsable(const Context& ctx, OVO_DRIVER_USABLE_DATA& block);
Result GetAdapterFamily(const Context& ctx, OVO_ADAPTER_FAMILY_DATA& block);
Result GetDriverVersion(const Context& ctx, OVO_DRIVER_VERSION_DATA& block);
Result GetDriverVersionText(const Context& ctx, OVO_DRIVER_VERSION_TEXT_DATA& block);
Result GetPowerSource(const Context& ctx, OVO_POWER_SOURCE_DATA& block);
Result GetGraphicsMemory(const Context& ctx, OVO_GRAPHICS_MEMORY_DATA& block);
Result GetDriverCapabilityBit(const Context& ctx, OVO_DRIVER_CAPABILITY_BIT_DATA& block);
Result GetAdapterType(const Context& ctx, OVO_ADAPTER_TYPE_DATA& block);
Result GetDisplayDeviceList(const Context& ctx, OVO_DISPLAY_DEVICE_LIST_DATA& block);
Result GetAdapterName(const Context& ctx, OVO_ADAPTER_NAME_DATA& block);

}  // namespace kelp::driver
