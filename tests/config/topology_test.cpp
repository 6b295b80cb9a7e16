// The topology model's rules and conversions, without a driver.
#include "platform/record_arrays.h"
#include "config/topology.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace kelp::config {

using platform::RecordInfoRef;
using platform::ArrayData;
using platform::RecordArrayElements;
using platform::CreateRecordArray;
using platform::kLocaleNeutral;
namespace {

// A translation table of chosen pairs.
using UidBits = std::map<std::uint32_t, std::uint32_t>;

// Replaces the driver's translation table with pairs chosen by the test. A lookup that finds
// nothing gives nullopt, which lets the tests see what the conversions do with an unknown display.
class TableTranslator final : public DisplayTranslator {
public:
    explicit TableTranslator(std::map<std::uint32_t, std::uint32_t> uidToBit) : uidToBit_(std::move(uidToBit)) {}
    std::optional<std::uint32_t> BitOfUid(std::uint32_t uid) override {
        const auto it = uidToBit_.find(uid);
        if (it == uidToBit_.end()) return std::nullopt;
        return it->second;
    }
    // Searches the map by value, in ascending UID order, so if two UIDs shared a bit the lower UID
    // would be returned.
    std::optional<std::uint32_t> UidOfBit(std::uint32_t bit) override {
        for (const auto& [uid, mapped] : uidToBit_) {
            if (mapped == bit) return uid;
        }
        return std::nullopt;
    }

private:
    std::map<std::uint32_t, std::uint32_t> uidToBit_;
};

// Fills in all three sources whatever the path count, so a test can put values past the count and
// see whether they are ignored. Everything else is zero.
DriverTopology TopologyWith(std::uint32_t paths, std::uint32_t s0, std::uint32_t s1, std::uint32_t s2,
                            std::uint32_t layout) {
    DriverTopology topology{};
    topology.pathCount = paths;
    topology.collageLayout = layout;
    topology.paths[0].sourceId = s0;
    topology.paths[1].sourceId = s1;
    topology.paths[2].sourceId = s2;
    return topology;
}

// One path is a single display, whatever its source and layout. Two paths with different sources
// are extended, and the layout is then ignored; with equal sources the layout decides, 0 for clone
// and 1 or 2 for the collages. Two paths that both lack a source have a mode of their own. Three
// paths must have sources that are all equal or all different: 0, 0, 1 is not recognised. Counts
// of 0 or above 3 are not recognised either.
TEST(OperatingModeTest, FollowsPathCountSourcesAndLayout) {
    struct Case {
        std::uint32_t paths, s0, s1, s2, layout;
        // Needed beside the mode because 0 has two meanings. Two paths on one source with layout 3
        // are recognised but have no mode, while three paths with sources 0, 0, 1 are not
        // recognised at all.
        bool recognised;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, true, kOpModeSingle},
        {1, kNoSource, 0, 0, 2, true, kOpModeSingle},
        {2, kNoSource, kNoSource, 0, 0, true, kOpModeDualNoSource},
        {2, kNoSource, 0, 0, 0, true, kOpModeExtended},
        {2, 0, 1, 0, 0, true, kOpModeExtended},
        {2, 1, 0, 0, 1, true, kOpModeExtended},
        {2, 0, 0, 0, 0, true, kOpModeClone},
        {2, 0, 0, 0, 1, true, kOpModeCollage2Layout1},
        {2, 0, 0, 0, 2, true, kOpModeCollage2Layout2},
        {2, 0, 0, 0, 3, true, 0},
        {3, 0, 0, 0, 0, true, kOpModeClone3},
        {3, 0, 0, 0, 1, true, kOpModeCollage3Layout1},
        {3, 0, 0, 0, 2, true, kOpModeCollage3Layout2},
        {3, 0, 0, 0, 7, true, 0},
        {3, 0, 1, 2, 0, true, kOpModeExtended3},
        {3, 0, 0, 1, 0, false, 0},
        {3, 0, 1, 0, 0, false, 0},
        {3, 1, 0, 0, 0, false, 0},
        {0, 0, 0, 0, 0, false, 0},
        {4, 0, 1, 2, 0, false, 0},
        {0xFFFFFFFF, 0, 1, 2, 0, false, 0},
    };
    for (const Case& c : cases) {
        const OperatingModeRule rule = OperatingModeOf(TopologyWith(c.paths, c.s0, c.s1, c.s2, c.layout));
        EXPECT_EQ(rule.recognised, c.recognised) << c.paths << " paths, sources " << c.s0 << "," << c.s1 << "," << c.s2;
        EXPECT_EQ(rule.mode, c.mode) << c.paths << " paths, sources " << c.s0 << "," << c.s1 << "," << c.s2
                                     << " layout " << c.layout;
    }
}

