// Every operation that changes the machine, failed at each of its platform
// calls in turn. One run counts the calls an operation makes; then, for each
// position N, a fresh machine fails the N-th call, and what the operation
// leaves behind (registry, the driver's state, the operating system's
// display state and configuration database) must be the machine as it was
// or as the operation makes it, never a mix of the two. Whatever is not the
// new state must be reported: a failing HRESULT or ErrorOccured in the
// header.
//
// Prints the table of the walk (operation, faults tried, old state kept, new
// state whole, mixed); run it alone with
//   build/tests/kelp_tests --gtest_filter='FaultWalk.*'
#include "config/notifications.h"
#include "config/topology.h"
#include "driver/registry_keys.h"
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "platform/registry_key.h"
#include "profiles/profile_manager.h"
#include "sim/call_faults.h"
#include "sim/machine.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelp::reliability {
namespace {

using namespace kelp::config;
using namespace kelp::platform;
using sim::SimCall;
using testing::ComPtr;
using testing::GetBlock;
using testing::PutBlock;

// A machine, a process and a driver object on them.
struct Rig {
    explicit Rig(std::unique_ptr<sim::Machine> built) : machine(std::move(built)) {
        EXPECT_EQ(service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, driver.out()), S_OK);
    }
    ~Rig() { driver.Reset(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    ComPtr<IOVODriver> driver;
};

struct Outcome {
    HRESULT hr = S_OK;
    bool reported = false;  // ErrorOccured in the block's header
    bool Failed() const { return FAILED(hr) || reported; }
    // The block as the call handed it back.
    GUID operation{};
    std::vector<std::uint8_t> returned;
};

template <typename Block>
Outcome Put(Rig& rig, const GUID& operation, Block block) {
    const HRESULT hr = PutBlock(rig.driver.p, operation, block);
    // A profile manager's report is the caller's to free.
    SysFreeString(block.header.ExtendedErrorBstr);
    block.header.ExtendedErrorBstr = nullptr;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    return {hr, block.header.ErrorOccured != 0, operation, std::vector<std::uint8_t>(bytes, bytes + sizeof block)};
}

// The same Put again with the block a call handed back (its header cleared).
Outcome PutReturned(Rig& rig, const Outcome& earlier) {
    std::vector<std::uint8_t> block = earlier.returned;
    std::fill_n(block.begin(), std::min(block.size(), sizeof(OVODriver_ERROR)), 0);
    GUID guid = earlier.operation;
    const HRESULT hr = rig.driver->PutDeviceData(&guid, static_cast<LONG>(block.size()), block.data());
    OVODriver_ERROR header;
    std::memcpy(&header, block.data(), sizeof header);
    SysFreeString(header.ExtendedErrorBstr);
    return {hr, header.ErrorOccured != 0, earlier.operation, block};
}

// Everything an operation may change: the saved state (registry, driver
// model with the displays' current and stored settings, the configuration
// database) and the configuration the operating system reports active.
nlohmann::json StateOf(sim::Machine& machine) {
    nlohmann::json state = machine.SaveState();
    // The database as the system reports it: until an apply saves to it, it
    // holds the active configuration.
    state.erase("displayConfigDatabase");
    state["database"] = sim::CcdConfigToJson(machine.simDisplayConfig().Reported(kQdcDatabaseCurrent));
    state["active"] = sim::CcdConfigToJson(machine.simDisplayConfig().Reported(kQdcOnlyActivePaths));
    return state;
}

// Whether `a` and `b` differ only below the JSON pointers in `prefixes`.
bool SameBut(const nlohmann::json& a, const nlohmann::json& b, const std::vector<std::string>& prefixes) {
    if (prefixes.empty()) return false;
    for (const auto& change : nlohmann::json::diff(a, b)) {
        const std::string path = change.value("path", std::string());
        bool covered = false;
        for (const std::string& prefix : prefixes) covered = covered || path.rfind(prefix, 0) == 0;
        if (!covered) return false;
    }
    return true;
}

// Where two states differ, as JSON pointers (the first few).
std::string Differences(const nlohmann::json& from, const nlohmann::json& to) {
    std::string paths;
    int shown = 0;
    for (const auto& change : nlohmann::json::diff(from, to)) {
        if (shown++ == 3) {
            paths += " ...";
            break;
        }
        paths += " " + change.value("path", std::string());
    }
    return paths;
}

// What a failed call may leave besides the old and the new state.
enum class Partial {
    None,
    // Each option is stored on its own and a failed one does not stop the
    // rest (row 23's OpenGL options): the others may be new, if reported.
    IndependentValues,
    // Each setting is kept twice, in the user's key and in the driver's
    // store, which cannot be read back (row 68's media values): a setting
    // the driver was given for the first time stays new, the rest old, and
    // the two copies of every setting agree, if reported.
    AgreeingCopies,
};

const char kMediaKey[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Display\\kelpovo\\Media";
constexpr std::uint32_t kMediaParameterScope = 1;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The state without the media values: the user's key and the driver's
// copies.
nlohmann::json WithoutMediaValues(nlohmann::json state) {
    state["registry"].erase(kMediaKey);
    nlohmann::json& parameters = state["model"]["driver"]["parameters"];
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& parameter : parameters) {
        if (parameter.value("scope", 0u) != kMediaParameterScope) kept.push_back(parameter);
    }
    parameters = kept;
    return state;
}

// Whether every media value the user's key holds is the one the driver
// holds, and neither holds one the other lacks.
bool MediaCopiesAgree(const nlohmann::json& state) {
    std::map<std::string, std::string> user;
    std::map<std::string, std::string> driver;
    if (const auto key = state["registry"].find(kMediaKey); key != state["registry"].end()) {
        for (const auto& [name, value] : key->items()) {
            if (!value.is_number_unsigned()) return false;
            const auto word = value.get<std::uint32_t>();
            char hex[9];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF,
                          word >> 24);
            user[Lower(name)] = hex;
        }
    }
    for (const auto& parameter : state["model"]["driver"]["parameters"]) {
        if (parameter.value("scope", 0u) != kMediaParameterScope) continue;
        driver[Lower(parameter.value("name", std::string()))] = Lower(parameter.value("blob", std::string()));
    }
    return user == driver;
}

using Call = std::function<Outcome(Rig&)>;

struct Operation {
    const char* name;
    const char* machine;
    // Readies the machine (and, with a driver object, stored state the
    // operation works on) before the old state is taken.
    std::function<void(Rig&)> setup;
    // Builds the request on a fresh machine (its reads are not walked) and
    // answers the call that makes it.
    std::function<Call(Rig&)> request;
    std::uint32_t kinds = sim::kAllSimCalls;
    Partial partial = Partial::None;
    // Parts of the new state whose step its Part lets fail in silence (a
    // notification, a refresh): a failure there leaves the new state whole
    // but for them.
    std::vector<std::string> tolerated = {};
    // Parts of the new state an engine cannot take back once the
    // arrangement is set (the stored positions of the displays): a failure
    // there is reported and leaves the arrangement as it stands.
    std::vector<std::string> reportedAsIs = {};
    // The engine completes the block and writes what it applied back into
    // it (advised modes, scalings and rotations it chose): a step whose
    // failure its Part answers with another choice leaves the configuration
    // the block then reports, whole.
    bool completesBlock = false;
};

struct Tally {
    std::string name;
    std::uint64_t tried = 0;
    std::uint64_t oldKept = 0;
    std::uint64_t newWhole = 0;
    std::uint64_t partial = 0;
    std::uint64_t tolerated = 0;
    std::uint64_t reportedAsIs = 0;
    std::uint64_t mixed = 0;
};

// ---------------------------------------------------------------------------
// The operations

constexpr std::uint32_t kFirstBit = 0x1;
constexpr std::uint32_t kSecondBit = 0x2;
constexpr std::uint32_t kFirstUid = 0x01000100;

OVO_DISPLAY_CONFIG_PATH Path(std::uint32_t bit, std::uint16_t width, std::uint16_t height, std::uint16_t refresh) {
    OVO_DISPLAY_CONFIG_PATH path{};
    path.displayBit = bit;
    path.width = width;
    path.height = height;
    path.refreshRate = refresh;
    path.colorDepth = 32;
    return path;
}

OVO_DISPLAY_CONFIG Config(std::uint32_t mode, std::initializer_list<OVO_DISPLAY_CONFIG_PATH> paths) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = mode;
    std::size_t i = 0;
    for (const OVO_DISPLAY_CONFIG_PATH& path : paths) {
        config.paths[i] = path;
        config.rotation[i] = kRotationNone;
        ++i;
    }
    return config;
}

