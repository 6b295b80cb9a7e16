/*
 * Turns a loader's exception, a value that changes when the document is loaded and written back,
 * or a parse failure into a member pointer and a short phrase. Load errors are told apart by the
 * JSON library's error id and by the wording of its message: the library prefix and pointer are
 * split off, the pointer is looked up in the whole document, and the kinds named in the text are
 * put into a new sentence. Wording that does not match falls back to quoting the message. The
 * functions share no state.
 */
#include "tools/ovoctl/json_problem.h"

#include <stdexcept>
#include <string_view>

namespace kelp::ovoctl {
namespace {

// The library names kinds without an article ("string", "number").
std::string WithArticle(std::string_view kind) {
    // null reads as a value, not a kind, so it takes no article: "is null where an array belongs".
    if (kind == "null") return "null";
    const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
    return std::string(vowel ? "an " : "a ") + std::string(kind);
}

// Splits "(/driver/displays/0/uid) type must be ..." into its member and the
// rest; the library's own prefix ("[json.exception.type_error.302] ") goes.
std::pair<std::string, std::string> MemberAndText(std::string text) {
    if (text.rfind("[json.exception.", 0) == 0) {
        if (const std::size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    std::string member;
    // "()" is the pointer of the document's root and yields an empty member. Text without a
    // leading pointer is returned whole, also with an empty member.
    if (text.rfind("(/", 0) == 0 || text.rfind("()", 0) == 0) {
        if (const std::size_t end = text.find(") "); end != std::string::npos) {
            member = text.substr(1, end - 1);
            text.erase(0, end + 2);
        }
    }
    return {member, text};
}

// The text between `before` and `after` in `text`, or empty.
std::string Between(const std::string& text, std::string_view before, std::string_view after) {
    const std::size_t begin = text.find(before);
    if (begin == std::string::npos) return {};
    const std::size_t from = begin + before.size();
    // An empty `after` means up to the end of the text; an `after` that is not found gives an
    // empty result, which callers take as wording they do not know.
    const std::size_t end = after.empty() ? text.size() : text.find(after, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// The value as JSON, at most 40 bytes long: a longer one keeps 37 bytes and gets three dots.
std::string Shown(const nlohmann::json& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// The member `member` names in `document`: itself when it is there, else the
// one member whose pointer ends with it and whose kind is `kind`.
std::string FindMember(const nlohmann::json& document, const std::string& member, const std::string& kind) {
    try {
        if (member.empty() || document.contains(nlohmann::json::json_pointer(member))) return member;
    } catch (const std::exception&) {
        // Text that is not a valid JSON pointer makes the constructor throw; it is then passed on
        // as it came.
        return member;
    }
    std::string found;
    // Flattening leaves one entry for each leaf, keyed by its full pointer, so the search below
    // matches leaves and not the objects or lists around them. With "/uid" and a single
    // "/driver/displays/0/uid" the long pointer is returned; with a second display's uid as well,
    // "/uid" stays.
    const nlohmann::json flat = document.flatten();
    for (const auto& [pointer, value] : flat.items()) {
        if (pointer.size() <= member.size() || !pointer.ends_with(member)) continue;
        if (!kind.empty() && WithArticle(value.is_number() ? "number" : value.type_name()) != kind) continue;
        if (!found.empty()) return member;  // more than one: keep what the loader said
        found = pointer;
    }
    return found.empty() ? member : found;
}

}  // namespace

std::string JsonKind(const nlohmann::json& value) {
    if (value.is_number()) return "a number";
    return WithArticle(value.type_name());
}

JsonProblem DescribeLoadError(const std::exception& error, const nlohmann::json& document, const std::string& base,
                              const std::string& modelBase) {
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) {
        auto [member, text] = MemberAndText(json->what());
        const std::string found = Between(text, ", but is ", "");
        // Only a type error (302) tells which kind the document holds there, so only then does the
        // kind narrow the search; an empty kind matches every leaf.
        member = base + FindMember(document, member, json->id == 302 && !found.empty() ? WithArticle(found) : "");
        switch (json->id) {
            case 302: {  // "type must be number, but is string"
                const std::string wanted = Between(text, "type must be ", ", but is ");
                if (!wanted.empty() && !found.empty()) {
                    return {member, "is " + WithArticle(found) + " where " + WithArticle(wanted) + " belongs"};
                }
                break;
            }
            case 304:  // "cannot use at() with number"
            case 306:  // "cannot use value() with number"
                if (const std::string found = Between(text, "() with ", ""); !found.empty()) {
                    return {member, "is " + WithArticle(found) + " where an object or a list belongs"};
                }
                break;
            case 305:  // "cannot use operator[] with a string argument with number"
                // The last " with " is the one before the kind, since "with a string argument"
                // holds an earlier one; 6 is the length of " with ".
                if (const std::size_t at = text.rfind(" with "); at != std::string::npos) {
                    return {member, "is " + WithArticle(text.substr(at + 6)) + " where an object or a list belongs"};
                }
                break;
            case 401:  // "array index 2 is out of range"
                if (const std::string index = Between(text, "array index ", " is out"); !index.empty()) {
                    // The error is about the list, so the index is appended to point at the absent
                    // element: "/displays" and 2 give "/displays/2".
                    return {member + "/" + index, "is missing (the list is too short)"};
                }
                break;
            case 403:  // "key 'uid' not found"
                if (const std::string key = Between(text, "key '", "' not found"); !key.empty()) {
                    return {member + "/" + key, "is missing"};
                }
                break;
            case 406:
            case 407:
                return {member, "holds a number too large for it"};
            default:
                break;
        }
        return {member, "cannot be read (" + text + ")"};
    }
    const std::string text = error.what();
    // The simulator's own checks: "/driver/displays/1/device: 9 names no
    // display device (2 are listed)".
    if (!text.empty() && text.front() == '/') {
        if (const std::size_t colon = text.find(": "); colon != std::string::npos) {
            return {modelBase + text.substr(0, colon), "is out of range: " + text.substr(colon + 2)};
        }
    }
    // Some standard libraries start the message of a failed std::stoi or a relative with the
    // function's name. It carries no pointer, so the member stays empty.
    if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr && text.rfind("sto", 0) == 0) {
        return {"", "holds text where a number belongs"};
    }
    return {"", "cannot be read (" + text + ")"};
}

std::optional<JsonProblem> FirstDifference(const nlohmann::json& written, const nlohmann::json& readBack,
                                           const std::string& base) {
    if (written == readBack) return std::nullopt;
    // The patch turns `written` into `readBack`, so "add" is a member only the loader's output
    // has, and "remove" one that only the file has.
    const nlohmann::json patch = nlohmann::json::diff(written, readBack);
    if (patch.empty()) return std::nullopt;
    // Within one object the diff goes through the existing keys before the added ones. A file with
    // "uidd" for "uid" is thus told that "uidd" is not read, before "uid" is missing.
    const nlohmann::json& first = patch.front();
    const std::string path = first.at("path").get<std::string>();
    const std::string op = first.at("op").get<std::string>();
    const std::string member = base + path;
    if (op == "add") return JsonProblem{member, "is missing"};
    if (op == "remove") return JsonProblem{member, "is not one of its members (ovoctl does not read it)"};
    // What is left is a replacement, whose path exists in `written`, so at() finds the old value.
    const nlohmann::json& was = written.at(nlohmann::json::json_pointer(path));
    const nlohmann::json& now = first.at("value");
    if (JsonKind(was) != JsonKind(now)) {
        return JsonProblem{member, "is " + JsonKind(was) + " where " + JsonKind(now) + " belongs"};
    }
    // For example, 300 read back as 44 gives "holds 300, which is out of its range (it would be
    // read as 44)".
    if (was.is_number()) {
        return JsonProblem{member, "holds " + Shown(was) + ", which is out of its range (it would be read as " +
                                       Shown(now) + ")"};
    }
    return JsonProblem{member, "holds " + Shown(was) + ", which does not fit (it would be read as " + Shown(now) + ")"};
}

JsonProblem DescribeParseError(const std::exception& error, std::size_t size) {
    // Checked first, since an empty text would otherwise pass the test below and be called cut
    // short.
    if (size == 0) return {"", "is empty"};
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
        // The parser counts bytes from 1 and reports running out of input past the last one: for 6
        // bytes, an error at byte 7 is a cut, one at byte 3 is bad syntax.
        if (parse->byte >= size) return {"", "is cut short: the JSON ends before it is complete"};
        return {"", "is not valid JSON (at byte " + std::to_string(parse->byte) + ")"};
    }
    return {"", "is not valid JSON"};
}

}  // namespace kelp::ovoctl