// This rule does not compare sources with each other. It asks whether a path after the first has a
// nonzero source: sources 7, 0 are a clone, though OperatingModeOf would call them extended, and
// 0, 0, 1 is a three-display extended desktop, which OperatingModeOf does not recognise. A path
// count outside 1 to 3 gives 0.
TEST(OperatingModeTest, AdvisedModeReadsSharedSourceFromLaterPaths) {
    struct Case {
        std::uint32_t paths, s0, s1, s2, layout, mode;
    };
    const Case cases[] = {
        {1, 5, 0, 0, 0, kOpModeSingle},
        {2, 0, 1, 0, 0, kOpModeExtended},
        {2, 7, 0, 0, 0, kOpModeClone},
        {2, 0, 0, 0, 1, kOpModeCollage2Layout1},
        {2, 0, 0, 0, 2, kOpModeCollage2Layout2},
        {3, 0, 0, 1, 0, kOpModeExtended3},
        {3, 0, 1, 0, 0, kOpModeExtended3},
        {3, 0, 0, 0, 0, kOpModeClone3},
        {3, 0, 0, 0, 2, kOpModeCollage3Layout2},
        {0, 0, 0, 0, 0, 0},
        {4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdvisedOperatingModeOf(TopologyWith(c.paths, c.s0, c.s1, c.s2, c.layout)), c.mode)
            << c.paths << " paths, sources " << c.s0 << "," << c.s1 << "," << c.s2 << " layout " << c.layout;
    }
}

TEST(OperatingModeTest, PathCountsAndColourDepths) {
    // A mode is matched as a whole value, not bit by bit. Clone and extended combined give 0 and
    // not 2 or 4, and the driver's own extended mode has no path count here.
    const std::pair<std::uint32_t, std::uint32_t> counts[] = {
        {kOpModeSingle, 1},          {kOpModeDualNoSource, 2},    {kOpModeClone, 2},
        {kOpModeExtended, 2},        {kOpModeCollage2Layout1, 2}, {kOpModeCollage2Layout2, 2},
        {kOpModeExtended3, 3},       {kOpModeClone3, 3},          {kOpModeCollage3Layout1, 3},
        {kOpModeCollage3Layout2, 3}, {kOpModeDriverExtended, 0},  {0, 0},
        {kOpModeClone | kOpModeExtended, 0},
    };
    for (const auto& [mode, paths] : counts) EXPECT_EQ(PathCountOf(mode), paths) << std::hex << mode;

    // Colour codes are matched exactly as well: 4 is 16 bits and 8 is 32, but 12, which is 4 | 8,
    // gives 0. Several codes share 32 bits, so the depth cannot be turned back into a single code.
    const std::pair<std::uint32_t, std::uint16_t> depths[] = {
        {2, 8}, {4, 16}, {8, 32}, {16, 32}, {32, 32}, {4096, 32}, {0, 0}, {1, 0}, {3, 0}, {12, 0}, {8192, 0},
    };
    for (const auto& [code, bits] : depths) EXPECT_EQ(BitsPerPixelOf(code), bits) << code;

    // The layout follows from the mode alone; a mode that is no collage gives 0.
    EXPECT_EQ(CollageLayoutOf(kOpModeCollage2Layout1), 1u);
    EXPECT_EQ(CollageLayoutOf(kOpModeCollage3Layout2), 2u);
    EXPECT_EQ(CollageLayoutOf(kOpModeClone), 0u);
}