OVO_DISPLAY_CONFIG CurrentConfig(Rig& rig) {
    OVO_DISPLAY_CONFIG config{};
    EXPECT_EQ(GetBlock(rig.driver.p, OVO_GUID_DISPLAY_CONFIG, config), S_OK);
    config.header = {};
    return config;
}

// A legacy system (Windows Vista) whose persistence program is told of
// changes: the apply ends by updating the TV-change flag.
void LegacyWithPersistence(Rig& rig) {
    rig.machine->simSystem().version = OsVersion{6, 0, 6002, 2};
    Registry& registry = rig.machine->registry();
    RegKey::Create(registry, kHkeyLocalMachine, kServiceKey, kKeyAllAccess).WriteDword(kPersistenceSwitchValue, 1);
    RegKey::Create(registry, kHkeyCurrentUser, kConfigurationsKey, kKeyAllAccess).WriteDword(kTvChangeFlagValue, 1);
    rig.machine->simMessages().OpenWindow(kPersistWindowClass, kPersistWindowTitle);
}

OVO_PROFILE_DATA ProfileRequest(Rig& rig, std::uint32_t operation, const std::u16string& name) {
    OVO_PROFILE_DATA block{};
    block.profileType = OVO_PROFILE_DISPLAY;
    block.operation = operation;
    block.displayPreference = OVO_PROFILE_USER;
    block.mediaPreference = OVO_PROFILE_USER;
    profiles::SetProfileName(block.name, name);
    block.config = CurrentConfig(rig);
    block.displayVersion = 3;
    return block;
}

