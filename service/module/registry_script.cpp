/*
 * Turns the registration text into a tree of roots, keys and values, and applies that tree to a
 * registry. Parsing has two stages: Tokenize splits the text into words and quoted strings, then
 * Parser descends through the nested blocks. The registry is not touched until the whole text has
 * parsed, so a malformed script changes nothing. RegisterScript walks the tree parent first and
 * stops at the first failure, while UnregisterScript walks the same tree to delete keys and
 * carries on past failures.
 */
#include "service/module/registry_script.h"

#include <cctype>
#include <charconv>

namespace kelp::service {

using namespace kelp::platform;

namespace {

// Puts the low 16 bits of the error under the Win32 facility, so error 5 becomes 0x80070005.
// Success is handled apart, since the same formula would turn 0 into 0x80070000, a failure code.
HRESULT FromWin32(std::uint32_t error) {
    if (error == kErrorSuccess) return S_OK;
    return static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

struct Token {
    std::string text;
    bool quoted = false;
    // A quoted token never matches a keyword or a brace, so a key or value can be called 'val' or
    // '{' when it is quoted.
    bool Is(std::string_view word) const { return !quoted && text == word; }
};

// An unquoted token runs to the next white space, so a brace must stand apart: "HKCR{" is one
// token, not two. Quotes have a meaning only at the start of a token. `error` must not be null
// here; ParseRegistryScript sees to that.
bool Tokenize(std::string_view text, std::vector<Token>* tokens, std::string* error) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // The cast is needed because std::isspace is undefined for negative char values, which
        // bytes above 127 can be.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token token;
        if (c == '\'') {
            token.quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    *error = "unterminated quoted text";
                    return false;
                }
                if (text[i] == '\'') {
                    // A doubled quote adds one quote and the text goes on, so 'it''s' gives it's;
                    // a single quote ends the token.
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        token.text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += text[i++];
            }
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) token.text += text[i++];
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// A recursive-descent parser over a token list that stays unchanged after construction, so the
// references Next returns remain valid while pos_ moves on.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::string* error) : tokens_(std::move(tokens)), error_(error) {}

    // Reads root blocks until the tokens run out. An empty text gives a script without roots,
    // which is not an error.
    std::optional<RegistryScript> Script() {
        RegistryScript script;
        while (!AtEnd()) {
            ScriptRoot root;
            const Token& name = Next();
            if (name.Is("HKCR") || name.Is("HKEY_CLASSES_ROOT")) {
                root.root = kHkeyClassesRoot;
            } else if (name.Is("HKCU") || name.Is("HKEY_CURRENT_USER")) {
                root.root = kHkeyCurrentUser;
            } else if (name.Is("HKLM") || name.Is("HKEY_LOCAL_MACHINE")) {
                root.root = kHkeyLocalMachine;
            } else {
                return Fail("unknown root key '" + name.text + "'");
            }
            // The null `values` is never dereferenced, because Keys refuses a `val` entry before
            // storing it when allowValues is false.
            if (!Expect("{") || !Keys(&root.keys, /*allowValues=*/false, nullptr)) return std::nullopt;
            script.roots.push_back(std::move(root));
        }
        return script;
    }

private:
    bool AtEnd() const { return pos_ >= tokens_.size(); }
    // Does no bounds check: callers must have ruled out AtEnd first.
    const Token& Next() { return tokens_[pos_++]; }
    const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[pos_]; }

    // The nullopt result lets Script return the failure directly; the bool methods discard it with
    // `, false`.
    std::nullopt_t Fail(std::string message) {
        if (error_ != nullptr) *error_ = std::move(message);
        return std::nullopt;
    }

    bool Expect(std::string_view word) {
        if (AtEnd() || !tokens_[pos_].Is(word)) {
            Fail("expected '" + std::string(word) + "'" + (AtEnd() ? " at the end" : " before '" + tokens_[pos_].text + "'"));
            return false;
        }
        ++pos_;
        return true;
    }

    // `s 'text'` or `d 'number'`.
    bool Value(ScriptValue* value) {
        if (AtEnd()) return Fail("a value is missing at the end"), false;
        const Token& kind = Next();
        if (AtEnd()) return Fail("a value is missing after '" + kind.text + "'"), false;
        const Token& data = Next();
        if (kind.Is("s")) {
            value->type = kRegSz;
            value->text = data.text;
            return true;
        }
        if (kind.Is("d")) {
            value->type = kRegDword;
            const char* first = data.text.data();
            const char* last = first + data.text.size();
            const auto [end, ec] = std::from_chars(first, last, value->number);
            // The whole token must be an unsigned decimal number. '12x' and '0x10' leave
            // characters over, '-1' is not accepted for an unsigned type, and '4294967296' is out
            // of range for 32 bits.
            if (ec != std::errc() || end != last || data.text.empty()) {
                return Fail("'" + data.text + "' is not a number"), false;
            }
            return true;
        }
        return Fail("unknown value type '" + kind.text + "'"), false;
    }