TEST(OperatingModeTest, OrdinalsPlaceEntries) {
    // Ordinals count from 1 and entries from 0, so ordinal 3 is entry 2. Ordinal 0 is taken as the
    // first entry, the same as 1.
    EXPECT_EQ(EntryOfOrdinal(0, 3), 0u);
    EXPECT_EQ(EntryOfOrdinal(1, 3), 0u);
    EXPECT_EQ(EntryOfOrdinal(3, 3), 2u);
    // A driver ordinal beyond the paths it reported must not index past them.
    EXPECT_EQ(EntryOfOrdinal(4, 3), std::nullopt);
    EXPECT_EQ(EntryOfOrdinal(0xFFFFFFFF, 3), std::nullopt);
}

// The fields hold mostly different numbers, so a conversion that mixes two of them up is noticed.
// The custom size 1600 x 900, for example, differs from the mode's 1920 x 1080.
DriverPath SamplePath() {
    DriverPath path{};
    path.sourceId = 1;
    path.uid = 0x03000101;
    path.ordinal = 2;
    path.modeInfoType = 1;
    path.mode.width = 1920;
    path.mode.height = 1080;
    path.mode.colorFormat = 8;
    path.mode.refreshRate = 60;
    path.mode.scanOrder = kScanOrderProgressive;
    path.mode.rotation = kRotationNone;
    path.mode.capabilities.Set(0x0F, 1, 2);
    path.mode.current.Set(kScalingCustom, 1600, 900);
    path.mode.preferred.Set(kScalingAspectRatio, 3, 4);
    return path;
}

TEST(PathConversionTest, DriverPathBecomesPathInfoWithPlaceholders) {
    TableTranslator table(UidBits{{0x03000101, 0x100}});
    const OVO_PATH_INFO info = PathInfoFromDriver(SamplePath(), table);
    EXPECT_EQ(info.dwSourceId, 1u);
    EXPECT_EQ(info.dwTargetId, 0x100u);
    // The driver's ordinal 2 maps to the secondary display, and its mode information type 1 to a
    // pinned mode.
    EXPECT_EQ(info.eImpOrdinal, OVO_Secondary);
    EXPECT_EQ(info.eModeInfoType, OVO_MODE_PINNED);
    EXPECT_EQ(info.modeInfo.wSourceX, 1920);
    EXPECT_EQ(info.modeInfo.wSourceY, 1080);
    EXPECT_EQ(info.modeInfo.wColorBPP, 8);  // the driver's code, unchanged
    EXPECT_EQ(info.modeInfo.wRefreshRate, 60);
    EXPECT_EQ(info.modeInfo.wRotation, kRotationNone);
    EXPECT_EQ(info.modeInfo.bIsProgressive, OVO_PROGRESSIVE);
    EXPECT_EQ(info.modeInfo.systemCompensation.stCompensationCaps.wCompensation, 0x0F);
    EXPECT_EQ(info.modeInfo.systemCompensation.stCurrentCompensation.wCompensation, kScalingCustom);
    EXPECT_EQ(info.modeInfo.systemCompensation.stCurrentCompensation.wCustomX, 1600);
    EXPECT_EQ(info.modeInfo.systemCompensation.stCurrentCompensation.wCustomY, 900);
    EXPECT_EQ(info.modeInfo.stPreferredCompensation.wCompensation, kScalingAspectRatio);
    EXPECT_EQ(info.modeInfo.bIsHDTVFormat, 1);
    EXPECT_EQ(info.modeInfo.dwSupportedTVFormats, 0u);
    // SamplePath sets no TV format, so these two numbers are constants that the conversion puts
    // in, not something the driver reported.
    EXPECT_EQ(info.modeInfo.tvFormats.dwPreferredTVFormat, 33434u);
    EXPECT_EQ(info.modeInfo.tvFormats.dwCurrentTVFormat, 13434u);
    EXPECT_EQ(info.modeInfo.dwOverScanX, 60u);
    EXPECT_EQ(info.modeInfo.dwOverScanY, 60u);
    // Joining the edges with OR makes one check cover all four: the result is 0 just when each of
    // them is.
    EXPECT_EQ(info.iLeft | info.iRight | info.iTop | info.iBottom, 0);
}

