// catalog, get, put and set: the raw data-block operations and the driver
// settings known by name.
#pragma once

#include "tools/ovoctl/report.h"

#include <optional>
#include <string>

namespace kelp::ovoctl {

Report RunCatalog();

struct BlockArgs {
    std::string row;       // a catalog row number or operation name (get: or a setting's name)
    long long size = -1;   // the block's size (-1: the row's)
    std::string data;      // the block's first bytes in hexadecimal
};
Report RunBlock(Context& context, const BlockArgs& args, bool put);

struct SetArgs {
    std::string name;   // a writable setting's name
    std::string value;  // decimal or 0x hexadecimal
};
Report RunSet(Context& context, const SetArgs& args);

// `get NAME` of a setting known by name; nullopt when no setting has it.
std::optional<Report> RunNamedSetting(Context& context, const std::string& name);

}  // namespace kelp::ovoctl