    // Entries up to the closing brace of the current block. `values`
    // receives the `val` entries where they are allowed (inside a key).
    bool Keys(std::vector<ScriptKey>* keys, bool allowValues, std::vector<ScriptValue>* values) {
        // The caller has already consumed the opening brace, and this call consumes the matching
        // closing one, so each nested call returns with pos_ just after its own block.
        for (;;) {
            if (AtEnd()) return Fail("a block is not closed"), false;
            if (Peek()->Is("}")) {
                ++pos_;
                return true;
            }
            if (Peek()->Is("{")) return Fail("a block opens without a key"), false;
            if (Peek()->Is("val")) {
                ++pos_;
                if (!allowValues) return Fail("'val' outside a key"), false;
                if (AtEnd()) return Fail("a value name is missing"), false;
                ScriptValue value;
                value.name = Next().text;
                if (!Expect("=") || !Value(&value)) return false;
                values->push_back(std::move(value));
                continue;
            }
            ScriptKey key;
            if (Peek()->Is("NoRemove")) {
                key.noRemove = true;
                ++pos_;
            } else if (Peek()->Is("ForceRemove")) {
                key.forceRemove = true;
                ++pos_;
            }
            if (AtEnd()) return Fail("a key name is missing"), false;
            key.name = Next().text;
            // pos_ - 1 is the token just taken as the name. Unquoted punctuation there means the
            // name was left out, while a quoted '=' is a valid name.
            if (key.name.empty() || (!tokens_[pos_ - 1].quoted && (key.name == "=" || key.name == "}"))) {
                return Fail("a key name is missing"), false;
            }
            if (Peek() != nullptr && Peek()->Is("=")) {
                ++pos_;
                // The name stays empty, which makes this the key's default value.
                ScriptValue value;
                if (!Value(&value)) return false;
                key.values.push_back(std::move(value));
            }
            if (Peek() != nullptr && Peek()->Is("{")) {
                ++pos_;
                std::vector<ScriptValue> named;
                if (!Keys(&key.children, /*allowValues=*/true, &named)) return false;
                // Named values are added after the default one, so registration writes the default
                // first.
                for (auto& value : named) key.values.push_back(std::move(value));
            }
            keys->push_back(std::move(key));
        }
    }

    std::vector<Token> tokens_;
    std::string* error_;
    std::size_t pos_ = 0;
};

// Replaces each %NAME% and fails on an unknown name or a lone percent sign. In "100%%" the two
// signs enclose an empty name, which gives "100%". Inserted text is not scanned again, so a
// percent sign within a replacement is kept as it is.
bool Substitute(const std::string& text, const ScriptReplacements& replacements, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string::npos) return false;
        const std::string name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            *out += '%';
        } else {
            const auto found = replacements.find(name);
            if (found == replacements.end()) return false;
            *out += found->second;
        }
        i = close;
    }
    return true;
}

HRESULT WriteValue(Registry& registry, RegKeyHandle key, const ScriptValue& value,
                   const ScriptReplacements& replacements) {
    if (value.type == kRegDword) {
        return FromWin32(registry.SetValue(key, value.name.c_str(), kRegDword, &value.number, sizeof value.number));
    }
    std::string text;
    // An unknown %NAME% would register a broken path; refuse it.
    if (!Substitute(value.text, replacements, &text)) return E_INVALIDARG;
    // The size of a REG_SZ value counts the terminator, hence the + 1.
    return FromWin32(registry.SetValue(key, value.name.c_str(), kRegSz, text.c_str(),
                                       static_cast<std::uint32_t>(text.size() + 1)));
}

HRESULT RegisterKeys(Registry& registry, RegKeyHandle parent, const std::vector<ScriptKey>& keys,
                     const ScriptReplacements& replacements) {
    for (const ScriptKey& key : keys) {
        if (key.forceRemove) {
            const std::uint32_t error = registry.DeleteTree(parent, key.name.c_str());
            // A tree that does not exist yet is the normal case on a first registration, so only
            // other errors stop the run.
            if (error != kErrorSuccess && error != kErrorFileNotFound) return FromWin32(error);
        }
        RegKeyHandle handle = 0;
        const std::uint32_t error = registry.CreateKey(parent, key.name.c_str(), kKeyAllAccess, &handle, nullptr);
        if (error != kErrorSuccess) return FromWin32(error);
        HRESULT hr = S_OK;
        for (const ScriptValue& value : key.values) {
            hr = WriteValue(registry, handle, value, replacements);
            if (FAILED(hr)) break;
        }
        // Children are created below the open handle, and only after all of the key's own values
        // were written. The handle is closed before a failure is returned.
        if (SUCCEEDED(hr)) hr = RegisterKeys(registry, handle, key.children, replacements);
        registry.CloseKey(handle);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Deletes a key with everything below it unless it is marked NoRemove. A marked key is only opened
// so that its listed children can be handled in the same way; the key and its values stay.
void UnregisterKeys(Registry& registry, RegKeyHandle parent, const std::vector<ScriptKey>& keys) {
    for (const ScriptKey& key : keys) {
        if (!key.noRemove) {
            registry.DeleteTree(parent, key.name.c_str());
            continue;
        }
        RegKeyHandle handle = 0;
        if (registry.OpenKey(parent, key.name.c_str(), kKeyAllAccess, &handle) != kErrorSuccess) continue;
        UnregisterKeys(registry, handle, key.children);
        registry.CloseKey(handle);
    }
}

}  // namespace

std::optional<RegistryScript> ParseRegistryScript(std::string_view text, std::string* error) {
    // Gives both stages a place to write their message when the caller passes no `error`.
    std::string ignored;
    std::string* message = error != nullptr ? error : &ignored;
    std::vector<Token> tokens;
    if (!Tokenize(text, &tokens, message)) return std::nullopt;
    return Parser(std::move(tokens), message).Script();
}

HRESULT RegisterScript(Registry& registry, const RegistryScript& script, const ScriptReplacements& replacements) {
    for (const ScriptRoot& root : script.roots) {
        const HRESULT hr = RegisterKeys(registry, root.root, root.keys, replacements);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT UnregisterScript(Registry& registry, const RegistryScript& script) {
    for (const ScriptRoot& root : script.roots) UnregisterKeys(registry, root.root, root.keys);
    return S_OK;
}

}  // namespace kelp::service