// Values without a counterpart are mapped to a defined one instead of being cast into the enum:
// ordinal 0 becomes invalid and type 9 becomes not pinned. An unknown scan order counts as
// interlaced, since the result has to be one or the other here.
TEST(PathConversionTest, OddDriverValuesStayInRange) {
    TableTranslator empty(UidBits{});
    DriverPath path = SamplePath();
    path.ordinal = 0;
    path.modeInfoType = 9;
    path.mode.scanOrder = kScanOrderUnknown;
    const OVO_PATH_INFO info = PathInfoFromDriver(path, empty);
    EXPECT_EQ(info.dwTargetId, 0x03000101u);  // unknown UID kept as the target
    EXPECT_EQ(info.eImpOrdinal, OVO_Invalid);
    EXPECT_EQ(info.eModeInfoType, OVO_MODE_NOT_PINNED);
    EXPECT_EQ(info.modeInfo.bIsProgressive, OVO_INTERLACED);
}

TEST(PathConversionTest, PathInfoBecomesDriverPathWithCompensationOffsets) {
    TableTranslator table(UidBits{{0x03000101, 0x100}});
    OVO_PATH_INFO info = PathInfoFromDriver(SamplePath(), table);
    // Replaces the progressive order that came from the sample, so the check below shows that
    // unknown survives the way back to the driver.
    info.modeInfo.bIsProgressive = OVO_SCANORDER_UNKNOWN;
    const DriverPath path = DriverPathFromPathInfo(info, table);
    EXPECT_EQ(path.uid, 0x03000101u);
    EXPECT_EQ(path.ordinal, 2u);
    EXPECT_EQ(path.mode.colorFormat, 8);
    // The single colour value of the path info is written to both of the driver's colour fields.
    EXPECT_EQ(path.mode.colorFormat2, 8u);
    EXPECT_EQ(path.mode.scanOrder, kScanOrderUnknown);

    // The driver reads scaling, custom X and Y as u16 at 0, 14 and 34 of each
    // block; everything else in the block is zero.
    std::uint8_t bytes[sizeof(DriverPath)];
    // The checks work on a plain copy of the bytes because the driver reads fixed offsets; going
    // through the struct's own accessors would not show a field in the wrong place.
    std::memcpy(bytes, &path, sizeof bytes);
    // The mode starts 16 bytes into the path and the current-scaling block 60 bytes into the mode,
    // which puts it at byte 76.
    const std::uint8_t* current = bytes + 16 + 60;
    EXPECT_EQ(current[0] | current[1] << 8, kScalingCustom);
    // The low byte comes first: 1600 is 0x0640, stored as 0x40 and 0x06.
    EXPECT_EQ(current[14] | current[15] << 8, 1600);
    EXPECT_EQ(current[34] | current[35] << 8, 900);
    // Goes over the rest of the 42-byte block, so a value written to a second place or a shifted
    // field is caught too.
    for (int i = 0; i < 42; ++i) {
        if (i == 0 || i == 1 || i == 14 || i == 15 || i == 34 || i == 35) continue;
        EXPECT_EQ(current[i], 0) << "byte " << i;
    }

    info.dwTargetId = 0x40;
    EXPECT_EQ(DriverPathFromPathInfo(info, table).uid, 0x40u);  // no entry: the bit itself
    // Both enum values lie outside what the conversion knows, one above and one below zero, and
    // each is sent to the driver as 0 rather than as the raw number.
    info.eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(7);
    info.eModeInfoType = static_cast<OVO_MODE_INFO_TYPE>(-1);
    EXPECT_EQ(DriverPathFromPathInfo(info, table).ordinal, 0u);
    EXPECT_EQ(DriverPathFromPathInfo(info, table).modeInfoType, 0u);
}