// The call that puts `block` as it is now.
template <typename Block>
Call PutCall(const GUID& operation, const Block& block) {
    return [operation, block](Rig& rig) { return Put(rig, operation, block); };
}

Call SaveProfile(Rig& rig, const std::u16string& name, std::uint32_t version = 3) {
    OVO_PROFILE_DATA block = ProfileRequest(rig, OVO_PROFILE_SAVE_NEW, name);
    block.displayVersion = version;
    return PutCall(OVO_GUID_PROFILE, block);
}

// The Configurations key's TV-change flag, which the legacy engine's
// persistence notification updates and whose failures its Part keeps
// silent.
const std::string kPersistenceFlag = "/registry/HKEY_CURRENT_USER\\Software\\Corvane\\Display\\kelpovo\\Configurations";
// The settings the system stores per display (ChangeDisplaySettings with
// CDS_UPDATEREGISTRY).
const std::string kStoredDisplaySettings = "/model/displayDevices";

// Every request makes the profile managers' root key; a user who saved a
// profile before has it.
void ProfilesUsedBefore(Rig& rig) {
    RegKey::Create(rig.machine->registry(), kHkeyCurrentUser, "Software\\Corvane\\Display\\kelpovo\\Profiles\\Display",
                   kKeyAllAccess);
}

