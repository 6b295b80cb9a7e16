// What is wrong with a JSON document a person can edit (the saved state, a
// machine file), named by its member and said in ovoctl's own words rather
// than the JSON library's.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>

namespace kelp::ovoctl {

struct JsonProblem {
    std::string member;  // a JSON pointer ("/state/registry"); empty: the whole document
    std::string what;    // "is a string where an object belongs"

    std::string Text() const { return member.empty() ? what : "member " + member + " " + what; }
};

// "a string", "an object", "a number", ...
std::string JsonKind(const nlohmann::json& value);

// The problem a loader's exception names. The JSON library's errors carry the
// member they are about relative to the document loaded (at `base` in the
// file); the simulator's own index checks name it relative to `modelBase`
// (the pointer of the driver model they read).
// A loader that walked a copy of part of the document names the member
// from that copy down; it is found again in `document` by its end.
JsonProblem DescribeLoadError(const std::exception& error, const nlohmann::json& document, const std::string& base,
                              const std::string& modelBase);

// The first member where `readBack` (the document loaded and written again)
// differs from `written`: a member the loader did not find, one it did not
// read, or a value it could not hold. Pointers are prefixed with `base`.
std::optional<JsonProblem> FirstDifference(const nlohmann::json& written, const nlohmann::json& readBack,
                                           const std::string& base);

// A parse failure: where the text stops being JSON.
JsonProblem DescribeParseError(const std::exception& error, std::size_t size);

}  // namespace kelp::ovoctl