// An OVO_TOPOLOGY whose path list the test owns.
struct CallerTopology {
    OVO_TOPOLOGY topology{};
    // Frees the list even when a failed ASSERT ends the test early. A topology that was given no
    // list is left alone.
    ~CallerTopology() {
        if (topology.pSafePathInfo != nullptr) SafeArrayDestroy(topology.pSafePathInfo);
    }
    // Builds a record array with recognisable entries: path i has target bit 1 << i, ordinal i + 1
    // and width 800 + i. It does not set dwNumOfPaths, so a test can claim a count that differs
    // from the list's length.
    void Paths(ULONG count) {
        RecordInfoRef info;
        ASSERT_EQ(info.Load(GUID_OVO_PATH_INFO, kLocaleNeutral), S_OK);
        topology.pSafePathInfo = CreateRecordArray(info.get(), count);
        ASSERT_NE(topology.pSafePathInfo, nullptr);
        ArrayData data(topology.pSafePathInfo);
        auto* paths = static_cast<OVO_PATH_INFO*>(data.data());
        for (ULONG i = 0; i < count; ++i) {
            paths[i].dwTargetId = 1u << i;
            paths[i].eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(i + 1);
            paths[i].modeInfo.wSourceX = static_cast<USHORT>(800 + i);
        }
    }
};

TEST(TopologyConversionTest, CopiesPathsAndValidLayouts) {
    TableTranslator table(UidBits{{0x01000001, 1}, {0x01000002, 2}});
    CallerTopology caller;
    caller.Paths(2);
    caller.topology.dwNumOfPaths = 2;
    caller.topology.collageConfig.dwCollageLayout = 2;
    DriverTopology out{};
    ASSERT_EQ(DriverTopologyFromTopology(caller.topology, table, out).hr(), S_OK);
    EXPECT_EQ(out.pathCount, 2u);
    EXPECT_EQ(out.collageLayout, 2u);
    EXPECT_EQ(out.paths[0].uid, 0x01000001u);
    EXPECT_EQ(out.paths[1].uid, 0x01000002u);
    // The width of the second entry, 800 + 1, shows that the list is walked entry by entry.
    EXPECT_EQ(out.paths[1].mode.width, 801);

    // The same output is used again and still holds layout 2, so reading 0 afterwards shows that
    // an unknown layout is written as 0 and not just skipped.
    caller.topology.collageConfig.dwCollageLayout = 3;
    ASSERT_EQ(DriverTopologyFromTopology(caller.topology, table, out).hr(), S_OK);
    EXPECT_EQ(out.collageLayout, 0u);
}

// The claimed count is checked against the list before entries are read. No list at all is
// accepted as an empty topology, even with a count of 3; a list that does not fit its count or
// type gives E_INVALIDARG. In each case the path count stays 0, so the output describes no paths.
TEST(TopologyConversionTest, HostileCallerRecordsReadNothing) {
    TableTranslator table(UidBits{});
    DriverTopology out{};

    CallerTopology none;
    none.topology.dwNumOfPaths = 3;
    EXPECT_EQ(DriverTopologyFromTopology(none.topology, table, out).hr(), S_OK);
    EXPECT_EQ(out.pathCount, 0u);

    CallerTopology shortList;
    shortList.Paths(2);
    // The count asks for a third entry that the list of two does not have.
    shortList.topology.dwNumOfPaths = 3;
    EXPECT_EQ(DriverTopologyFromTopology(shortList.topology, table, out).hr(), E_INVALIDARG);
    EXPECT_EQ(out.pathCount, 0u);

    CallerTopology longList;
    longList.Paths(5);
    // The list is long enough for four, so it is the count itself that is refused: a topology
    // takes at most three paths.
    longList.topology.dwNumOfPaths = 4;
    EXPECT_EQ(DriverTopologyFromTopology(longList.topology, table, out).hr(), E_INVALIDARG);
    EXPECT_EQ(out.pathCount, 0u);

    CallerTopology wrongType;
    // With 200 elements the list is far longer than the count of 1, which leaves the element type,
    // plain integers instead of path records, as the reason for the refusal.
    wrongType.topology.pSafePathInfo = SafeArrayCreateVector(VT_UI4, 0, 200);
    wrongType.topology.dwNumOfPaths = 1;
    EXPECT_EQ(DriverTopologyFromTopology(wrongType.topology, table, out).hr(), E_INVALIDARG);
    EXPECT_EQ(out.pathCount, 0u);
}

