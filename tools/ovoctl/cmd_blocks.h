// catalog, get, put, set and param: the raw data-block operations, the
// driver settings known by name and the driver's parameter store.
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

// param get|set: one 32-bit value of the driver's parameter store (row 60).
struct ParamArgs {
    std::string category;     // 1 to 7, or display1, display2, tv, opengl, plain
    std::string name;         // without the category's prefix
    std::string value;        // set: decimal or 0x hexadecimal
    std::string scope = "0";  // the scope word passed to the driver
};
Report RunParam(Context& context, const ParamArgs& args, bool set);

// registry [KEY]: the simulated machine's registry below KEY (cmd_registry.cpp).
Report RunRegistry(Context& context, const std::string& key);

// `get NAME` of a setting known by name; nullopt when no setting has it.
std::optional<Report> RunNamedSetting(Context& context, const std::string& name);

}  // namespace kelp::ovoctl
