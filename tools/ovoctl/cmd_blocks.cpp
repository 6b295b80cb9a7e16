// catalog, get and put: the raw data-block operations.
#include "service/catalog.h"
#include "tools/ovoctl/cmd_blocks.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace kelp::ovoctl {
namespace {

using service::kOperationCatalog;
using service::SizeKind;
using service::SizeRule;

// The text form of a size rule for the catalog table. A FixedOrAtLeast rule with first 16 and
// second 32 reads "16|>=32", an Either rule with the same numbers "16|32".
std::string SizeText(const SizeRule& rule) {
    switch (rule.kind) {
        case SizeKind::None: return "-";
        case SizeKind::Fixed: return std::to_string(rule.first);
        case SizeKind::Either: return std::to_string(rule.first) + "|" + std::to_string(rule.second);
        case SizeKind::FixedOrAtLeast: return std::to_string(rule.first) + "|>=" + std::to_string(rule.second);
        case SizeKind::Any: return "any";
    }
    // Reached only when kind holds a value outside the cases above. The switch has no default, so
    // a new SizeKind needs its own case here, in SizeJson and in DefaultSize.
    return "?";
}

// The shape of the value tells the kind: null for no operation, a list of the exact sizes (one or
// two), an object with "exact" and "atLeast", or the text "any". A reader of the JSON has to test
// the type before using the value.
nlohmann::json SizeJson(const SizeRule& rule) {
    switch (rule.kind) {
        case SizeKind::None: return nullptr;
        case SizeKind::Fixed: return {rule.first};
        case SizeKind::Either: return {rule.first, rule.second};
        case SizeKind::FixedOrAtLeast: return {{"exact", rule.first}, {"atLeast", rule.second}};
        case SizeKind::Any: return "any";
    }
    return nullptr;
}

}  // namespace

// Reads only the static table, so it needs no Context and contacts no driver. The row number it
// prints is the index into kOperationCatalog, the same index RunBlock uses.
Report RunCatalog() {
    Report report;
    {
        nlohmann::json rows = nlohmann::json::array();
        for (std::size_t row = 0; row < kOperationCatalog.size(); ++row) {
            const auto& op = kOperationCatalog[row];
            rows.push_back({{"row", row},
                            {"guid", GuidText(op.guid)},
                            {"name", op.name},
                            {"get", SizeJson(op.get)},
                            {"put", SizeJson(op.put)},
                            {"reservedFor", op.reservedFor != nullptr ? nlohmann::json(op.reservedFor) : nullptr},
                            {"role", op.role}});
        }
        report.json = std::move(rows);
    }
    report.Printf("%-4s %-38s %-14s %-10s %s\n", "ROW", "GUID", "GET", "PUT", "ROLE");
    for (std::size_t row = 0; row < kOperationCatalog.size(); ++row) {
        const auto& op = kOperationCatalog[row];
        // The text table has one column for both: a reserved row shows its method in place of the
        // role. The JSON rows carry both fields. The null test must come first, since reservedFor
        // is appended to a string.
        const std::string role = op.reservedFor != nullptr ? std::string("method ") + op.reservedFor : op.role;
        report.Printf("%-4zu %-38s %-14s %-10s %s\n", row, GuidText(op.guid).c_str(), SizeText(op.get).c_str(),
                      SizeText(op.put).c_str(), role.c_str());
    }
    return report;
}

namespace {

// The size a block gets when none is given: the row's first accepted size.
LONG DefaultSize(const SizeRule& rule, int row, const char* direction) {
    switch (rule.kind) {
        case SizeKind::None:
            // Only an omitted --size leads here, as RunBlock calls DefaultSize for nothing else.
            // An explicit size therefore still sends a block in a direction the row does not have.
            throw UsageError("row " + std::to_string(row) + " has no " + direction +
                             " operation; give --size to send one anyway");
        // Such a row names no size, so the block is just large enough for the header that RunBlock
        // decodes.
        case SizeKind::Any: return static_cast<LONG>(sizeof(OVODriver_ERROR));
        // Fixed, Either and FixedOrAtLeast all keep an accepted size in first: a "16|>=32" row
        // gets 16 bytes.
        default: return static_cast<LONG>(rule.first);
    }
}

}  // namespace