// Fills in both displays for every mode, so a mode with fewer paths shows that the surplus entries
// are dropped. The second display stands to the right of the first: it starts at 1920 and, being
// 1280 wide, ends at 3200.
OVO_DISPLAY_CONFIG TwoDisplays(std::uint32_t mode) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = mode;
    config.paths[0] = {.displayBit = 0x100, .width = 1920, .height = 1080, .refreshRate = 60, .colorDepth = 32,
                       .right = 1920, .bottom = 1080};
    config.paths[1] = {.displayBit = 0x1, .tvDriverFormat = 7, .tvOverscanX = 11, .tvOverscanY = 12, .width = 1280,
                       .height = 1024, .refreshRate = 75, .colorDepth = 16, .interlaced = 1, .left = 1920,
                       .right = 3200, .bottom = 1024};
    config.rotation[0] = kRotationNone;
    config.rotation[1] = kRotation90;
    config.scaling[1] = kScalingCustom;
    config.customX[1] = 1000;
    config.customY[1] = 900;
    // Set whatever the mode is, which lets the test show that the layout is copied and not derived
    // from the mode.
    config.collage.dwCollageLayout = 1;
    return config;
}

// The mode decides the number of paths, not how many displays are filled in: single keeps one of
// the two and the driver's extended mode keeps none. It also decides the second path's source, 1
// in an extended desktop and 0 where both displays share one.
TEST(TopologyConversionTest, DisplayConfigBecomesPinnedTopology) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t paths;
        std::uint32_t secondSource;
    };
    for (const Case c : {Case{kOpModeExtended, 2, 1}, Case{kOpModeClone, 2, 0}, Case{kOpModeCollage2Layout1, 2, 0},
                         Case{kOpModeSingle, 1, 0}, Case{kOpModeDriverExtended, 0, 0}}) {
        OVO_TOPOLOGY topology{};
        ASSERT_TRUE(TopologyFromDisplayConfig(TwoDisplays(c.mode), topology));
        EXPECT_EQ(topology.dwNumOfPaths, c.paths);
        EXPECT_EQ(topology.dwOpMode, c.mode);
        EXPECT_EQ(topology.collageConfig.dwCollageLayout, 1u);
        // The list is created even for zero paths, so a reader can ask for its length without
        // testing for null first.
        ASSERT_NE(topology.pSafePathInfo, nullptr);
        // Starts at a number that no case expects, so a call that did not write the count could
        // not pass for an empty list.
        ULONG elements = 99;
        ASSERT_TRUE(RecordArrayElements(topology.pSafePathInfo, sizeof(OVO_PATH_INFO), &elements));
        EXPECT_EQ(elements, c.paths);
        if (c.paths == 2) {
            ArrayData data(topology.pSafePathInfo);
            const auto* paths = static_cast<const OVO_PATH_INFO*>(data.data());
            EXPECT_EQ(paths[0].dwSourceId, 0u);
            EXPECT_EQ(paths[1].dwSourceId, c.secondSource);
            EXPECT_EQ(paths[1].dwTargetId, 0x1u);
            EXPECT_EQ(paths[1].eImpOrdinal, OVO_Secondary);
            EXPECT_EQ(paths[1].eModeInfoType, OVO_MODE_PINNED);
            // The path info takes the configuration's bits per pixel as they are, whereas a path
            // converted from the driver carries the driver's colour code in this field.
            EXPECT_EQ(paths[1].modeInfo.wColorBPP, 16);
            EXPECT_EQ(paths[1].modeInfo.wRotation, kRotation90);
            EXPECT_EQ(paths[1].modeInfo.bIsProgressive, OVO_INTERLACED);
            EXPECT_EQ(paths[0].modeInfo.bIsProgressive, OVO_PROGRESSIVE);
            EXPECT_EQ(paths[1].modeInfo.systemCompensation.stCurrentCompensation.wCompensation, kScalingCustom);
            EXPECT_EQ(paths[1].modeInfo.systemCompensation.stCurrentCompensation.wCustomX, 1000);
            EXPECT_EQ(paths[1].modeInfo.tvFormats.dwCurrentTVFormat, 7u);
            EXPECT_EQ(paths[1].modeInfo.dwOverScanX, 11u);
            EXPECT_EQ(paths[1].iLeft, 1920);
            EXPECT_EQ(paths[1].iRight, 3200);
        }
        // The conversion leaves the list to its caller, so it is released in each round, after the
        // block that looks at its data has ended.
        SafeArrayDestroy(topology.pSafePathInfo);
    }
}

}  // namespace
}  // namespace kelp::config
