// The module's registration script: a small text that names the registry
// keys and values of the class, run forward by DllRegisterServer and
// backward by DllUnregisterServer.
//
//   HKCR
//   {
//       NoRemove CLSID                       kept on removal (its children go)
//       {
//           ForceRemove {...} = s 'text'     deleted first on registration
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Tokens are separated by white space; names and values may be quoted with
// single quotes ('' inside is one quote). Values are `s 'text'` (REG_SZ) or
// `d 'number'` (REG_DWORD). %NAME% in a string value is replaced when the
// script runs; %% is a percent sign.
#pragma once

#include "kelpdev/com_types.h"
#include "platform/platform.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::service {

struct ScriptValue {
    std::string name;  // empty = the key's default value
    std::uint32_t type = platform::kRegSz;
    std::string text;
    std::uint32_t number = 0;
};

struct ScriptKey {
    std::string name;
    bool noRemove = false;
    bool forceRemove = false;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> children;
};

struct ScriptRoot {
    platform::RegKeyHandle root = 0;
    std::vector<ScriptKey> keys;
};

struct RegistryScript {
    std::vector<ScriptRoot> roots;
};

// Parses a script; nullopt (with `error` telling where) when it is malformed.
std::optional<RegistryScript> ParseRegistryScript(std::string_view text, std::string* error = nullptr);

using ScriptReplacements = std::map<std::string, std::string>;

// Creates the script's keys and values. Returns S_OK or the HRESULT of the
// first registry call that failed (later keys are not written then).
HRESULT RegisterScript(platform::Registry& registry, const RegistryScript& script,
                       const ScriptReplacements& replacements);

// Removes every key the script names that is not marked NoRemove, with all
// its subkeys; keys that are already gone are not an error.
HRESULT UnregisterScript(platform::Registry& registry, const RegistryScript& script);

}  // namespace kelp::service