Report RunBlock(Context& context, const BlockArgs& args, bool put) {
    // A setting's name is tried only for a plain get. With --size or --data the caller wants a raw
    // block, so the text goes straight to ParseRow, as it does when no setting has the name.
    if (!put && args.size == -1 && args.data.empty()) {
        if (std::optional<Report> named = RunNamedSetting(context, args.row)) return std::move(*named);
    }
    const int row = ParseRow(args.row);
    // The row indexes the table with no further check, so this relies on ParseRow to return a row
    // that exists.
    const auto& op = kOperationCatalog[row];
    // A block no larger than the biggest catalog size, so a typo cannot ask
    // for gigabytes.
    constexpr long long kMaxBlock = 1 << 20;
    // -1 is the mark for "not given", so it passes and is replaced below. 0 is a valid size: the
    // call is then made with an empty block.
    if (args.size != -1 && (args.size < 0 || args.size > kMaxBlock)) {
        throw UsageError("--size must be between 0 and " + std::to_string(kMaxBlock));
    }
    const LONG cb = args.size >= 0 ? static_cast<LONG>(args.size) : DefaultSize(put ? op.put : op.get, row, put ? "Put" : "Get");
    const std::vector<std::uint8_t> data = ParseHex(args.data);
    // Checked before the copy below, which writes all of data into the block. Fewer bytes than the
    // block holds are fine, as the rest stays zero.
    if (data.size() > static_cast<std::size_t>(cb)) {
        throw UsageError("--data has " + std::to_string(data.size()) + " bytes, more than the block's " +
                         std::to_string(cb));
    }
    // Aligned like a caller's record, and at least a header so it can be shown.
    const std::size_t allocated = std::max<std::size_t>(static_cast<std::size_t>(cb), sizeof(OVODriver_ERROR));
    // The size is rounded up to whole 64-bit words: 20 bytes take (20 + 7) / 8 = 3 words. The
    // trailing () zeroes them, which the bytes after --data and the header of a short block depend
    // on.
    std::unique_ptr<std::uint64_t[]> storage(new std::uint64_t[(allocated + 7) / 8]());
    auto* block = reinterpret_cast<std::uint8_t*>(storage.get());
    std::copy(data.begin(), data.end(), block);

    IOVODriver& driver = context.session().driver();
    // The call gets cb, not the allocated size, so the service judges the length the user asked
    // for even when the storage behind it is larger.
    const HRESULT hr = put ? PutBytes(driver, op.guid, block, static_cast<std::size_t>(cb))
                           : GetBytes(driver, op.guid, block, static_cast<std::size_t>(cb));
    OVODriver_ERROR header{};
    // Copied after the call, so it holds what the service left there. When cb is smaller than the
    // header, the missing part comes from the zeroed storage.
    std::memcpy(&header, block, sizeof(header));
    const Outcome outcome = OutcomeOfHeader(hr, header);

    Report report;
    report.json = {{"row", row},
                   {"name", op.name},
                   {"direction", put ? "put" : "get"},
                   {"size", cb},
                   {"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(outcome.header)},
                   {"block", Hex(block, static_cast<std::size_t>(cb))}};
    {
        report.Printf("%s row %d (%s), %d bytes: %s\n", put ? "Put" : "Get", row, op.name, static_cast<int>(cb),
                      HresultText(hr).c_str());
        report.Printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", header.ErrorOccured,
                      static_cast<unsigned>(header.LastSystemErrorVal), static_cast<int>(header.ExtendedError));
        // Runs of identical lines are shown once, followed by '*', as hexdump does.
        std::string previous;
        bool elided = false;
        // Sixteen bytes a line, the last one shorter where needed: 40 bytes give lines at 0, 16
        // and 32, the last with 8. A block of size 0 prints no line.
        for (LONG offset = 0; offset < cb; offset += 16) {
            const std::size_t n = std::min<std::size_t>(16, static_cast<std::size_t>(cb - offset));
            const std::string line = Hex(block + offset, n);
            const bool last = offset + 16 >= cb;
            if (line == previous && !last) {
                if (!elided) report.Printf("  *\n");
                elided = true;
                continue;
            }
            report.Printf("  %06x  %s\n", static_cast<unsigned>(offset), line.c_str());
            previous = line;
            elided = false;
        }
    }
    // The block is shown either way: what the service wrote into a refused
    // block is what a person running get/put wants to see.
    if (!outcome.ok()) report.Refuse(std::string(put ? "Put" : "Get") + " row " + std::to_string(row), outcome);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    app.add_subcommand("catalog", "list the operation catalog: row, GUID, Get and Put sizes, role")
        ->callback([&context] { context.answer(RunCatalog()); });

    for (const bool put : {false, true}) {
        // The options are bound to fields of this object and the callback keeps a copy of the
        // pointer, so it lives on after Setup returns. Each pass makes its own, so get and put
        // share no arguments.
        auto args = std::make_shared<BlockArgs>();
        CLI::App* cmd = app.add_subcommand(put ? "put" : "get",
                                           put ? "send a data block with PutDeviceData" : "read a data block with GetDeviceData");
        cmd->add_option("ROW", args->row,
                        put ? "catalog row number or operation name"
                            : "catalog row number or operation name, or the name of a setting:" + NamedSettingsHelp())
            ->required();
        cmd->add_option("--size", args->size, "block size in bytes (default: the row's size)");
        cmd->add_option("--data", args->data, "initial block bytes in hexadecimal (the rest is zero)");
        Bind(cmd, context, [&context, args, put] { return RunBlock(context, *args, put); });
    }
}

}  // namespace

OVOCTL_COMMANDS(Setup, "catalog", "get", "put");

}  // namespace kelp::ovoctl