std::vector<Operation> Operations() {
    std::vector<Operation> operations;

    operations.push_back({"configuration apply (CCD), clone at 90/270", "default",
                          [](Rig& rig) {
                              rig.machine->driverModel.rotation.mixPair14 = true;
                              // A driver that keeps the workaround's parameter
                              // (the service cannot delete one it wrote).
                              rig.machine->driverModel.SetParameter("Display1_EnableIDDC_WA", 0);
                          },
                          [](Rig&) {
                              OVO_DISPLAY_CONFIG config = Config(
                                  kOpModeClone, {Path(kFirstBit, 1280, 1024, 60), Path(kSecondBit, 1280, 1024, 60)});
                              config.rotation[0] = kRotation90;
                              config.rotation[1] = kRotation270;
                              config.scaling[0] = config.scaling[1] = kScalingAspectRatio;
                              return PutCall(OVO_GUID_DISPLAY_CONFIG, config);
                          }});
    operations.back().completesBlock = true;

    operations.push_back({"configuration apply (CCD), custom scaling", "default", nullptr, [](Rig&) {
                              OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(kFirstBit, 1280, 1024, 60)});
                              config.scaling[0] = kScalingCustom;
                              config.customX[0] = 1200;
                              config.customY[0] = 960;
                              return PutCall(OVO_GUID_DISPLAY_CONFIG, config);
                          }});
    operations.back().completesBlock = true;

    operations.push_back({"configuration apply (database)", "default",
                          [](Rig& rig) {
                              // The system shows only the first display active:
                              // it disagrees with the driver's extended pair.
                              sim::SimCcdConfig all = rig.machine->simDisplayConfig().Reported(kQdcOnlyActivePaths);
                              sim::SimCcdConfig some;
                              some.modes = all.modes;
                              for (const DisplayConfigPath& path : all.paths) {
                                  if (path.targetId == kFirstUid) some.paths.push_back(path);
                              }
                              rig.machine->simDisplayConfig().activeOverride = some;
                          },
                          [](Rig&) {
                              OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(kSecondBit, 1280, 1024, 75)});
                              config.scaling[0] = kScalingAspectRatio;
                              return PutCall(OVO_GUID_DISPLAY_CONFIG, config);
                          }});
    operations.back().completesBlock = true;

    operations.push_back({"configuration apply (legacy), new primary", "default", LegacyWithPersistence,
                          [](Rig&) {
                              OVO_DISPLAY_CONFIG config = Config(
                                  kOpModeExtended, {Path(kSecondBit, 1280, 1024, 75), Path(kFirstBit, 1920, 1080, 60)});
                              config.scaling[0] = config.scaling[1] = kScalingAspectRatio;
                              return PutCall(OVO_GUID_DISPLAY_CONFIG, config);
                          },
                          sim::kAllSimCalls, Partial::None, {kPersistenceFlag}, {kStoredDisplaySettings}});
    operations.back().completesBlock = true;

    operations.push_back({"rotation of all displays", "default",
                          [](Rig& rig) {
                              rig.machine->driverModel.rotation.allowed[0x01000100] = 0x0F;
                              rig.machine->driverModel.rotation.allowed[0x01000200] = 0x0F;
                          },
                          [](Rig& rig) {
                              OVO_ALL_DISPLAYS_ROTATION_DATA block{};
                              EXPECT_EQ(GetBlock(rig.driver.p, OVO_GUID_ALL_DISPLAYS_ROTATION, block), S_OK);
                              block.header = {};
                              block.rotations[0] = OVO_ROTATION_180;
                              block.rotations[1] = OVO_ROTATION_90;
                              return PutCall(OVO_GUID_ALL_DISPLAYS_ROTATION, block);
                          }});
    operations.back().completesBlock = true;

    const auto addCustomMode = [](Rig&) {
        OVO_ADD_CUSTOM_MODE_DATA block{};
        block.display = kFirstBit;
        block.kind = 1;
        block.basic = {32, 0, 60, 1720, 720, 0, 0};
        return PutCall(OVO_GUID_ADD_CUSTOM_MODE, block);
    };
    // The refresh after the add re-sets the arrangement; its Part lets a
    // failed configuration read skip it.
    operations.push_back({"custom-mode add", "monitor-custom", nullptr, addCustomMode, sim::kAllSimCalls,
                          Partial::None, {kStoredDisplaySettings, "/database"}});
    operations.push_back({"custom-mode add (legacy)", "monitor-custom",
                          [](Rig& rig) { rig.machine->simSystem().version = OsVersion{6, 0, 6002, 2}; },
                          addCustomMode, sim::kAllSimCalls, Partial::None, {kStoredDisplaySettings}});

    // A user's media settings: `step` moves every changed value a little.
    const auto mediaSettings = [](Rig& rig, float step) {
        OVO_MEDIA_SETTINGS_DATA block{};
        block.qualityRequest = block.colorRequest = block.scalingRequest = block.gamutRequest = 1;
        EXPECT_EQ(GetBlock(rig.driver.p, OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        block.header = {};
        block.sharpness.current = 1;
        block.sharpnessFactor.value = 20.0f + step;
        block.hue.value = 12.5f + step;
        block.redFactor.value = 200.0f + step;
        block.nlas.current = 1;
        block.verticalCrop.value = 0.5f + step / 10;
        block.gamutCompression.current = 1;
        block.gamutCompressionMode.current = 3;
        return block;
    };
    // The first Put: the driver's store cannot be read, so what it had of a
    // value the user never stored is not known (see Partial).
    operations.push_back({"media settings Put (row 68), first",
                          "default",
                          nullptr,
                          [mediaSettings](Rig& rig) { return PutCall(OVO_GUID_MEDIA_SETTINGS, mediaSettings(rig, 0)); },
                          sim::kAllSimCalls,
                          Partial::AgreeingCopies});
    operations.push_back({"media settings Put (row 68), over stored values",
                          "default",
                          [mediaSettings](Rig& rig) {
                              ASSERT_EQ(PutCall(OVO_GUID_MEDIA_SETTINGS, mediaSettings(rig, 1))(rig).hr, S_OK);
                          },
                          [mediaSettings](Rig& rig) { return PutCall(OVO_GUID_MEDIA_SETTINGS, mediaSettings(rig, 0)); }});

    operations.push_back({"3D settings Put (row 78)", "default", nullptr, [](Rig&) {
                              OVO_SETTINGS_3D_DATA block{};
                              for (std::uint32_t slot = 0; slot < kOvo3dSlots; ++slot) {
                                  block.slots[slot].value = slot + 2;
                              }
                              return PutCall(OVO_GUID_SETTINGS_3D, block);
                          }});

    operations.push_back({"OpenGL settings Put (row 23)", "default", nullptr,
                          [](Rig& rig) {
                              OVO_OPENGL_SETTINGS_DATA block{};
                              EXPECT_EQ(GetBlock(rig.driver.p, OVO_GUID_OPENGL_SETTINGS, block), S_OK);
                              block.header = {};
                              block.flipImmediate.current = 1;
                              block.exclusiveMode.current = 0;
                              block.forceDepthBufferBits.current = 24;
                              block.reduceMemoryFootPrint.current = 1;
                              return PutCall(OVO_GUID_OPENGL_SETTINGS, block);
                          },
                          sim::kAllSimCalls, Partial::IndependentValues});

    operations.push_back({"display profile save (new)", "default", ProfilesUsedBefore,
                          [](Rig& rig) { return SaveProfile(rig, u"Office"); }});
    operations.push_back({"media profile save (over an existing one)", "default",
                          [](Rig& rig) {
                              OVO_PROFILE_DATA block = ProfileRequest(rig, OVO_PROFILE_SAVE_NEW, u"Movie");
                              block.profileType = OVO_PROFILE_MEDIA;
                              ASSERT_EQ(PutCall(OVO_GUID_PROFILE, block)(rig).hr, S_OK);
                          },
                          [](Rig& rig) {
                              OVO_PROFILE_DATA block = ProfileRequest(rig, OVO_PROFILE_SAVE_OVER, u"Movie");
                              block.profileType = OVO_PROFILE_MEDIA;
                              block.mediaVersion = 8;
                              block.media.sharpnessFactor.value = 30.0f;
                              return PutCall(OVO_GUID_PROFILE, block);
                          }});

    operations.push_back({"display profile save (over an existing one)", "default",
                          [](Rig& rig) { ASSERT_EQ(SaveProfile(rig, u"Office")(rig).hr, S_OK); },
                          [](Rig& rig) {
                              OVO_PROFILE_DATA block = ProfileRequest(rig, OVO_PROFILE_SAVE_OVER, u"Office");
                              block.config.paths[0].width = 1280;
                              block.config.paths[0].height = 1024;
                              block.displayVersion = 4;
                              return PutCall(OVO_GUID_PROFILE, block);
                          }});

    const auto renameToHome = [](Rig& rig) {
        OVO_PROFILE_DATA block = ProfileRequest(rig, OVO_PROFILE_RENAME, u"Office");
        profiles::SetProfileName(block.newName, u"Home");
        return PutCall(OVO_GUID_PROFILE, block);
    };
    operations.push_back({"display profile rename", "default",
                          [](Rig& rig) { ASSERT_EQ(SaveProfile(rig, u"Office")(rig).hr, S_OK); }, renameToHome});
    operations.push_back({"display profile rename (over an existing one)", "default",
                          [](Rig& rig) {
                              ASSERT_EQ(SaveProfile(rig, u"Office")(rig).hr, S_OK);
                              ASSERT_EQ(SaveProfile(rig, u"Home", 9)(rig).hr, S_OK);
                          },
                          renameToHome});

    return operations;
}

// ---------------------------------------------------------------------------
// The walk

Tally Walk(const Operation& operation) {
    Tally tally{operation.name};
    std::unique_ptr<sim::MachineSnapshot> snapshot;
    {
        Rig rig(sim::Machine::Named(operation.machine));
        if (operation.setup) operation.setup(rig);
        rig.driver.Reset();
        snapshot = std::make_unique<sim::MachineSnapshot>(std::move(rig.machine));
    }

    nlohmann::json oldState;
    nlohmann::json newState;
    std::uint64_t count = 0;
    {
        Rig rig(snapshot->NewMachine());
        oldState = StateOf(*rig.machine);
        const Call call = operation.request(rig);
        const std::uint64_t before = rig.machine->faults.calls(operation.kinds);
        const Outcome outcome = call(rig);
        count = rig.machine->faults.calls(operation.kinds) - before;
        newState = StateOf(*rig.machine);
        EXPECT_FALSE(outcome.Failed()) << "without a fault: hr " << std::hex << outcome.hr;
        EXPECT_NE(oldState, newState) << "the operation changes nothing to walk";
    }

    for (std::uint64_t n = 1; n <= count; ++n) {
        Rig rig(snapshot->NewMachine());
        const Call call = operation.request(rig);
        rig.machine->kmd.log.clear();
        rig.machine->faults.Arm({.at = n, .kinds = operation.kinds});
        const Outcome outcome = call(rig);
        const std::uint64_t fired = rig.machine->faults.fired();
        std::string detail;
        if (rig.machine->faults.firstFailed() == SimCall::Escape) {
            for (const sim::EscapeRecord& record : rig.machine->kmd.log) {
                if (!record.accepted) {
                    detail = " " + std::to_string(record.code);
                    break;
                }
            }
        }
        const SimCall failed = rig.machine->faults.firstFailed();
        rig.machine->faults.Disarm();
        const nlohmann::json state = StateOf(*rig.machine);
        ++tally.tried;
        const std::string where = "call " + std::to_string(n) + " of " + std::to_string(count) + " (" +
                                  sim::SimCallName(failed) + detail + ")";
        EXPECT_EQ(fired, 1u) << where << ": the fault must strike once";

        if (state == newState) {
            ++tally.newWhole;
            continue;
        }
        if (state == oldState || SameBut(oldState, state, operation.tolerated)) {
            ++tally.oldKept;
            EXPECT_TRUE(outcome.Failed()) << where << ": nothing changed, yet S_OK without an error";
            continue;
        }
        if (operation.partial == Partial::IndependentValues && outcome.Failed()) {
            ++tally.partial;
            continue;
        }
        if (operation.partial == Partial::AgreeingCopies && outcome.Failed() &&
            WithoutMediaValues(state) == WithoutMediaValues(oldState) && MediaCopiesAgree(state)) {
            ++tally.partial;
            continue;
        }
        if (SameBut(newState, state, operation.tolerated)) {
            ++tally.tolerated;
            continue;
        }
        if (operation.completesBlock) {
            Rig again(snapshot->NewMachine());
            (void)PutReturned(again, outcome);
            if (StateOf(*again.machine) == state) {
                ++tally.tolerated;
                continue;
            }
        }
        if (outcome.Failed() && SameBut(newState, state, operation.reportedAsIs)) {
            ++tally.reportedAsIs;
            continue;
        }
        ++tally.mixed;
        ADD_FAILURE() << where << " leaves a mix: not old at" << Differences(oldState, state) << "; not new at"
                      << Differences(newState, state) << "; hr " << std::hex << outcome.hr << ", ErrorOccured "
                      << outcome.reported;
    }
    return tally;
}

TEST(FaultWalk, EveryFailedCallLeavesTheOldStateOrTheNewOne) {
    std::vector<Tally> tallies;
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        tallies.push_back(Walk(operation));
    }
    // new whole: the new state exactly; tolerated: new but for a step its
    // Part lets fail silently; partial: independent values, some kept,
    // reported; as is: reported, the arrangement set and left as it stands.
    std::printf("\n%-47s %6s %8s %9s %9s %7s %5s %5s\n", "operation", "faults", "old kept", "new whole",
                "tolerated", "partial", "as is", "mixed");
    const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    for (const Tally& t : tallies) {
        std::printf("%-47s %6llu %8llu %9llu %9llu %7llu %5llu %5llu\n", t.name.c_str(), n(t.tried), n(t.oldKept),
                    n(t.newWhole), n(t.tolerated), n(t.partial), n(t.reportedAsIs), n(t.mixed));
    }
}

}  // namespace
}  // namespace kelp::reliability
